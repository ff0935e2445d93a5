// The compiled programming file: a header that names the device and the bootloader build,
// followed by bootloader command records. Every number is big-endian.
#pragma once

#include "engine/Stream.h"

#include <array>
#include <cstdint>
#include <string>

namespace varnos {

// "Varnostelica" and the format's version byte.
inline constexpr std::array<uint8_t, 13> CompiledMagic = {'V', 'a', 'r', 'n', 'o', 's', 't',
                                                          'e', 'l', 'i', 'c', 'a', 2};

// Bits of the header's options word.
inline constexpr uint16_t coFlashEncrypted = 0x0001;
inline constexpr uint16_t coEepromEncrypted = 0x0002;
inline constexpr uint16_t coProgramFlash = 0x0004;
inline constexpr uint16_t coProgramEeprom = 0x0008;
inline constexpr uint16_t coVerifyFlash = 0x0010;
inline constexpr uint16_t coEraseFlash = 0x0020;
inline constexpr uint16_t coEepromFull = 0x0040;

struct TCompiledHeader {
    std::string Text; // at most 255 characters are kept
    int32_t Signature = 0;
    uint8_t BootPages = 0;
    uint8_t Version = 0;
    uint16_t Options = 0;
};

// Size of the header with an empty text.
inline constexpr int32_t CompiledHeaderSize = 22;

void WriteCompiledHeader(TStream& Stream, const TCompiledHeader& Header);

// Appends the plain command records of a compiled stream.
class TRecordWriter {
public:
    explicit TRecordWriter(TStream& Stream) : FStream(Stream) {}

    void SetAddr(int32_t Address);                     // $FF and the low 24 bits
    void Command(uint8_t Code, uint8_t Operand);       // the two-byte records
    void SetBuffer(const uint8_t* Data, int32_t Size); // $FE, bmBuffer, length, data

    TStream& Stream() { return FStream; }

private:
    TStream& FStream;
};

// Reading helpers of the player: each reads exactly its bytes or raises the stream read error.
uint8_t ReadU8(TStream& Stream);
uint16_t ReadU16(TStream& Stream);
uint32_t ReadU24(TStream& Stream);
uint32_t ReadU32(TStream& Stream);

} // namespace varnos
