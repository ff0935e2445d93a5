// The receiving side of the stream cipher, written from the chaining rule alone, so tests can
// show that every enciphered record can be taken apart again into what went in.
#pragma once

#include "engine/Cipher.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace varnos::testing {

class TDecipher {
public:
    explicit TDecipher(const TCipherKey& Key) {
        for (int i = 0; i < 4; ++i) {
            std::memcpy(&FKey[i], Key.data() + 4 * i, 4); // the build host is little-endian
        }
    }

    void Reset() { FFeedback = {0, 0}; }

    TCipherBlock Block(const uint8_t* Cipher) {
        uint32_t v0 = 0;
        uint32_t v1 = 0;
        std::memcpy(&v0, Cipher, 4);
        std::memcpy(&v1, Cipher + 4, 4);
        const uint32_t c0 = v0;
        const uint32_t c1 = v1;
        uint32_t sum = 0x9E3779B9u * 32;
        auto cycles = [&] {
            for (int i = 0; i < 16; ++i) {
                v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + FKey[(sum >> 11) & 3]);
                sum -= 0x9E3779B9u;
                v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + FKey[sum & 3]);
            }
        };
        cycles();
        v0 ^= FFeedback[0];
        v1 ^= FFeedback[1];
        cycles();
        v0 ^= FFeedback[0];
        v1 ^= FFeedback[1];
        FFeedback[0] ^= c0;
        FFeedback[1] ^= c1;
        TCipherBlock plain{};
        std::memcpy(plain.data(), &v0, 4);
        std::memcpy(plain.data() + 4, &v1, 4);
        return plain;
    }

    std::vector<TCipherBlock> Blocks(const uint8_t* Cipher, size_t Count) {
        std::vector<TCipherBlock> out;
        for (size_t i = 0; i < Count; ++i) {
            out.push_back(Block(Cipher + 8 * i));
        }
        return out;
    }

private:
    std::array<uint32_t, 4> FKey{};
    std::array<uint32_t, 2> FFeedback{};
};

} // namespace varnos::testing
