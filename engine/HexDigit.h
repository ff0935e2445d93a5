// The value of one hexadecimal digit, for the engine's text formats (device table, Intel HEX,
// password).
#pragma once

namespace varnos {

// 0 to 15 for a digit in either letter case; -1 for any other character.
constexpr int HexDigit(char C) {
    if (C >= '0' && C <= '9') {
        return C - '0';
    }
    if (C >= 'a' && C <= 'f') {
        return C - 'a' + 10;
    }
    if (C >= 'A' && C <= 'F') {
        return C - 'A' + 10;
    }
    return -1;
}

} // namespace varnos
