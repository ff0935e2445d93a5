/*
 * Reads a whole regular file of at most MaxBytes bytes, and reports the outcome in State. An open,
 * fstat or read failure is reported with its errno, and a non-regular or too-large file is told
 * apart. The file is opened without blocking and without becoming a controlling terminal, then
 * checked with fstat before any read. Bytes keeps its content only when State is still Read and is
 * cleared in every other state.
 */
#include "engine/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnos {

TRegularFileContent ReadRegularFile(const std::string& FileName, std::size_t MaxBytes) {
    using TState = TRegularFileContent::TState;
    TRegularFileContent Result;
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0) {
        Result.State = TState::Failed;
        Result.Error = errno;
        return Result;
    }
    struct stat Status {};
    if (::fstat(Fd, &Status) != 0) {
        Result.State = TState::Failed;
        Result.Error = errno;
    } else if (Result.Mode = Status.st_mode; !S_ISREG(Status.st_mode)) {
        Result.State = TState::NotRegular;
    } else if (static_cast<std::size_t>(Status.st_size) > MaxBytes) {
        Result.State = TState::TooLarge;
    } else {
        // One byte more than allowed tells a file that grew beyond the bound after fstat.
        Result.Bytes.resize(MaxBytes + 1);
        std::size_t Done = 0;
        // Reads stop at end of file or on an error, and EINTR is retried. Example: with MaxBytes 4
        // and a file that grew to 10 bytes after fstat, the buffer holds 5 bytes. Done becomes 5,
        // which is greater than 4, so the result is TooLarge.
        while (Done < Result.Bytes.size()) {
            const ssize_t N = ::read(Fd, Result.Bytes.data() + Done, Result.Bytes.size() - Done);
            if (N < 0 && errno == EINTR)
                continue;
            if (N < 0) {
                Result.State = TState::Failed;
                Result.Error = errno;
            }
            if (N <= 0)
                break;
            Done += static_cast<std::size_t>(N);
        }
        Result.Bytes.resize(Done);
        if (Result.State == TState::Read && Done > MaxBytes)
            Result.State = TState::TooLarge;
    }
    ::close(Fd);
    if (Result.State != TState::Read)
        Result.Bytes.clear();
    return Result;
}

} // namespace varnos
