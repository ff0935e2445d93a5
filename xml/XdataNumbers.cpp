/*
 * Parses integers as the header describes: leading blanks and tabs are skipped, then a prefix
 * selects hexadecimal, and otherwise an optional sign and decimal digits follow. XdataHexDigit
 * serves both this reader and the XML character reference decoder.
 */
#include "xml/XdataNumbers.h"

int XdataHexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool XdataTryStrToInt(std::string_view s, int32_t& value) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    s.remove_prefix(i);
    bool hex = false;
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    if (hex) {
        // Eight digits fill 32 bits exactly, so the shifts never lose bits; a ninth digit fails
        // even when it is a leading zero.
        if (s.empty() || s.size() > 8) {
            return false;
        }
        uint32_t v = 0;
        for (char c : s) {
            const int d = XdataHexDigit(c);
            if (d < 0) {
                return false;
            }
            v = v << 4 | static_cast<uint32_t>(d);
        }
        value = static_cast<int32_t>(v);
        return true;
    }
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
        // The limit of 2147483648 lets "-2147483648" reach the sign step and stops long input well
        // before int64 could overflow; "+2147483648" then fails the range check below.
        if (v > 2147483648LL) {
            return false;
        }
    }
    if (negative) {
        v = -v;
    }
    if (v > INT32_MAX || v < INT32_MIN) {
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}
