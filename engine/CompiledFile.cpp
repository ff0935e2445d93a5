/*
 * Writes and parses the compiled programming format. WriteCompiledHeader emits the magic, a
 * length-prefixed text, the signature, the boot page count, the version and the options word.
 * TRecordWriter appends command records to the same stream. The ReadU8 to ReadU32 helpers read
 * numbers back most significant byte first, in the order the player parses them.
 */
#include "engine/CompiledFile.h"

#include "engine/VarnosIntf.h"

#include <algorithm>

namespace varnos {

void WriteCompiledHeader(TStream& Stream, const TCompiledHeader& Header) {
    Stream.WriteBuffer(CompiledMagic.data(), static_cast<int32_t>(CompiledMagic.size()));
    // Longer text is cut off: a 300-character text writes length 255 and its first 255 characters.
    const auto length = static_cast<uint8_t>(std::min<size_t>(Header.Text.size(), 255));
    Stream.WriteBuffer(&length, 1);
    Stream.WriteBuffer(Header.Text.data(), length);
    const auto sig = static_cast<uint32_t>(Header.Signature);
    // These eight bytes, the 13 magic bytes and the length byte make 22, which is
    // CompiledHeaderSize for an empty text.
    const uint8_t rest[8] = {static_cast<uint8_t>(sig >> 24),
                             static_cast<uint8_t>(sig >> 16),
                             static_cast<uint8_t>(sig >> 8),
                             static_cast<uint8_t>(sig),
                             Header.BootPages,
                             Header.Version,
                             static_cast<uint8_t>(Header.Options >> 8),
                             static_cast<uint8_t>(Header.Options)};
    Stream.WriteBuffer(rest, sizeof rest);
}

void TRecordWriter::SetAddr(int32_t Address) {
    // Only the low 24 bits are written. Address 0x01ABCDEF becomes 0xAB, 0xCD, 0xEF after the
    // code.
    const uint8_t record[4] = {cmdSetAddr, static_cast<uint8_t>(Address >> 16),
                               static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address)};
    FStream.WriteBuffer(record, sizeof record);
}

void TRecordWriter::Command(uint8_t Code, uint8_t Operand) {
    const uint8_t record[2] = {Code, Operand};
    FStream.WriteBuffer(record, sizeof record);
}

void TRecordWriter::SetBuffer(const uint8_t* Data, int32_t Size) {
    // The length is written in two bytes, high first, and the data follows at once. The player
    // reads it back with ReadU16.
    const uint8_t record[4] = {cmdSetBuffer, bmBuffer, static_cast<uint8_t>(Size >> 8),
                               static_cast<uint8_t>(Size)};
    FStream.WriteBuffer(record, sizeof record);
    FStream.WriteBuffer(Data, Size);
}

uint8_t ReadU8(TStream& Stream) {
    uint8_t b = 0;
    Stream.ReadBuffer(&b, 1);
    return b;
}

uint16_t ReadU16(TStream& Stream) {
    uint8_t b[2];
    Stream.ReadBuffer(b, 2);
    // The bytes 0x12 0x34 give 0x1234.
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t ReadU24(TStream& Stream) {
    uint8_t b[3];
    Stream.ReadBuffer(b, 3);
    return static_cast<uint32_t>(b[0]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[2];
}

uint32_t ReadU32(TStream& Stream) {
    uint8_t b[4];
    Stream.ReadBuffer(b, 4);
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

} // namespace varnos
