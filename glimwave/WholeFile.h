#pragma once

#include <string>
#include <string_view>

namespace glimwave {

// Writes bytes to path whole or not at all: a new temporary file beside it (random name,
// O_EXCL, O_NOFOLLOW), every write, the flush to disk and the close checked, then renamed over
// the target. Returns an empty text, or
// the message for the user naming the file and the system's reason ("Cannot create file ..."
// or "Cannot write file ..."); the target is then as it was and no temporary file is left.
std::string SaveWholeFile(const std::string& path, std::string_view bytes);

} // namespace glimwave
