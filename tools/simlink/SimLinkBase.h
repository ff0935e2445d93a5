// The framing every stand-in for the serial link shares: numbers go out and come in most
// significant byte first, and one CRC-16/ARC runs per direction, its two bytes low byte first.
// A derived link supplies only the raw transfer: how the bytes of one write call reach the far
// end, and how a read gets its bytes (or fails). As on the real link, a write counts towards the
// checksum only once it went through.
#pragma once

#include "engine/CRC.h"
#include "engine/VarnosIntf.h"

#include <cstdint>
#include <string>

namespace varnos {

class TSimLinkBase : public ICOM {
public:
    TSimLinkBase() {
        CRCSetModel(FWriteCRC, CRCModelARC);
        CRCSetModel(FReadCRC, CRCModelARC);
    }

    void SetEchoMode(bool Value) override { FEcho = Value; }
    bool GetEchoMode() override { return FEcho; }

    void WriteData(const uint8_t* Buffer, int32_t Size, TCOMFlags Flags,
                   const std::string& Descr) override {
        if ((Flags & cfResetCRC) != 0) {
            CRCFinish(FWriteCRC);
        }
        TCRCState crc = FWriteCRC;
        CRCUpdate(crc, Buffer, Size);
        if ((Flags & cfAppendCRC) == 0) {
            Transmit(Buffer, Size, Descr);
        } else {
            // Data and checksum go out as one call: the far end sees the whole frame at once.
            TByteArray frame(Buffer, Buffer + Size);
            const auto value = static_cast<uint16_t>(CRCFinish(crc));
            frame.push_back(static_cast<uint8_t>(value));
            frame.push_back(static_cast<uint8_t>(value >> 8));
            Transmit(frame.data(), static_cast<int32_t>(frame.size()), Descr);
        }
        FWriteCRC = crc;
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
        const uint8_t b[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
        Transmit(b, 2, Descr);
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
        Receive(Buffer, Size, Descr);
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
        uint8_t b[2] = {};
        ReadData(b, 2, Flags, Descr);
        return static_cast<uint16_t>(b[0] << 8 | b[1]);
    }
    int32_t ReadLong(TCOMFlags Flags, const std::string& Descr) override {
        uint8_t b[4] = {};
        ReadData(b, 4, Flags, Descr);
        return static_cast<int32_t>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 |
                                    uint32_t{b[2]} << 8 | b[3]);
    }
    bool ReadCRC(const std::string& Descr) override {
        ReadWord(cfNone, Descr);
        return CRCFinish(FReadCRC) == 0;
    }

protected:
    // Hands the bytes of one write call to the far end; raises the link's exception (with Descr
    // in front) when they cannot go.
    virtual void Transmit(const uint8_t* Bytes, int32_t Size, const std::string& Descr) = 0;
    // Fills Buffer with the next Size bytes from the far end, or raises ECOMReadError.
    virtual void Receive(uint8_t* Buffer, int32_t Size, const std::string& Descr) = 0;

private:
    bool FEcho = false;
    TCRCState FWriteCRC;
    TCRCState FReadCRC;
};

} // namespace varnos
