// The line under the SRAM view that describes the byte at the caret: the register or I/O name
// of its data address, and the value in hexadecimal, decimal and binary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class TxdataNode;

namespace varnos {

// The eight binary digits of the byte, most significant first.
std::string IntToBin8(uint8_t Value);

// The name of the I/O location at data address Pos in a part description document: the first
// element under MEMORY/IO_MEMORY whose MEM_ADDR ("$3F", "0x3F", "63") equals Pos.
std::optional<std::string> IoLocationName(TxdataNode& Doc, int32_t Pos);

// The description of data address Pos holding Value: "r5 = 0x3F,  63, 00111111b" for the
// registers (xl to zh for r26 to r31), "SREG = ..." for an I/O location that Doc names below
// RamStart, and "0x3F,  63, 00111111b" for anything else. Doc may be null.
std::string LocationText(int32_t Pos, uint8_t Value, TxdataNode* Doc, int32_t RamStart);

} // namespace varnos
