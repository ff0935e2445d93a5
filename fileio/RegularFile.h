// Reading a whole file that has to be a regular one. It is opened without waiting (O_NONBLOCK),
// so a FIFO or a device under its name cannot hang the reader, checked with fstat, and read only
// up to a bound, so a file that never ends (a link to /dev/zero) or a huge one cannot exhaust
// memory.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace fileio {

struct TRegularFileContent {
    enum class TState { Read, Failed, NotRegular, TooLarge };
    TState State = TState::Read;
    // The system's error number when Failed (ENOENT for a missing file).
    int Error = 0;
    // The file's type and mode bits from fstat, when it could be opened.
    mode_t Mode = 0;
    std::string Bytes;
};

// Reads at most MaxBytes; a file holding more, also one that grew after fstat, is TooLarge.
TRegularFileContent ReadRegularFile(const std::string& FileName, std::size_t MaxBytes);

} // namespace fileio
