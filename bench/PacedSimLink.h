// A serial link to an in-process simulated device that keeps the time a real line at a given
// baud rate would take: every byte occupies ten bit times, in each direction; in one-wire mode
// both directions share one wire and the host waits for the echo of what it writes. The device
// itself answers in no time. Counts the bytes on the wire in each direction (echo not counted).
#pragma once

#include "engine/VarnosIntf.h"
#include "tools/sim/BootSim.h"
#include "tools/simlink/SimLinkBase.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

namespace varnos::bench {

class TPacedSimLink : public TSimLinkBase {
public:
    using TClock = std::chrono::steady_clock;

    TPacedSimLink(bootsim::Device& Device, int32_t Baud)
        : FDevice(Device), FByteTime(std::chrono::nanoseconds(10'000'000'000LL / Baud)) {}

    uint64_t BytesToDevice() const { return FToDevice; }
    uint64_t BytesToHost() const { return FToHost; }
    void ResetCounts() { FToDevice = FToHost = 0; }

    void Flush() override {}
    void Purge() override { FRx.clear(); }
    void SetTimeout(int32_t Value, const std::string&) override { FTimeout = Value; }
    void SetParams(int32_t, uint8_t, uint8_t, uint8_t, const std::string&) override {}
    void SetDTR(bool) override {}
    void SetRTS(bool) override {}

protected:
    void Transmit(const uint8_t* Bytes, int32_t Size, const std::string& Descr) override {
        const bool oneWire = FDevice.config().oneWire;
        const bool echo = GetEchoMode();
        TClock::time_point& hostLine = FHostLineFree;
        TClock::time_point& deviceLine = oneWire ? FHostLineFree : FDeviceLineFree;
        TClock::time_point t = TClock::now();
        for (int32_t n = 0; n < Size; ++n) {
            const uint8_t byte = Bytes[n];
            t = std::max(t, hostLine) + FByteTime; // the byte has reached the device
            hostLine = t;
            ++FToDevice;
            const std::vector<uint8_t> out = FDevice.receive(&byte, 1);
            size_t from = 0;
            if (oneWire) {
                from = 1; // the wire's own echo of the byte, already on the line
                if (!echo) {
                    FRx.push_back({byte, t});
                }
            } else if (echo) {
                throw ECOMEchoError(Descr + "ICOM: echo error.");
            }
            for (size_t i = from; i < out.size(); ++i) {
                deviceLine = std::max(deviceLine, t) + FByteTime;
                FRx.push_back({out[i], deviceLine});
                ++FToHost;
            }
        }
        if (echo) {
            std::this_thread::sleep_until(t); // the last echo
        }
    }
    void Receive(uint8_t* Buffer, int32_t Size, const std::string& Descr) override {
        if (Size <= 0) {
            return;
        }
        if (FRx.size() < static_cast<size_t>(Size)) {
            // What the device will not send never comes: the read waits out its timeout.
            std::this_thread::sleep_for(std::chrono::milliseconds(FTimeout));
            FRx.clear();
            throw ECOMReadError(Descr + "ICOM: read error.");
        }
        std::this_thread::sleep_until(FRx[static_cast<size_t>(Size) - 1].Arrival);
        for (int32_t i = 0; i < Size; ++i) {
            Buffer[i] = FRx.front().Byte;
            FRx.pop_front();
        }
    }

private:
    struct TArrival {
        uint8_t Byte;
        TClock::time_point Arrival;
    };

    bootsim::Device& FDevice;
    std::chrono::nanoseconds FByteTime;
    std::deque<TArrival> FRx;
    TClock::time_point FHostLineFree{};
    TClock::time_point FDeviceLineFree{};
    int32_t FTimeout = 0;
    uint64_t FToDevice = 0;
    uint64_t FToHost = 0;
};

} // namespace varnos::bench
