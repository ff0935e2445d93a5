#include "fileio/WholeFile.h"

#include "fileio/OwnLinks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

namespace fileio {

namespace {

TWholeFileCalls Calls;

// Long enough that a name cannot be guessed and planted in time.
constexpr size_t kRandomChars = 12;
// Keeps "." + name + "." + random + "~" within the file system's 255-byte limit.
constexpr size_t kMaxBaseName = 200;
constexpr int kCreateAttempts = 16;

int RandomText(std::string& Out) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomChars];
    size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + done, sizeof bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    for (const unsigned char b : bytes) {
        Out += kAlphabet[b % (sizeof kAlphabet - 1)];
    }
    return 0;
}

// A hidden name for the folder of the target: ".<name>.<random>~".
int TemporaryName(const std::string& BaseName, std::string& Out) {
    Out = '.';
    Out.append(BaseName, 0, kMaxBaseName);
    Out += '.';
    if (const int error = RandomText(Out); error != 0) {
        return error;
    }
    Out += '~';
    return 0;
}

int WriteAll(int Fd, std::string_view Content) {
    size_t done = 0;
    while (done < Content.size()) {
        const ssize_t n = Calls.Write(Fd, Content.data() + done, Content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// What the existing file at the real target asks of the new one.
struct TOldFile {
    bool Exists = false;
    // The user's own regular file: its mode and group carry over.
    bool Keep = false;
    struct stat Status {};
};

int InspectOldFile(int FolderFd, const std::string& BaseName, TOldFile& Old) {
    if (::fstatat(FolderFd, BaseName.c_str(), &Old.Status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    Old.Exists = true;
    if (S_ISLNK(Old.Status.st_mode)) {
        // The links were followed a moment ago: someone is changing the folder under us.
        return ELOOP;
    }
    // Renaming over a protected file would succeed; honour the file's own protection, also for
    // a user whom permissions do not stop.
    if (::faccessat(FolderFd, BaseName.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno;
    }
    if ((Old.Status.st_mode & 0222) == 0) {
        return EACCES;
    }
    Old.Keep = S_ISREG(Old.Status.st_mode) && Old.Status.st_uid == ::geteuid();
    return 0;
}

// The group first: changing it may clear set-id bits that the mode then restores.
int TakeOverModeAndGroup(int Fd, const TOldFile& Old) {
    struct stat Now {};
    if (::fstat(Fd, &Now) != 0) {
        return errno;
    }
    if (Now.st_gid != Old.Status.st_gid &&
        ::fchown(Fd, static_cast<uid_t>(-1), Old.Status.st_gid) != 0) {
        return errno;
    }
    if (::fchmod(Fd, Old.Status.st_mode & 07777) != 0) {
        return errno;
    }
    return 0;
}

int FillTemporary(int Fd, std::string_view Content, const TOldFile& Old) {
    int error = WriteAll(Fd, Content);
    if (error == 0 && Old.Keep) {
        error = TakeOverModeAndGroup(Fd, Old);
    }
    // A full disk or a quota may show only here.
    if (error == 0 && Calls.Sync(Fd) != 0) {
        error = errno;
    }
    if (Calls.Close(Fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int CreateTemporary(int FolderFd, const std::string& BaseName, mode_t Mode, std::string& Name,
                    int& Fd) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        if (const int error = TemporaryName(BaseName, Name); error != 0) {
            return error;
        }
        Fd = ::openat(FolderFd, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      Mode);
        if (Fd >= 0) {
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

int WriteInFolder(int FolderFd, const std::string& BaseName, std::string_view Content,
                  mode_t NewFileMode, bool& AtCreate) {
    TOldFile old;
    if (const int error = InspectOldFile(FolderFd, BaseName, old); error != 0) {
        return error;
    }
    std::string temporary;
    int fd = -1;
    // Private until complete when it takes over an existing file's mode.
    if (const int error =
            CreateTemporary(FolderFd, BaseName, old.Keep ? 0600 : NewFileMode, temporary, fd);
        error != 0) {
        AtCreate = true;
        return error;
    }
    int error = FillTemporary(fd, Content, old);
    if (error == 0 && ::renameat(FolderFd, temporary.c_str(), FolderFd, BaseName.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(FolderFd, temporary.c_str(), 0);
        return error;
    }
    // Without this the rename may be lost in a power failure after the save was reported. A
    // file system that cannot sync a folder says EINVAL; there is nothing more to do there.
    if (Calls.SyncFolder(FolderFd) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

TWholeFileResult WriteWholeFile(const std::string& FileName, std::string_view Content,
                                mode_t NewFileMode) {
    TWholeFileResult result;
    std::string real;
    result.Error = FollowOwnLinks(FileName, real, result.RefusedLink);
    if (result.Error != 0) {
        return result;
    }
    const size_t slash = real.rfind('/');
    const std::string folder = slash == 0 ? "/" : real.substr(0, slash);
    const std::string baseName = real.substr(slash + 1);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        result.Error = errno;
        return result;
    }
    result.Error = WriteInFolder(folderFd, baseName, Content, NewFileMode, result.AtCreate);
    ::close(folderFd);
    return result;
}

} // namespace

std::string TWholeFileResult::Reason() const {
    std::string reason = std::strerror(Error);
    if (!RefusedLink.empty()) {
        reason += " (\"" + RefusedLink + "\" is a symbolic link of another user)";
    }
    return reason;
}

TWholeFileResult TryWriteFileAtomic(const std::string& FileName, std::string_view Content,
                                    mode_t NewFileMode) noexcept {
    try {
        return WriteWholeFile(FileName, Content, NewFileMode);
    } catch (const std::bad_alloc&) {
        TWholeFileResult result;
        result.Error = ENOMEM;
        return result;
    }
}

TWholeFileCalls ReplaceWholeFileCalls(const TWholeFileCalls& NewCalls) noexcept {
    const TWholeFileCalls old = Calls;
    Calls = NewCalls;
    return old;
}

} // namespace fileio
