// The settings file is an 8-bit file that other programs and older versions may have written in
// the Windows code page: its texts are taken as UTF-8 where they are valid UTF-8, and as
// Windows-1252 (a superset of Latin-1) otherwise. Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>

namespace varnos {

// True when Text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool ValidUTF8(std::string_view Text);

// Text itself when it is valid UTF-8, otherwise read as Windows-1252.
std::string AsUTF8(std::string_view Text);

} // namespace varnos
