// Small text helpers shared by the simulated device's own formats.
#pragma once

namespace bootsim {

// 0 to 15 for a hexadecimal digit in either letter case; -1 for any other character.
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace bootsim
