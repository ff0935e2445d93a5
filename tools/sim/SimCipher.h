#pragma once

#include <array>
#include <cstdint>

namespace bootsim {

using CipherKey = std::array<uint8_t, 16>;
using CipherBlock = std::array<uint8_t, 8>;

// The chained block cipher of enciphered data records: 32 XTEA cycles with the feedback block
// (the xor of every cipher block so far) mixed in before the first and after the sixteenth
// cycle. Words are little-endian. The device deciphers; encipher() is the host's direction,
// here so that tests can build enciphered records without the engine.
class ChainCipher {
public:
    ChainCipher() = default;
    explicit ChainCipher(const CipherKey& key) { setKey(key); }

    void setKey(const CipherKey& key);
    void resetFeedback() { f0_ = f1_ = 0; }

    void encipher(CipherBlock& block);
    void decipher(CipherBlock& block);

    uint32_t feedback0() const { return f0_; }
    uint32_t feedback1() const { return f1_; }

private:
    uint32_t k_[4] = {0, 0, 0, 0};
    uint32_t f0_ = 0;
    uint32_t f1_ = 0;
};

// Key bytes from text of 32 hexadecimal digits; separators (blanks, dashes, ...) are skipped.
// False when the text does not give exactly 16 bytes.
bool parseKeyHex(const char* text, CipherKey& key);

} // namespace bootsim
