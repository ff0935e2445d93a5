#pragma once

#include <cstddef>
#include <cstdint>

namespace bootsim {

// CRC-16/ARC (reflected polynomial $A001, start 0, no final xor), the checksum of every frame
// on the bootloader line. Kept apart from the engine's CRC unit on purpose: the simulated
// device is an independent check of the host.
class Crc16 {
public:
    void reset() { value_ = 0; }
    void add(uint8_t byte);
    void add(const uint8_t* data, size_t size);
    uint16_t value() const { return value_; }

    static uint16_t of(const uint8_t* data, size_t size);

private:
    uint16_t value_ = 0;
};

} // namespace bootsim
