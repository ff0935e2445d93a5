// The device table: one text line per part, looked up with the few bytes a woken bootloader sends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnos {

// First line of every device table file.
inline constexpr const char* DeviceTableHeader =
    "ID  =Sign. , Devicename   ,  Flash,  E2P, SRAM, Ofs,Page,BZ1,BZ2,BZ3,BZ4";

// Everything an identification finds out about the device; replaced only as a whole.
struct TDeviceData {
    int32_t Signature = 0;
    uint8_t SignatureHash = 0;
    std::string Name; // with the names of its aliases
    int32_t FlashSize = 0;
    int32_t AppFlashSize = 0;
    int32_t EepromSize = 0;
    int32_t RamSize = 0;
    int32_t RamStart = 0;
    int32_t PageSize = 0;
    int32_t BufferSize = 0;
    int32_t BootPages = 0;
    int32_t Version = 0;
    bool UseBootSection = false;
    uint8_t Caps = 0; // the bootloader's success byte

    bool operator==(const TDeviceData&) const = default;
};

// The five bytes a bootloader sends after its wake-up text.
using TBootIdent = std::array<uint8_t, 5>;

// (8 * S2 + 16 * S1 + S0) mod 256 of the signature's bytes S2 S1 S0.
uint8_t SignatureHash(int32_t Signature);

// Cuts the next field off the front of a table line: up to the first "=", else the first ",",
// else the whole rest; returns it without blanks and control characters at either end.
std::string NextField(std::string& Line);

// A number field: blanks in front skipped, then decimal with an optional sign, or hexadecimal
// after "$", "x" or "0x". Returns false for anything else, including values beyond 32 bits.
bool ParseTableInteger(const std::string& Text, int32_t& Value);

// The largest sizes an AVR device has, with room to spare. A table line beyond them was edited by
// hand and would make the engine allocate absurd buffers.
inline constexpr int32_t MaxFlashSize = 8 << 20;   // what a 22-bit word address reaches
inline constexpr int32_t MaxEepromSize = 64 << 10; // 16-bit EEPROM addresses
inline constexpr int32_t MaxSramSize = 64 << 10;   // the 16-bit data space
inline constexpr int32_t MaxSramStart = 64 << 10;
inline constexpr int32_t MaxPageSize = 1024;            // the largest FLASH page has 512 bytes
inline constexpr int32_t MaxBootPages = 255;            // the bootloader announces them in one byte
inline constexpr int64_t MaxDeviceTableBytes = 1 << 20; // the built table has some KB

// Why a device line's sizes are no sizes of an AVR device ("Page 268435456 is no size of an
// AVR device (0 to 1024)"), or nothing when each lies within 0 and its bound above. A field that
// is no number is left to the identification, which fails on it.
std::optional<std::string> CheckDeviceSizes(const std::string& Line);

class TDeviceTable {
public:
    TDeviceTable() = default;
    explicit TDeviceTable(std::vector<std::string> Lines) : FLines(std::move(Lines)) {}

    // Reads every line of the file (CR LF or LF endings). Raises Exception when it cannot: the
    // file is no regular file, larger than MaxDeviceTableBytes, or a device line fails
    // CheckDeviceSizes (the message names the line's number).
    static TDeviceTable LoadFromFile(const std::string& FileName);

    const std::vector<std::string>& Lines() const { return FLines; }
    // Whether a line after the header has an ID (the text before its "="), as a device line has.
    bool HasDeviceLines() const;

    // Finds the device the bootloader announced. On success fills Device (Caps included) and
    // returns true; on failure returns false and leaves Device untouched.
    bool IdentifyDevice(const TBootIdent& Ident, TDeviceData& Device) const;

private:
    std::vector<std::string> FLines; // the header first, then one line per device
};

} // namespace varnos
