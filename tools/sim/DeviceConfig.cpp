/*
 * Fills in the DeviceConfig members: the identification bytes a device sends at wake-up, its line
 * for the host's device table, and the ready-made configurations with a lookup by name. Each
 * preset starts from the default-constructed values (those Mega8 returns unchanged) and overrides
 * only what differs, so any field a preset leaves alone, such as Tiny85's version, keeps its
 * default.
 */
#include "tools/sim/DeviceConfig.h"

#include <cctype>
#include <cstdio>

namespace bootsim {

const char* const kDeviceTableHeader =
    "ID  =Sign. , Devicename   ,  Flash,  E2P, SRAM, Ofs,Page,BZ1,BZ2,BZ3,BZ4";

// Weighted byte sum of the signature, cut to its low 8 bits by the cast. For 0x1E9403 it is 8*0x1E
// + 16*0x94 + 0x03 = 240 + 2368 + 3 = 2611, which wraps to 0x33.
uint8_t DeviceConfig::signatureHash() const {
    const uint32_t s2 = (signature >> 16) & 0xFF;
    const uint32_t s1 = (signature >> 8) & 0xFF;
    const uint32_t s0 = signature & 0xFF;
    return uint8_t(8 * s2 + 16 * s1 + s0);
}

std::array<uint8_t, 5> DeviceConfig::identification() const {
    // Version 2 and up send the two low signature bytes; older versions send the hash and then its
    // complement, so Mega16V1 sends 33 02 01 CC 30.
    if (version >= 2)
        return {uint8_t(signature >> 8), uint8_t(signature), version, bootPages, successByte};
    const uint8_t hash = signatureHash();
    return {hash, bootPages, version, uint8_t(~hash), successByte};
}

std::string DeviceConfig::tableLine() const {
    char line[160];
    // The line starts with the two low signature bytes and then gives the full three-byte
    // signature, so 0x1E9307 begins "9307=1E9307".
    std::snprintf(line, sizeof line,
                  "%02X%02X=%02X%02X%02X, %-13s,%7u,%5u,%5u,%4u,%4u,%3u,%3u,%3u,%3u",
                  unsigned(signature >> 8) & 0xFF, unsigned(signature) & 0xFF,
                  unsigned(signature >> 16) & 0xFF, unsigned(signature >> 8) & 0xFF,
                  unsigned(signature) & 0xFF, partName.c_str(), flashSize, eepromSize, ramSize,
                  ramStart, pageSize, unsigned(bootSizes[0]), unsigned(bootSizes[1]),
                  unsigned(bootSizes[2]), unsigned(bootSizes[3]));
    return line;
}

DeviceConfig DeviceConfig::Mega8() {
    return DeviceConfig{};
}

DeviceConfig DeviceConfig::Mega16V1() {
    DeviceConfig c;
    c.partName = "ATmega16";
    c.signature = 0x1E9403;
    c.version = 1;
    c.bootPages = 2;
    c.bootSizes = {2, 4, 8, 16};
    c.flashSize = 16384;
    c.eepromSize = 512;
    c.ramSize = 1024;
    c.ramStart = 0x60;
    c.pageSize = 128;
    return c;
}

DeviceConfig DeviceConfig::Tiny85() {
    DeviceConfig c;
    c.partName = "ATtiny85";
    c.signature = 0x1E930B;
    c.bootPages = 8;
    c.bootSizes = {0, 0, 0, 0};
    c.flashSize = 8192;
    c.eepromSize = 512;
    c.ramSize = 512;
    c.ramStart = 0x60;
    c.pageSize = 64;
    return c;
}

DeviceConfig DeviceConfig::Mega128Crypt() {
    DeviceConfig c;
    c.partName = "ATmega128";
    c.signature = 0x1E9702;
    c.bootPages = 4;
    c.successByte = 0x30 | kCapsDecrypt | kCapsFlashEncrypted | kCapsEepromEncrypted;
    c.flashSize = 131072;
    c.eepromSize = 4096;
    c.ramSize = 4096;
    c.ramStart = 0x100;
    c.pageSize = 256;
    return c;
}

std::optional<DeviceConfig> DeviceConfig::byName(const std::string& name) {
    std::string lower;
    // Lower-cased byte by byte, so "Tiny85" and "TINY85" both match; the cast to unsigned char
    // keeps bytes above 127 valid for tolower.
    for (char c : name)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "mega8")
        return Mega8();
    if (lower == "mega16v1")
        return Mega16V1();
    if (lower == "tiny85")
        return Tiny85();
    if (lower == "mega128crypt")
        return Mega128Crypt();
    return std::nullopt;
}

} // namespace bootsim
