/*
 * Implements the engine's byte streams. ReadBuffer and WriteBuffer turn a short Read or Write into
 * an Exception. The memory stream keeps its bytes in a vector whose position may lie past the end.
 * The file stream wraps a read-only FILE that is opened only on a regular file, and its Write
 * never writes.
 */
#include "engine/Stream.h"

#include "engine/VarnosIntf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnos {

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
    if (Count > 0 && Read(Buffer, Count) != Count) {
        throw Exception("Stream read error");
    }
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
    if (Count > 0 && Write(Buffer, Count) != Count) {
        throw Exception("Stream write error");
    }
}

// Negative positions are clamped to 0. A position past the end is kept: reads there return 0, and
// a write there grows the vector, with zero bytes filling the gap.
void TMemoryStream::SetPosition(int64_t Position) {
    FPosition = std::max<int64_t>(0, Position);
}

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
    if (Count <= 0 || FPosition >= GetSize()) {
        return 0;
    }
    // Example: with size 10, position 7 and Count 5, three bytes are copied and the position
    // becomes 10.
    const auto n = static_cast<int32_t>(std::min<int64_t>(Count, GetSize() - FPosition));
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) {
        return 0;
    }
    const auto end = static_cast<size_t>(FPosition) + static_cast<size_t>(Count);
    if (end > FData.size()) {
        FData.resize(end);
    }
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition += Count;
    return Count;
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

// O_NONBLOCK is cleared after the regular-file check so that later freads block normally. When
// fdopen fails, the descriptor is closed but errno is restored for the message below.
TFileStream::TFileStream(const std::string& FileName) {
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are accepted.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw Exception("Cannot open file \"" + FileName + "\". Not a regular file");
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        FFile = ::fdopen(fd, "rb");
        if (FFile == nullptr) {
            const int error = errno;
            ::close(fd);
            errno = error;
        }
    }
    if (FFile == nullptr) {
        throw Exception("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    }
}

TFileStream::~TFileStream() {
    if (FFile != nullptr) { // read only: nothing can be lost at the close
        std::fclose(FFile);
    }
}

int64_t TFileStream::GetPosition() const {
    return ::ftello(FFile);
}

void TFileStream::SetPosition(int64_t Position) {
    ::fseeko(FFile, Position, SEEK_SET);
}

// The FILE is flushed before fstat reads the size; a failing fstat yields 0 rather than an error.
int64_t TFileStream::GetSize() const {
    struct stat st {};
    std::fflush(FFile);
    return ::fstat(::fileno(FFile), &st) == 0 ? st.st_size : 0;
}

int32_t TFileStream::Read(void* Buffer, int32_t Count) {
    if (Count <= 0) {
        return 0;
    }
    // fread returns at most Count, so the result always fits the int32_t it is cast to.
    return static_cast<int32_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int32_t TFileStream::Write(const void* /*Buffer*/, int32_t /*Count*/) {
    return 0;
}

} // namespace varnos
