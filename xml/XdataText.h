#pragma once
// Blanks as every text rule of the library knows them: each character up to 32 (the ASCII
// controls included). Blanks are ASCII, so trimming UTF-8 bytes equals trimming code units.

#include <string_view>

inline bool XdataIsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// S without blanks at either end.
inline std::string_view XdataTrimBlanks(std::string_view s) {
    while (!s.empty() && XdataIsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && XdataIsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}
