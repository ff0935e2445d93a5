/*
 * Computes CRC-16/ARC bit by bit: each byte is xored into the low end and shifted out over eight
 * rounds with the reflected polynomial, and of() runs a fresh instance over one buffer.
 */
#include "tools/sim/SimCrc.h"

namespace bootsim {

void Crc16::add(uint8_t byte) {
    value_ ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        value_ = (value_ & 1) ? static_cast<uint16_t>((value_ >> 1) ^ 0xA001)
                              : static_cast<uint16_t>(value_ >> 1);
}

void Crc16::add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        add(data[i]);
}

uint16_t Crc16::of(const uint8_t* data, size_t size) {
    Crc16 crc;
    crc.add(data, size);
    return crc.value();
}

} // namespace bootsim
