/*
 * Implements the chained XTEA block cipher and the parsing of hexadecimal key text. setKey loads
 * the 16 key bytes as four little-endian words. encipher and decipher both read and update the
 * shared feedback words f0_ and f1_, so the two ends stay in step only if they handle the same
 * blocks in the same order after the same resetFeedback call. parseKeyHex produces the key bytes
 * that setKey takes.
 */
#include "tools/sim/SimCipher.h"

#include "tools/sim/HexDigit.h"

#include <cstddef>

namespace bootsim {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t loadLe(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void storeLe(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

void ChainCipher::setKey(const CipherKey& key) {
    for (int i = 0; i < 4; ++i)
        k_[i] = loadLe(key.data() + 4 * i);
}

void ChainCipher::encipher(CipherBlock& block) {
    // Feedback is xored in before the first cycle and again at the start of the seventeenth;
    // decipher undoes both in reverse order.
    uint32_t v0 = loadLe(block.data()) ^ f0_;
    uint32_t v1 = loadLe(block.data() + 4) ^ f1_;
    uint32_t sum = 0;
    for (int cycle = 0; cycle < 32; ++cycle) {
        if (cycle == 16) {
            v0 ^= f0_;
            v1 ^= f1_;
        }
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k_[sum & 3]);
        sum += kDelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k_[(sum >> 11) & 3]);
    }
    // Feedback gathers the cipher block just produced, which decipher matches by xoring in the
    // incoming c0 and c1 rather than its plaintext result.
    f0_ ^= v0;
    f1_ ^= v1;
    storeLe(block.data(), v0);
    storeLe(block.data() + 4, v1);
}

void ChainCipher::decipher(CipherBlock& block) {
    const uint32_t c0 = loadLe(block.data());
    const uint32_t c1 = loadLe(block.data() + 4);
    uint32_t v0 = c0;
    uint32_t v1 = c1;
    // sum starts where encipher's 32 additions end, so each reverse cycle subtracts the same round
    // keys in the opposite order.
    uint32_t sum = kDelta * 32;
    for (int cycle = 31; cycle >= 0; --cycle) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k_[(sum >> 11) & 3]);
        sum -= kDelta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k_[sum & 3]);
        if (cycle == 16) {
            v0 ^= f0_;
            v1 ^= f1_;
        }
    }
    v0 ^= f0_;
    v1 ^= f1_;
    f0_ ^= c0;
    f1_ ^= c1;
    storeLe(block.data(), v0);
    storeLe(block.data() + 4, v1);
}

bool parseKeyHex(const char* text, CipherKey& key) {
    int count = 0;
    int high = -1;
    for (const char* p = text; *p; ++p) {
        const int v = hexDigit(*p);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
            continue;
        }
        // A seventeenth byte fails at once; a trailing unpaired digit leaves high set and fails at
        // the return.
        if (count >= 16)
            return false;
        key[size_t(count++)] = uint8_t(high << 4 | v);
        high = -1;
    }
    return count == 16 && high < 0;
}

} // namespace bootsim
