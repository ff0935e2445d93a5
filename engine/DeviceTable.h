// The device table: one text line per part, looked up with the few bytes a woken bootloader sends.
#pragma once

#include <array>
#include <cstdint>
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

class TDeviceTable {
public:
    TDeviceTable() = default;
    explicit TDeviceTable(std::vector<std::string> Lines) : FLines(std::move(Lines)) {}

    // Reads every line of the file (CR LF or LF endings); raises Exception when it cannot.
    static TDeviceTable LoadFromFile(const std::string& FileName);

    const std::vector<std::string>& Lines() const { return FLines; }

    // Finds the device the bootloader announced. On success fills Device (Caps included) and
    // returns true; on failure returns false and leaves Device untouched.
    bool IdentifyDevice(const TBootIdent& Ident, TDeviceData& Device) const;

private:
    std::vector<std::string> FLines; // the header first, then one line per device
};

} // namespace varnos
