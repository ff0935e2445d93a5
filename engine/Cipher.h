// The cipher of compiled programming streams: the key taken from the password text, the chained
// block function, and the two enciphered SetBuffer records (cipher header and data).
#pragma once

#include "engine/Stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace varnos {

using TCipherKey = std::array<uint8_t, 16>;
using TCipherBlock = std::array<uint8_t, 8>;

// Fills Size bytes with random bytes. The engine uses SecureRandom; tests inject their own.
using TRandomSource = std::function<void(uint8_t* Buffer, size_t Size)>;

// Random bytes from the kernel's cryptographically secure source (getrandom(2)).
void SecureRandom(uint8_t* Buffer, size_t Size);

// Takes the key from a password text: every hexadecimal digit counts, every other character is
// skipped, two digits make one byte (high half first). Valid only when the text yields exactly
// 16 bytes and no digit is left over.
bool KeyFromPassword(const std::string& Text, TCipherKey& Key);

// The first four identification bytes the bootloader sends at wake-up, rebuilt from the
// device's data: they go into the cipher header so the bootloader can tell the stream is its own.
std::array<uint8_t, 4> BootIdentBytes(int32_t Signature, int32_t Version, int32_t BootPages);

// 32-cycle XTEA on little-endian words, chained through a feedback block that holds the XOR of
// every block enciphered so far. With a zero feedback block it is plain XTEA.
class TChainCipher {
public:
    explicit TChainCipher(const TCipherKey& Key);
    // The key's words are overwritten: it must not outlive its stream in memory.
    ~TChainCipher();
    TChainCipher(const TChainCipher&) = default;
    TChainCipher& operator=(const TChainCipher&) = default;

    void ResetFeedback() { FFeedback = {0, 0}; }
    // Source and Dest may be the same block.
    void EncryptBlock(const uint8_t* Source, uint8_t* Dest);

private:
    std::array<uint32_t, 4> FKey{};
    std::array<uint32_t, 2> FFeedback{};
};

// Writes the enciphered SetBuffer records of one stream: the cipher header once, in front of
// the first data record, then data records that carry their target address in a trailer block.
class TCipherRecordWriter {
public:
    TCipherRecordWriter(const TCipherKey& Key, std::array<uint8_t, 4> Ident, TRandomSource Random);
    ~TCipherRecordWriter();
    TCipherRecordWriter(const TCipherRecordWriter&) = default;
    TCipherRecordWriter& operator=(const TCipherRecordWriter&) = default;

    bool HeaderWritten() const { return FHeaderWritten; }
    void WriteHeader(TStream& Stream);
    // Size: 1 up to the device's buffer size. Only the low 24 bits of Address are kept.
    void WriteSetBuffer(TStream& Stream, const uint8_t* Data, int32_t Size, int32_t Address);

private:
    void WriteBlock(TStream& Stream, TCipherBlock Block);

    TCipherKey FKey;
    std::array<uint8_t, 4> FIdent;
    TRandomSource FRandom;
    TChainCipher FCipher;
    bool FHeaderWritten = false;
};

} // namespace varnos
