#pragma once
// Text to integer as the part description data and the device table write numbers.

#include <cstdint>
#include <string_view>

// Blanks in front are skipped; then decimal digits with an optional "-" or "+", or hexadecimal
// digits (either case) after "$", "x" or "0x" (x in either case). Anything else, no digit at
// all, or a value outside 32 bits gives false. Up to eight hexadecimal digits are taken as the
// 32-bit pattern, so "$FFFFFFFF" is -1.
bool XdataTryStrToInt(std::string_view text, int32_t& value);

// The value of one hexadecimal digit (either case), or -1.
int XdataHexDigit(char c);
