#include "glimwave/WholeFile.h"

#include "glimwave/OwnLinks.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace glimwave {

namespace {

WholeFileCalls calls;

// Keeps "." + name + "." + random + "~" within the file system's 255-byte limit.
constexpr std::size_t kMaxBaseName = 200;

// A new file beside the target under a name nobody can guess, never through a planted link.
int CreateTemporary(int folderFd, const std::string& baseName, mode_t mode, std::string& tempName,
                    int& fd) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = "." + baseName.substr(0, kMaxBaseName) + ".";
        for (int i = 0; i < 12; ++i)
            tempName += kLetters[QRandomGenerator::system()->bounded(62)];
        tempName += '~';
        fd = ::openat(folderFd, tempName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

struct OldFile {
    // The user's own regular file: its mode and group carry over.
    bool keep = false;
    struct stat status {};
};

int InspectOldFile(int folderFd, const std::string& baseName, OldFile& old) {
    if (::fstatat(folderFd, baseName.c_str(), &old.status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    // The links were followed a moment ago: someone is changing the folder under us.
    if (S_ISLNK(old.status.st_mode))
        return ELOOP;
    // Renaming over a protected file would succeed; honour its protection, also for root.
    if (::faccessat(folderFd, baseName.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    if ((old.status.st_mode & 0222) == 0)
        return EACCES;
    old.keep = S_ISREG(old.status.st_mode) && old.status.st_uid == ::geteuid();
    return 0;
}

// The group first: changing it may clear set-id bits that the mode then restores.
int TakeOverModeAndGroup(int fd, const OldFile& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return errno;
    if (now.st_gid != old.status.st_gid &&
        ::fchown(fd, static_cast<uid_t>(-1), old.status.st_gid) != 0)
        return errno;
    if (::fchmod(fd, old.status.st_mode & 07777) != 0)
        return errno;
    return 0;
}

int FillTemporary(int fd, std::string_view bytes, const OldFile& old) {
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
    }
    if (error == 0 && old.keep)
        error = TakeOverModeAndGroup(fd, old);
    // A full disk or a quota may show only here.
    if (error == 0 && calls.sync(fd) != 0)
        error = errno;
    if (calls.close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

std::string Failure(const char* what, const std::string& path, int error,
                    const std::string& refusedLink = {}) {
    std::string message = std::string(what) + " \"" + path + "\". " + std::strerror(error);
    if (!refusedLink.empty())
        message += " (\"" + refusedLink + "\" is a symbolic link of another user)";
    return message;
}

std::string SaveInFolder(int folderFd, const std::string& baseName, const std::string& path,
                         std::string_view bytes) {
    OldFile old;
    if (const int error = InspectOldFile(folderFd, baseName, old); error != 0)
        return Failure("Cannot write file", path, error);
    std::string tempName;
    int fd = -1;
    // Private until complete when it takes over an existing file's mode.
    if (const int error = CreateTemporary(folderFd, baseName, old.keep ? 0600 : 0666, tempName, fd);
        error != 0)
        return Failure("Cannot create file", path, error);
    int error = FillTemporary(fd, bytes, old);
    if (error == 0 && ::renameat(folderFd, tempName.c_str(), folderFd, baseName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(folderFd, tempName.c_str(), 0);
        return Failure("Cannot write file", path, error);
    }
    // Without this the rename may be lost in a power failure after the save was reported. A
    // file system that cannot sync a folder says EINVAL; there is nothing more to do there.
    if (calls.syncFolder(folderFd) != 0 && errno != EINVAL)
        return Failure("Cannot write file", path, errno);
    return {};
}

} // namespace

std::string SaveWholeFile(const std::string& path, std::string_view bytes) {
    // Plain POSIX rather than QSaveFile: Qt 6.4's commit() does not check the flush to disk nor
    // the close, so a write failing only there would still be renamed over the user's file.
    std::string real;
    std::string refusedLink;
    if (const int error = FollowOwnLinks(path, real, refusedLink); error != 0)
        return Failure("Cannot write file", path, error, refusedLink);
    const std::size_t slash = real.rfind('/');
    const std::string folder = slash == 0 ? "/" : real.substr(0, slash);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return Failure("Cannot write file", path, errno);
    std::string message = SaveInFolder(folderFd, real.substr(slash + 1), path, bytes);
    ::close(folderFd);
    return message;
}

WholeFileCalls ReplaceWholeFileCalls(const WholeFileCalls& newCalls) {
    const WholeFileCalls old = calls;
    calls = newCalls;
    return old;
}

} // namespace glimwave
