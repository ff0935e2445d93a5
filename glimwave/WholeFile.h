// Glimwave's side of "write a file whole or not at all" (see fileio/WholeFile.h): the message
// the window shows.
#pragma once

#include <string>
#include <string_view>

namespace glimwave {

// Writes bytes to path by the rule of fileio/WholeFile.h. Returns an empty text, or the message
// for the user naming the file and the reason ("Cannot create file ..." or "Cannot write
// file ..."); the target is then as it was.
std::string SaveWholeFile(const std::string& path, std::string_view bytes);

} // namespace glimwave
