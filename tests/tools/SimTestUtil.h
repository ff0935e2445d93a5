/*
 * Builds the frames the tests send to the simulated device; each builder appends a CRC16 over its
 * bytes, low byte first. Two helpers wrap a wake-up exchange and a SetBuffer exchange around
 * Device::receive.
 */
#pragma once

#include "tools/sim/BootSim.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;

inline Bytes withCrc(Bytes bytes) {
    const uint16_t crc = bootsim::Crc16::of(bytes.data(), bytes.size());
    // The CRC is appended low byte first, so n payload bytes become n+2. For example, setAddr
    // gives 6.
    bytes.push_back(uint8_t(crc));
    bytes.push_back(uint8_t(crc >> 8));
    return bytes;
}

inline Bytes wakeUpText(const std::string& signOn = "BOOT") {
    // Four NULs, a CR, then the sign-on text: 9 bytes with the default "BOOT".
    Bytes text = {0, 0, 0, 0, '\r'};
    text.insert(text.end(), signOn.begin(), signOn.end());
    return text;
}

inline Bytes setAddr(uint32_t a) {
    // The address goes out as 3 bytes, most significant first. Bits above 23 are dropped.
    return withCrc({bootsim::cmdSetAddr, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
}
inline Bytes command(uint8_t code, uint8_t param) {
    return withCrc({code, param});
}
inline Bytes setBufferFrame(uint8_t mode, size_t size) {
    // The size goes out as two bytes, high first, so sizes above 0xFFFF keep only their low 16
    // bits.
    return withCrc({bootsim::cmdSetBuffer, mode, uint8_t(size >> 8), uint8_t(size)});
}

// A device in two-wire mode, already woken up, its wake-up answer taken off.
inline bootsim::Device awakeDevice(bootsim::DeviceConfig config = bootsim::DeviceConfig::Mega8()) {
    // Forced to two-wire so answers carry no echo. The wake-up answer returned by receive is
    // discarded.
    config.oneWire = false;
    bootsim::Device device(config);
    device.receive(wakeUpText(config.signOn));
    return device;
}

// Sends a SetBuffer frame and its data block; returns everything answered.
inline Bytes setBuffer(bootsim::Device& device, uint8_t mode, const Bytes& data) {
    Bytes out = device.receive(setBufferFrame(mode, data.size()));
    // The data block travels as a separate CRC-framed frame after the header.
    Bytes answer = device.receive(withCrc(data));
    out.insert(out.end(), answer.begin(), answer.end());
    return out;
}

} // namespace simtest
