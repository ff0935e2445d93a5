#pragma once

#include "tools/sim/SimCipher.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace bootsim {

// Success-byte bits that announce the cipher support.
inline constexpr uint8_t kCapsDecrypt = 0x01;
inline constexpr uint8_t kCapsFlashEncrypted = 0x02;
inline constexpr uint8_t kCapsEepromEncrypted = 0x04;

// Everything that makes one simulated device: what it tells the host when it wakes up, its
// memories, its cipher key and how it sits on the line.
struct DeviceConfig {
    std::string partName = "ATmega8"; // the device table's name for the part
    uint32_t signature = 0x1E9307;    // 24-bit signature
    uint8_t version = 2;              // bootloader version: 0/1 send the signature hash, 2+ the ID
    uint8_t bootPages = 4;            // boot section size in FLASH pages, sent at wake-up
    uint8_t successByte = 0x30;       // $30..$3F; low bits: kCaps* above
    std::array<uint8_t, 4> bootSizes = {4, 8, 16, 32}; // boot pages per fuse setting, 0 = none
    std::string signOn = "BOOT"; // text after the four NULs and CR that wakes the device
    // Sent after the identification bytes, followed by the success byte.
    std::string infoText = "OK";
    uint32_t flashSize = 8192;
    uint32_t eepromSize = 512;
    uint32_t ramSize = 1024;
    uint32_t ramStart = 0x60;
    uint32_t pageSize = 64;
    CipherKey key = {'0', '1', '2', '3', '4', '5', '6', '7',
                     '8', '9', '0', '1', '2', '3', '4', '5'};

    // Optional commands the bootloader has; a missing one answers rcInvalidCommand.
    bool hasReadEeprom = true;
    bool hasWriteEeprom = true;
    bool hasReadRam = true;
    bool hasVerifyFlash = true;
    bool earlySetBufferAck = false; // answer a good SetBuffer frame with the success byte at once

    bool oneWire = true; // receive and transmit share one wire: every byte comes back
    // A device that never falls silent: after its wake-up answer it sends its info text and
    // success byte again and again until a Run (PtyServer keeps the line busy with them).
    bool neverSilent = false;
    uint32_t baud = 0;           // PtyServer paces the line at 10/baud s per byte; 0 = no pacing
    uint32_t frameTimeoutMs = 0; // PtyServer drops a half-received frame after this quiet time

    uint8_t signatureHash() const;
    std::array<uint8_t, 5> identification() const;
    uint32_t appFlashSize() const { return flashSize - uint32_t(bootPages) * pageSize; }
    uint32_t ramEnd() const { return ramStart + ramSize; }
    // The device table line the host needs to identify this device.
    std::string tableLine() const;

    // Ready-made devices, each matching a part of the real device table:
    static DeviceConfig Mega8();        // plain, boot section, version 2, 64-byte pages
    static DeviceConfig Mega16V1();     // version 1: identified by the signature hash
    static DeviceConfig Tiny85();       // no boot section (bootloader above the application)
    static DeviceConfig Mega128Crypt(); // 128 KiB, 256-byte pages, deciphers, demands enciphered
                                        // FLASH and EEPROM data; key "0123456789012345"
    // The ready-made device of that name ("mega8", "mega16v1", "tiny85", "mega128crypt"),
    // letter case ignored; nothing for another name.
    static std::optional<DeviceConfig> byName(const std::string& name);
};

// The table's header line.
extern const char* const kDeviceTableHeader;

} // namespace bootsim
