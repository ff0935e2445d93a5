#include "engine/AtomicFile.h"

#include "engine/VarnosIntf.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnos {

namespace {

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

// A hidden name beside the target: "<folder>/.<name>.<random>~".
int TemporaryName(const std::string& FileName, std::string& Out) {
    const size_t slash = FileName.rfind('/');
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    Out.assign(FileName, 0, baseStart);
    Out += '.';
    Out.append(FileName, baseStart, kMaxBaseName);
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
        const ssize_t n = ::write(Fd, Content.data() + done, Content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int WriteTemporary(int Fd, std::string_view Content, bool KeepMode, mode_t Mode) {
    int error = WriteAll(Fd, Content);
    if (error == 0 && KeepMode && ::fchmod(Fd, Mode) != 0) {
        error = errno;
    }
    // A full disk or a quota may show only here.
    if (error == 0 && ::fsync(Fd) != 0) {
        error = errno;
    }
    if (::close(Fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int WriteFileAtomicOrError(const std::string& FileName, std::string_view Content,
                           mode_t NewFileMode) {
    // lstat, not stat: a link's target is no model for the new file's mode, and a file owned
    // by someone else (planted in a shared folder) must not pass its mode on to ours.
    struct stat old {};
    const bool keepMode =
        ::lstat(FileName.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_uid == ::geteuid();
    const mode_t mode = keepMode ? (old.st_mode & 07777) : NewFileMode;

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kCreateAttempts; ++attempt) {
        if (const int error = TemporaryName(FileName, temporary); error != 0) {
            return error;
        }
        // Private until complete when it takes over an existing file's mode.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    keepMode ? 0600 : mode);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int error = WriteTemporary(fd, Content, keepMode, mode);
    if (error == 0 && ::rename(temporary.c_str(), FileName.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

} // namespace

int TryWriteFileAtomic(const std::string& FileName, std::string_view Content,
                       mode_t NewFileMode) noexcept {
    try {
        return WriteFileAtomicOrError(FileName, Content, NewFileMode);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

void WriteFileAtomic(const std::string& FileName, std::string_view Content, mode_t NewFileMode) {
    if (const int error = TryWriteFileAtomic(FileName, Content, NewFileMode); error != 0) {
        throw Exception("Error: can not write file \"" + FileName + "\": " + std::strerror(error));
    }
}

} // namespace varnos
