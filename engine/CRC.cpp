/*
 * Builds a lookup table for a chosen polynomial and width, then runs bytes through the register
 * one lookup per byte. A state must be set up with CRCSetParams or CRCSetModel first; CRCFinish
 * returns the result and restarts at Init.
 */
#include "engine/CRC.h"

namespace varnos {

namespace {

uint32_t Finished(const TCRCState& State) {
    return (State.Value ^ State.XorOut) & State.Mask;
}

} // namespace

bool CRCSetParams(TCRCState& State, uint32_t Poly, uint32_t Width, uint32_t Init, uint32_t XorOut,
                  bool Reflected) {
    if (Width < 8 || Width > 32) {
        return false;
    }
    State.Poly = Poly;
    State.Width = Width;
    State.Init = Init;
    State.Value = Init;
    State.XorOut = XorOut;
    State.Reflected = Reflected;
    State.Shift = Width - 8;
    // For Width 16: Mask 0xFFFF and Shift 8, which picks the register's top byte; for Width 32,
    // 0xFFFFFFFF is shifted by 0.
    State.Mask = 0xFFFFFFFFu >> (32 - Width);

    if (Reflected) {
        // Reverses Poly's low Width bits so the table can shift right; for example, 0x8005 at
        // width 16 becomes 0xA001.
        uint32_t r = 0;
        for (uint32_t bit = 0; bit < Width; ++bit) {
            if (Poly & (1u << bit)) {
                r |= 1u << (Width - 1 - bit);
            }
        }
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i;
            for (int k = 0; k < 8; ++k) {
                v = (v & 1u) ? (v >> 1) ^ r : v >> 1;
            }
            State.Table[i] = v;
        }
    } else {
        // Moves the polynomial to the top of a 32-bit word so each entry is worked on the top
        // byte, then shifted back down to Width bits.
        const uint32_t p = (Poly & State.Mask) << (32 - Width);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i << 24;
            for (int k = 0; k < 8; ++k) {
                v = (v & 0x80000000u) ? (v << 1) ^ p : v << 1;
            }
            State.Table[i] = v >> (32 - Width);
        }
    }
    return true;
}

bool CRCSetModel(TCRCState& State, uint8_t Model) {
    const unsigned row = Model & 0x7Fu;
    if (row >= CRCModels.size()) {
        return false;
    }
    const TCRCModel& m = CRCModels[row];
    return CRCSetParams(State, m.Poly, m.Width, m.Init, m.XorOut, m.Reflected);
}

uint32_t CRCUpdate(TCRCState& State, const void* Buffer, int32_t Size) {
    if (Buffer != nullptr && Size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(Buffer);
        uint32_t v = State.Value;
        if (State.Reflected) {
            for (int32_t n = 0; n < Size; ++n) {
                v = (v >> 8) ^ State.Table[(v ^ bytes[n]) & 0xFFu];
            }
        } else {
            for (int32_t n = 0; n < Size; ++n) {
                // Combines the register's top byte with the input byte; the Mask drops the bits
                // shifted past Width.
                v = ((v << 8) ^ State.Table[((v >> State.Shift) & 0xFFu) ^ bytes[n]]) & State.Mask;
            }
        }
        State.Value = v;
    }
    return Finished(State);
}

uint32_t CRCFinish(TCRCState& State) {
    const uint32_t result = Finished(State);
    State.Value = State.Init;
    return result;
}

} // namespace varnos
