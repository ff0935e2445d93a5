// Files of other users for the tests of the whole-file writer: the ids of a second user, a
// member of a project and its groups (no accounts needed), files made with a given owner and
// mode, and access ACLs as the kernel stores them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace wholefiletest {

namespace fs = std::filesystem;

// A second user who saves (not root), the owner of another file, and the groups of a project.
constexpr uid_t kSaver = 64101;
constexpr uid_t kMember = 64102;
constexpr gid_t kProject = 64100;
constexpr gid_t kFormerGroup = 64103;

inline void Own(const fs::path& Path, uid_t Owner, gid_t Group, mode_t Mode) {
    ::lchown(Path.c_str(), Owner, Group);
    ::chmod(Path.c_str(), Mode);
}

inline void MakeFile(const fs::path& Path, const std::string& Text, mode_t Mode = 0644) {
    std::ofstream(Path, std::ios::binary) << Text;
    ::chmod(Path.c_str(), Mode);
}

// One entry of an ACL as the kernel stores it in system.posix_acl_access or _default.
struct TAclEntry {
    uint16_t Tag, Perm;
    uint32_t Id;
};
constexpr uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10,
                   kAclOther = 0x20;
constexpr uint32_t kAclNoId = 0xFFFFFFFF;

// The attribute's value: version 2, then the entries, sorted by tag and id as the kernel wants.
inline std::string AclValue(std::initializer_list<TAclEntry> Entries) {
    const uint32_t Version = 2;
    std::string Value(reinterpret_cast<const char*>(&Version), sizeof Version);
    for (const TAclEntry& Entry : Entries)
        Value.append(reinterpret_cast<const char*>(&Entry), sizeof Entry);
    return Value;
}

// The owner rw, a named user rw, the group r, mask rw, others none.
inline std::string AclGrantingUser(uid_t User) {
    return AclValue({{kAclUserObj, 6, kAclNoId},
                     {kAclUser, 6, User},
                     {kAclGroupObj, 4, kAclNoId},
                     {kAclMask, 6, kAclNoId},
                     {kAclOther, 0, kAclNoId}});
}

} // namespace wholefiletest
