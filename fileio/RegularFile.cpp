/*
 * Opens the name once, classifies it with fstat on that same descriptor, then reads it in bounded
 * chunks into one result whose State tells how it ended. Every path closes the descriptor and
 * leaves Bytes empty unless State is Read.
 */
#include "fileio/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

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
        // Read in chunks up to one byte past the bound, which tells a file that grew beyond it
        // after fstat; the buffer grows with what arrives, not with the bound.
        Result.Bytes.reserve(static_cast<std::size_t>(Status.st_size) + 1);
        char Chunk[65536];
        std::size_t Done = 0;
        while (Done <= MaxBytes) {
            // Example: MaxBytes 100 asks for at most 101 bytes; once 101 arrive, Done exceeds the
            // bound and the loop ends as TooLarge.
            const std::size_t Want = std::min(sizeof Chunk, MaxBytes + 1 - Done);
            const ssize_t N = ::read(Fd, Chunk, Want);
            if (N < 0 && errno == EINTR)
                continue;
            if (N < 0) {
                Result.State = TState::Failed;
                Result.Error = errno;
            }
            // Zero means end of file; a failure was recorded just above.
            if (N <= 0)
                break;
            Result.Bytes.append(Chunk, static_cast<std::size_t>(N));
            Done += static_cast<std::size_t>(N);
        }
        if (Result.State == TState::Read && Done > MaxBytes)
            Result.State = TState::TooLarge;
    }
    ::close(Fd);
    if (Result.State != TState::Read)
        Result.Bytes.clear();
    return Result;
}

} // namespace fileio
