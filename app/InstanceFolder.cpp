/*
 * Checks and finds the private folder for the single-instance socket. CheckPrivateFolder returns a
 * reason, or empty when the folder passes. FindInstanceFolder tries RuntimeDir first, then makes
 * or reuses a per-user folder under TempBase and checks it the same way.
 */
#include "app/InstanceFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace varnos {

std::string CheckPrivateFolder(const std::string& Path, uid_t Uid) {
    struct stat St {};
    // lstat: a link could lead anywhere, also into another user's folder.
    if (::lstat(Path.c_str(), &St) != 0)
        return "the folder " + Path + " cannot be used: " + std::strerror(errno);
    if (S_ISLNK(St.st_mode))
        return Path + " is a symbolic link, not a folder";
    if (!S_ISDIR(St.st_mode))
        return Path + " is not a folder";
    if (St.st_uid != Uid)
        return "the folder " + Path + " belongs to another user (user id " +
               std::to_string(St.st_uid) + ")";
    // Only an exact 0700 passes: group or other bits, setuid or sticky all fail, so 0750 or 01700
    // gives a reason.
    if ((St.st_mode & 07777) != 0700) {
        char Mode[8];
        std::snprintf(Mode, sizeof Mode, "%04o", static_cast<unsigned>(St.st_mode & 07777));
        return "the folder " + Path + " has mode " + Mode + ", not 0700";
    }
    return {};
}

std::string FindInstanceFolder(const char* RuntimeDir, const std::string& TempBase, uid_t Uid,
                               std::string& Error) {
    Error.clear();
    if (RuntimeDir && RuntimeDir[0] == '/' && CheckPrivateFolder(RuntimeDir, Uid).empty())
        return RuntimeDir;
    std::string Base = TempBase;
    // Trailing slashes are cut, but a lone "/" is kept and then left out, so "/tmp//" gives
    // "/tmp/varnostelica-1000" and "/" gives "/varnostelica-1000".
    while (Base.size() > 1 && Base.back() == '/')
        Base.pop_back();
    const std::string Folder =
        (Base == "/" ? std::string() : Base) + "/varnostelica-" + std::to_string(Uid);
    // EEXIST is no failure here: a folder already there, whoever made it, is checked below
    // instead.
    if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Error = "the folder " + Folder + " cannot be made: " + std::strerror(errno);
        return {};
    }
    Error = CheckPrivateFolder(Folder, Uid);
    return Error.empty() ? Folder : std::string();
}

} // namespace varnos
