// A serial link to an in-process simulated device that keeps the time a real line at a given
// baud rate would take: every byte occupies ten bit times, in each direction; in one-wire mode
// both directions share one wire and the host waits for the echo of what it writes. The device
// itself answers in no time. Counts the bytes on the wire in each direction (echo not counted).
#pragma once

#include "engine/CRC.h"
#include "engine/VarnosIntf.h"
#include "tools/sim/BootSim.h"

#include <chrono>
#include <deque>
#include <thread>

namespace varnos::bench {

class TPacedSimLink : public ICOM {
public:
    using TClock = std::chrono::steady_clock;

    TPacedSimLink(bootsim::Device& Device, int32_t Baud)
        : FDevice(Device), FByteTime(std::chrono::nanoseconds(10'000'000'000LL / Baud)) {
        CRCSetModel(FWriteCRC, CRCModelARC);
        CRCSetModel(FReadCRC, CRCModelARC);
    }

    uint64_t BytesToDevice() const { return FToDevice; }
    uint64_t BytesToHost() const { return FToHost; }
    void ResetCounts() { FToDevice = FToHost = 0; }

    void Flush() override {}
    void Purge() override { FRx.clear(); }
    void SetTimeout(int32_t Value, const std::string&) override { FTimeout = Value; }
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
        std::vector<uint8_t> bytes(Buffer, Buffer + Size);
        if ((Flags & cfAppendCRC) != 0) {
            const auto crc = static_cast<uint16_t>(CRCFinish(FWriteCRC));
            bytes.push_back(static_cast<uint8_t>(crc));
            bytes.push_back(static_cast<uint8_t>(crc >> 8));
        }
        Send(bytes, Descr);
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
        Send({static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}, Descr);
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
    struct TArrival {
        uint8_t Byte;
        TClock::time_point Arrival;
    };

    void Send(const std::vector<uint8_t>& Bytes, const std::string& Descr) {
        const bool oneWire = FDevice.config().oneWire;
        TClock::time_point& hostLine = FHostLineFree;
        TClock::time_point& deviceLine = oneWire ? FHostLineFree : FDeviceLineFree;
        TClock::time_point t = TClock::now();
        for (const uint8_t byte : Bytes) {
            t = std::max(t, hostLine) + FByteTime; // the byte has reached the device
            hostLine = t;
            ++FToDevice;
            const std::vector<uint8_t> out = FDevice.receive(&byte, 1);
            size_t from = 0;
            if (oneWire) {
                from = 1; // the wire's own echo of the byte, already on the line
                if (!FEcho) {
                    FRx.push_back({byte, t});
                }
            } else if (FEcho) {
                throw ECOMEchoError(Descr + "ICOM: echo error.");
            }
            for (size_t i = from; i < out.size(); ++i) {
                deviceLine = std::max(deviceLine, t) + FByteTime;
                FRx.push_back({out[i], deviceLine});
                ++FToHost;
            }
        }
        if (FEcho) {
            std::this_thread::sleep_until(t); // the last echo
        }
    }

    bootsim::Device& FDevice;
    std::chrono::nanoseconds FByteTime;
    std::deque<TArrival> FRx;
    TClock::time_point FHostLineFree{};
    TClock::time_point FDeviceLineFree{};
    bool FEcho = false;
    int32_t FTimeout = 0;
    uint64_t FToDevice = 0;
    uint64_t FToHost = 0;
    TCRCState FWriteCRC;
    TCRCState FReadCRC;
};

} // namespace varnos::bench
