// A serial link that hands every byte straight to an in-process simulated device and takes its
// answer at once: no port, no clock. A read of bytes the device did not send fails at once.
#pragma once

#include "engine/CRC.h"
#include "engine/VarnosIntf.h"
#include "tools/sim/BootSim.h"

#include <deque>

namespace varnos::fuzzing {

class TSimLoopLink : public ICOM {
public:
    explicit TSimLoopLink(bootsim::Device& Device) : FDevice(Device) {
        CRCSetModel(FWriteCRC, CRCModelARC);
        CRCSetModel(FReadCRC, CRCModelARC);
    }

    void Flush() override {}
    void Purge() override { FRx.clear(); }
    void SetTimeout(int32_t, const std::string&) override {}
    void SetParams(int32_t, uint8_t, uint8_t, uint8_t, const std::string&) override {}
    void SetEchoMode(bool Value) override { FEcho = Value; }
    bool GetEchoMode() override { return FEcho; }
    void SetDTR(bool) override {}
    void SetRTS(bool) override {}

    void WriteData(const uint8_t* Buffer, int32_t Size, TCOMFlags Flags,
                   const std::string& Descr) override {
        if ((Flags & cfResetCRC) != 0) {
            CRCFinish(FWriteCRC);
        }
        CRCUpdate(FWriteCRC, Buffer, Size);
        for (int32_t i = 0; i < Size; ++i) {
            Send(Buffer[i], Descr);
        }
        if ((Flags & cfAppendCRC) != 0) {
            WriteCRC(Descr);
        }
    }
    void WriteByte(uint8_t Value, TCOMFlags Flags, const std::string& Descr) override {
        WriteData(&Value, 1, Flags, Descr);
    }
    void WriteChar(char Value, TCOMFlags Flags, const std::string& Descr) override {
        WriteByte(static_cast<uint8_t>(Value), Flags, Descr);
    }
    void WriteWord(uint16_t Value, TCOMFlags Flags, const std::string& Descr) override {
        const uint8_t b[2] = {static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
        WriteData(b, 2, Flags, Descr);
    }
    void WriteLong(int32_t Value, TCOMFlags Flags, const std::string& Descr) override {
        const auto v = static_cast<uint32_t>(Value);
        const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        WriteData(b, 4, Flags, Descr);
    }
    uint16_t WriteCRC(const std::string& Descr) override {
        const auto crc = static_cast<uint16_t>(CRCFinish(FWriteCRC));
        Send(static_cast<uint8_t>(crc), Descr);
        Send(static_cast<uint8_t>(crc >> 8), Descr);
        return crc;
    }
    uint16_t ResetCRC() override {
        CRCFinish(FWriteCRC);
        return static_cast<uint16_t>(CRCFinish(FReadCRC));
    }
    void ReadData(uint8_t* Buffer, int32_t Size, TCOMFlags Flags,
                  const std::string& Descr) override {
        if ((Flags & cfResetCRC) != 0) {
            CRCFinish(FReadCRC);
        }
        if (FRx.size() < static_cast<size_t>(Size)) {
            FRx.clear();
            throw ECOMReadError(Descr + "ICOM: read error.");
        }
        for (int32_t i = 0; i < Size; ++i) {
            Buffer[i] = FRx.front();
            FRx.pop_front();
        }
        CRCUpdate(FReadCRC, Buffer, Size);
    }
    uint8_t ReadByte(TCOMFlags Flags, const std::string& Descr) override {
        uint8_t b = 0;
        ReadData(&b, 1, Flags, Descr);
        return b;
    }
    char ReadChar(TCOMFlags Flags, const std::string& Descr) override {
        return static_cast<char>(ReadByte(Flags, Descr));
    }
    uint16_t ReadWord(TCOMFlags Flags, const std::string& Descr) override {
        uint8_t b[2];
        ReadData(b, 2, Flags, Descr);
        return static_cast<uint16_t>(b[0] << 8 | b[1]);
    }
    int32_t ReadLong(TCOMFlags Flags, const std::string& Descr) override {
        uint8_t b[4];
        ReadData(b, 4, Flags, Descr);
        return static_cast<int32_t>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 |
                                    uint32_t{b[2]} << 8 | b[3]);
    }
    bool ReadCRC(const std::string& Descr) override {
        ReadWord(cfNone, Descr);
        return CRCFinish(FReadCRC) == 0;
    }

private:
    void Send(uint8_t Byte, const std::string& Descr) {
        const std::vector<uint8_t> out = FDevice.receive(&Byte, 1);
        size_t from = 0;
        if (FEcho) {
            if (!FDevice.config().oneWire || out.empty() || out[0] != Byte) {
                throw ECOMEchoError(Descr + "ICOM: echo error.");
            }
            from = 1;
        }
        FRx.insert(FRx.end(), out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
    }

    bootsim::Device& FDevice;
    std::deque<uint8_t> FRx;
    bool FEcho = false;
    TCRCState FWriteCRC;
    TCRCState FReadCRC;
};

} // namespace varnos::fuzzing
