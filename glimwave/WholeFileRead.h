// Glimwave's side of reading a user's file: only a regular file of a bounded size is read (see
// fileio/RegularFile.h), so a FIFO chosen in the open dialog or placed as the template cannot
// hang the window, and a huge file is not read whole.
#pragma once

#include <cstddef>
#include <string>

namespace glimwave {

struct WholeFileContent {
    std::string bytes;
    // Empty, or the message for the user naming the file and the reason.
    std::string error;
};

WholeFileContent ReadWholeFile(const std::string& path, std::size_t maxBytes);

} // namespace glimwave
