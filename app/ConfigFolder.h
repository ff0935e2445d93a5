// The per-user configuration folder of the programmer: $XDG_CONFIG_HOME/Varnostelica/, by
// default ~/.config/Varnostelica/.
#pragma once

#include <string>

namespace varnos {

// The folder without a trailing "/".
std::string ConfigFolder();

// A file in that folder, such as "Varnostelica.ini".
std::string ConfigFile(const std::string& Name);

} // namespace varnos
