// Comparisons that ignore the letter case of the ASCII letters A to Z only: the names they serve
// (device IDs, part names, file names of the part description folder) are ASCII, and a fold
// that followed the user's locale could match differently from one machine to the next.
#pragma once

#include <algorithm>
#include <string_view>

namespace varnos {

constexpr char AsciiLower(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

constexpr bool EqualsIgnoringCase(std::string_view A, std::string_view B) {
    return std::ranges::equal(A, B, {}, AsciiLower, AsciiLower);
}

// Orders by byte value after folding, so "a" < "B" < "c".
constexpr bool LessIgnoringCase(std::string_view A, std::string_view B) {
    return std::ranges::lexicographical_compare(
        A, B,
        [](char X, char Y) {
            return static_cast<unsigned char>(X) < static_cast<unsigned char>(Y);
        },
        AsciiLower, AsciiLower);
}

} // namespace varnos
