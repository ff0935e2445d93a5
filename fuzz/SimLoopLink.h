// A serial link that hands every byte straight to an in-process simulated device and takes its
// answer at once: no port, no clock. A read of bytes the device did not send fails at once.
#pragma once

#include "engine/VarnosIntf.h"
#include "tools/sim/BootSim.h"
#include "tools/simlink/SimLinkBase.h"

#include <deque>

namespace varnos::fuzzing {

class TSimLoopLink : public TSimLinkBase {
public:
    explicit TSimLoopLink(bootsim::Device& Device) : FDevice(Device) {}

    void Flush() override {}
    void Purge() override { FRx.clear(); }
    void SetTimeout(int32_t, const std::string&) override {}
    void SetParams(int32_t, uint8_t, uint8_t, uint8_t, const std::string&) override {}
    void SetDTR(bool) override {}
    void SetRTS(bool) override {}

protected:
    void Transmit(const uint8_t* Bytes, int32_t Size, const std::string& Descr) override {
        for (int32_t i = 0; i < Size; ++i) {
            Send(Bytes[i], Descr);
        }
    }
    void Receive(uint8_t* Buffer, int32_t Size, const std::string& Descr) override {
        if (FRx.size() < static_cast<size_t>(Size)) {
            FRx.clear();
            throw ECOMReadError(Descr + "ICOM: read error.");
        }
        for (int32_t i = 0; i < Size; ++i) {
            Buffer[i] = FRx.front();
            FRx.pop_front();
        }
    }

private:
    void Send(uint8_t Byte, const std::string& Descr) {
        const std::vector<uint8_t> out = FDevice.receive(&Byte, 1);
        size_t from = 0;
        if (GetEchoMode()) {
            if (!FDevice.config().oneWire || out.empty() || out[0] != Byte) {
                throw ECOMEchoError(Descr + "ICOM: echo error.");
            }
            from = 1;
        }
        FRx.insert(FRx.end(), out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
    }

    bootsim::Device& FDevice;
    std::deque<uint8_t> FRx;
};

} // namespace varnos::fuzzing
