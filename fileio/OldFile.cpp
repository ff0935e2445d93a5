#include "fileio/OldFile.h"

#include "fileio/Descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fileio {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";
// A list or a value that changed between asking its size and reading it, so many times.
constexpr int kReadAttempts = 8;

bool CarriesOver(const std::string& Name) {
    return Name.starts_with("user.") || Name == kAccessAcl;
}

// Reads a list or a value whose size is asked first: Get(nullptr, 0) gives the size.
template <typename TGet> int ReadSized(TGet Get, std::string& Out) {
    for (int Attempt = 0; Attempt < kReadAttempts; ++Attempt) {
        const ssize_t Size = Get(nullptr, 0);
        if (Size < 0) {
            return errno;
        }
        Out.resize(static_cast<std::size_t>(Size));
        // With a buffer of 0 bytes the call gives the size instead of ERANGE: a value that
        // grew from empty meanwhile must be asked again, not taken as that many zero bytes.
        const ssize_t N = Get(Out.data(), Out.size());
        if (N >= 0 && static_cast<std::size_t>(N) <= Out.size()) {
            Out.resize(static_cast<std::size_t>(N));
            return 0;
        }
        if (N < 0 && errno != ERANGE) {
            return errno;
        }
    }
    return ERANGE;
}

int ReadAttributes(int Fd, TOldFile& Old) {
    std::string Names;
    int Error = ReadSized(
        [Fd](char* Buffer, size_t Size) { return ::flistxattr(Fd, Buffer, Size); }, Names);
    if (Error == ENOTSUP) {
        return 0;
    }
    for (std::size_t Start = 0; Error == 0 && Start < Names.size();) {
        const std::string Name = Names.c_str() + Start;
        Start += Name.size() + 1;
        if (!CarriesOver(Name)) {
            continue;
        }
        std::string Value;
        Error = ReadSized(
            [Fd, &Name](char* Buffer, size_t Size) {
                return ::fgetxattr(Fd, Name.c_str(), Buffer, Size);
            },
            Value);
        if (Error == ENODATA) {
            Error = 0; // removed meanwhile
        } else if (Error == 0) {
            Old.Attributes.emplace_back(Name, std::move(Value));
        }
    }
    return Error;
}

// The old file itself, to read its attributes: readable or at least writable (the write needs
// that anyway), and never a device or FIFO opened by a name exchanged meanwhile.
int OpenOldFile(int Folder, const std::string& BaseName, const struct stat& Seen, TDescriptor& Fd) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Fd.Reset(::openat(Folder, BaseName.c_str(), O_RDONLY | kFlags));
    if (!Fd.Valid() && errno == EACCES) {
        Fd.Reset(::openat(Folder, BaseName.c_str(), O_WRONLY | kFlags));
    }
    if (!Fd.Valid()) {
        return errno;
    }
    struct stat Now {};
    if (::fstat(Fd.Get(), &Now) != 0) {
        return errno;
    }
    return Now.st_dev == Seen.st_dev && Now.st_ino == Seen.st_ino ? 0 : ELOOP;
}

// The old access ACL with its group class and others shut: the mask, or the owning group where
// there is no mask, and others get nothing. Setting an ACL sets the mode from it, so the old one
// as it is would open the file before the owner and group are the old ones. The final chmod opens
// exactly these entries again. The value is the kernel's: a 4-byte version 2, then entries of
// tag (2 bytes), permissions (2) and id (4), all little-endian.
int ShutAcl(std::string& Value) {
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    constexpr unsigned kGroupObj = 0x04;
    constexpr unsigned kMask = 0x10;
    constexpr unsigned kOther = 0x20;
    if (Value.size() < kHeader || (Value.size() - kHeader) % kEntry != 0 || Value[0] != 2) {
        return EINVAL;
    }
    const auto TagAt = [&Value](std::size_t At) {
        return static_cast<unsigned char>(Value[At]) |
               static_cast<unsigned>(static_cast<unsigned char>(Value[At + 1])) << 8;
    };
    bool HasMask = false;
    for (std::size_t At = kHeader; At < Value.size(); At += kEntry) {
        HasMask = HasMask || TagAt(At) == kMask;
    }
    const unsigned Shut = HasMask ? kMask : kGroupObj;
    for (std::size_t At = kHeader; At < Value.size(); At += kEntry) {
        if (TagAt(At) == Shut || TagAt(At) == kOther) {
            Value[At + 2] = 0;
            Value[At + 3] = 0;
        }
    }
    return 0;
}

int SetShutAcl(int Fd, std::string Value) {
    if (const int Error = ShutAcl(Value); Error != 0) {
        return Error;
    }
    return ::fsetxattr(Fd, kAccessAcl, Value.data(), Value.size(), 0) == 0 ? 0 : errno;
}

// A default ACL of the folder gave the new file an access ACL that the old one did not have;
// created 0600, its mask gives nobody anything until it goes.
int RemoveAcl(int Fd) {
    if (::fremovexattr(Fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return errno;
    }
    return 0;
}

// A third user's file in a folder that others may write and only owners delete from: the kernel's
// protected_regular refuses opening it with O_CREAT, since its owner may have planted it to
// receive what we write (root keeps his ownership), and our rename must not go around that.
int RefusePlanted(int Folder, TOldFile& Old) {
    struct stat Shared {};
    if (::fstat(Folder, &Shared) != 0) {
        return errno;
    }
    Old.PlantedInSharedFolder =
        (Shared.st_mode & S_ISVTX) != 0 && (Shared.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        Old.Status.st_uid != ::geteuid() && Old.Status.st_uid != Shared.st_uid;
    return Old.PlantedInSharedFolder ? EPERM : 0;
}

std::string GroupName(gid_t Gid) {
    std::vector<char> Buffer(16384);
    struct group Entry {};
    struct group* Found = nullptr;
    if (::getgrgid_r(Gid, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr) {
        return Found->gr_name;
    }
    return std::to_string(Gid);
}

} // namespace

int InspectOldFile(int Folder, const std::string& BaseName, TOldFile& Old) {
    if (::fstatat(Folder, BaseName.c_str(), &Old.Status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    Old.Exists = true;
    if (S_ISLNK(Old.Status.st_mode)) {
        return ELOOP;
    }
    if (S_ISDIR(Old.Status.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(Old.Status.st_mode)) {
        Old.NotRegular = true;
        return EINVAL;
    }
    if (const int Error = RefusePlanted(Folder, Old); Error != 0) {
        return Error;
    }
    if (::faccessat(Folder, BaseName.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno;
    }
    if ((Old.Status.st_mode & 0222) == 0) {
        return EACCES;
    }
    TDescriptor Fd;
    if (const int Error = OpenOldFile(Folder, BaseName, Old.Status, Fd); Error != 0) {
        return Error;
    }
    return ReadAttributes(Fd.Get(), Old);
}

int TakeOver(int Fd, const TOldFile& Old, std::string& Group, void (*BeforeChange)()) {
    struct stat Now {};
    if (::fstat(Fd, &Now) != 0) {
        return errno;
    }
    const bool Root = ::geteuid() == 0;
    const uid_t NewOwner = Root ? Old.Status.st_uid : Now.st_uid;
    mode_t Mode = Old.Status.st_mode & 07777;
    // Writing another user's file in place clears its set-id bits (the kernel does so); the
    // new file, which belongs to the writer, must not run as the writer either.
    if (!Root && Old.Status.st_uid != Now.st_uid) {
        Mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    // The user's attributes while the new file is still the writer's to write (0600): the old
    // mode may deny its owner writing, and so the writer setting them.
    const std::string* Acl = nullptr;
    for (const auto& [Name, Value] : Old.Attributes) {
        if (Name == kAccessAcl) {
            Acl = &Value;
            continue;
        }
        BeforeChange();
        if (::fsetxattr(Fd, Name.c_str(), Value.data(), Value.size(), 0) != 0) {
            return errno;
        }
    }
    BeforeChange();
    if (const int Error = Acl != nullptr ? SetShutAcl(Fd, *Acl) : RemoveAcl(Fd); Error != 0) {
        return Error;
    }
    // The owner's bits alone, also without an ACL: the new owner gets no more than the old.
    BeforeChange();
    if (::fchmod(Fd, Mode & S_IRWXU) != 0) {
        return errno;
    }
    if (NewOwner != Now.st_uid || Old.Status.st_gid != Now.st_gid) {
        BeforeChange();
        if (::fchown(Fd, NewOwner, Old.Status.st_gid) != 0) {
            const int Error = errno;
            if (Error == EPERM) {
                Group = GroupName(Old.Status.st_gid);
            }
            return Error;
        }
    }
    // Opens the group class and others as the old file did. With an ACL the kernel sets the mode
    // before it widens the mask, and the shut mask keeps that moment closed.
    BeforeChange();
    if (::fchmod(Fd, Mode) != 0) {
        return errno;
    }
    return 0;
}

} // namespace fileio
