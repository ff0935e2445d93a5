// Table-driven cyclic redundancy checks of any width from 8 to 32 bits, reflected or not, with a
// small table of ready models. The link keeps one running checksum per direction with model 3
// (CRC-16/ARC). No global state: every checksum in progress lives in its own TCRCState.
#pragma once

#include <array>
#include <cstdint>

namespace varnos {

struct TCRCState {
    std::array<uint32_t, 256> Table{};
    uint32_t Value = 0;     // the running register
    bool Reflected = false; // bits are processed least significant first
    uint32_t Shift = 0;     // Width - 8
    uint32_t Init = 0;      // the register's start value
    uint32_t XorOut = 0;    // xor-ed into the finished value
    uint32_t Mask = 0;      // the low Width bits set
    uint32_t Width = 0;     // 8 to 32
    uint32_t Poly = 0;      // normal (most significant bit first) form, without the top bit
};

struct TCRCModel {
    uint32_t Poly;
    uint32_t Width;
    uint32_t Init;
    uint32_t XorOut;
    bool Reflected;
};

// The built-in models; the link uses model 3 (CRC-16/ARC).
inline constexpr std::array<TCRCModel, 10> CRCModels{{
    {0xD1, 8, 0, 0, true},
    {0x233, 10, 0, 0, true},
    {0x80F, 12, 0, 0, true},
    {0x8005, 16, 0, 0, true},
    {0x1021, 16, 0x1D0F, 0, false},
    {0x8408, 16, 0, 0, true},
    {0x864CFB, 24, 0xB704CE, 0, false},
    {0x9DB11213, 32, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {0x04C11DB7, 32, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {0x04C11DB7, 32, 0xFFFFFFFF, 0, true},
}};

inline constexpr uint8_t CRCModelARC = 3;

// Sets the state up for a model. False, with the state untouched, when Width is outside 8..32.
bool CRCSetParams(TCRCState& State, uint32_t Poly, uint32_t Width, uint32_t Init, uint32_t XorOut,
                  bool Reflected);

// Sets the state up with row (Model & 0x7F) of CRCModels. False, with the state untouched, for a
// number without a row.
bool CRCSetModel(TCRCState& State, uint8_t Model);

// Runs Size bytes through the register; returns the finished value so far. No buffer or a size
// of 0 or less leaves the register as it is.
uint32_t CRCUpdate(TCRCState& State, const void* Buffer, int32_t Size);

// Returns the finished value and resets the register to Init, ready for the next block.
uint32_t CRCFinish(TCRCState& State);

} // namespace varnos
