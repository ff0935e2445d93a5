/*
 * Builds the per-user folder path from an absolute XDG_CONFIG_HOME, else HOME plus "/.config",
 * else a relative ".config". Trailing slashes are removed before "/Varnostelica" is appended.
 */
#include "app/ConfigFolder.h"

#include <cstdlib>

namespace varnos {

std::string ConfigFolder() {
    std::string Base;
    if (const char* Xdg = std::getenv("XDG_CONFIG_HOME"); Xdg && Xdg[0] == '/')
        Base = Xdg;
    else if (const char* Home = std::getenv("HOME"); Home && *Home)
        Base = std::string(Home) + "/.config";
    else
        Base = ".config";
    // A base of exactly "/" stays as is.
    while (Base.size() > 1 && Base.back() == '/')
        Base.pop_back();
    return Base + "/Varnostelica";
}

std::string ConfigFile(const std::string& Name) {
    return ConfigFolder() + "/" + Name;
}

} // namespace varnos
