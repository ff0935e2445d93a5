#include "glimwave/WholeFile.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace glimwave {

namespace {

// A new file beside the target under a name nobody can guess, never through a planted link.
int CreateTemporary(const std::string& path, std::string& tempPath) {
    const std::filesystem::path target(path);
    const std::string prefix =
        (target.parent_path() / ("." + target.filename().string() + ".")).string();
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = prefix;
        for (int i = 0; i < 12; ++i)
            tempPath += kLetters[QRandomGenerator::system()->bounded(62)];
        tempPath += '~';
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::string SaveWholeFile(const std::string& path, std::string_view bytes) {
    // Plain POSIX rather than QSaveFile: Qt 6.4's commit() does not check the flush to disk nor
    // the close, so a write failing only there would still be renamed over the user's file.
    std::string tempPath;
    const int fd = CreateTemporary(path, tempPath);
    if (fd < 0)
        return "Cannot create file \"" + path + "\". " + std::strerror(errno);
    // The user's own file keeps its mode; anything else gets the umask's default.
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_uid == ::geteuid())
        ::fchmod(fd, old.st_mode & 07777);
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempPath.c_str());
        return "Cannot write file \"" + path + "\". " + std::strerror(error);
    }
    return {};
}

} // namespace glimwave
