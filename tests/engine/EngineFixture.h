// Fakes for the engine's tests: a recording application and an in-memory link whose answers a
// test scripts per write (or wires to a simulated device).
#pragma once

#include "engine/DeviceTable.h"
#include "engine/VarnosIntf.h"
#include "engine/Varnostelica.h"
#include "tools/sim/BootSim.h"
#include "tools/simlink/SimLinkBase.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace varnos::test {

// CRC-16/ARC, bit by bit: an oracle independent of the engine's table-driven one.
inline uint16_t Crc16Arc(const uint8_t* Data, size_t Size, uint16_t Crc = 0) {
    for (size_t I = 0; I < Size; ++I) {
        Crc ^= Data[I];
        for (int Bit = 0; Bit < 8; ++Bit) {
            Crc = (Crc & 1) ? static_cast<uint16_t>((Crc >> 1) ^ 0xA001) : (Crc >> 1);
        }
    }
    return Crc;
}

// Bytes followed by their CRC-16/ARC, low byte first: a frame as it goes on the wire.
inline TByteArray WithCrc(TByteArray Bytes) {
    const uint16_t Crc = Crc16Arc(Bytes.data(), Bytes.size());
    Bytes.push_back(static_cast<uint8_t>(Crc & 0xFF));
    Bytes.push_back(static_cast<uint8_t>(Crc >> 8));
    return Bytes;
}

inline TByteArray Concat(TByteArray A, const TByteArray& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

class TRecordingApp : public IApplication {
public:
    struct TLine {
        std::string Msg;
        int32_t Code;
        bool operator==(const TLine&) const = default;
    };

    std::vector<TLine> Lines;
    int ChangedCount = 0;
    std::vector<TConnectionState> ChangedStates; // filled when StateOf is set
    std::function<TConnectionState()> StateOf;
    std::function<void()> OnProcessMessages;
    // Runs first at every ProcessMessages, beside a test's own OnProcessMessages: the place of
    // a watchdog that ends a connection attempt which would otherwise never end.
    std::function<void()> Watchdog;
    std::function<ICOMPtr()> Open;
    TTimeouts Timeouts{50, 0, 0, 0, 0, 0, 0};
    std::string BootSign = "BOOT";
    std::string Password;
    std::string FlashFile;
    std::string EepromFile;
    std::string CompiledFile;

    void ProcessMessages() override {
        if (Watchdog) {
            Watchdog();
        }
        if (OnProcessMessages) {
            OnProcessMessages();
        }
    }
    void Changed() override {
        ++ChangedCount;
        if (StateOf) {
            ChangedStates.push_back(StateOf());
        }
    }
    std::function<void(const std::string&)> OnOutput;
    void Output(const std::string& Msg, int32_t Code) override {
        Lines.push_back({Msg, Code});
        if (OnOutput) {
            OnOutput(Msg);
        }
    }
    std::string GetFlashFile() override { return FlashFile; }
    std::string GetEepromFile() override { return EepromFile; }
    std::string GetCompiledFile() override { return CompiledFile; }
    std::string GetPassword() override { return Password; }
    std::string GetBootSign() override { return BootSign; }
    TTimeouts GetTimeouts() override { return Timeouts; }
    ICOMPtr OpenCommunication() override { return Open ? Open() : nullptr; }

    std::vector<std::string> Messages() const {
        std::vector<std::string> Result;
        for (const TLine& L : Lines) {
            Result.push_back(L.Msg);
        }
        return Result;
    }
};

// An in-memory link. Every write call (with its appended CRC) is handed to Peer, which may
// queue answer bytes; reads take queued bytes or fail like the real link after its timeout.
class TFakeCOM : public TSimLinkBase {
public:
    enum class TKind { Purge, Flush, Timeout, Echo, DTR, RTS, Write, Read, ResetCRC };
    struct TEvent {
        TKind Kind;
        TByteArray Bytes; // Write: the bytes of the call with their CRC; Read: the bytes read
        std::string Descr;
        int32_t Value = 0; // Timeout: ms; Echo, DTR, RTS: the level
    };

    explicit TFakeCOM(IApplication& App) : FApp(App) {}

    std::vector<TEvent> Events;
    std::deque<uint8_t> Rx;
    // Called after each write call with its bytes; a one-wire echo is already queued, or taken
    // off in echo mode.
    std::function<void(const TByteArray&)> Peer;
    // A one-wire line: every byte written comes back, taken off by the link in echo mode. False:
    // a two-wire line, the echo of a write never comes back.
    bool EchoLine = true;
    int32_t Timeout = 0;
    // A wake-up loop that never ends would hang the test: past this many wake-up texts the
    // test fails and the write with it, which ends the loop at once.
    int WakeUpLimit = 1000;
    int WakeUps = 0;

    void Answer(std::initializer_list<uint8_t> Bytes) { Rx.insert(Rx.end(), Bytes); }
    void Answer(const TByteArray& Bytes) { Rx.insert(Rx.end(), Bytes.begin(), Bytes.end()); }

    // Every byte written, in order.
    TByteArray Written() const {
        TByteArray Result;
        for (const TEvent& E : Events) {
            if (E.Kind == TKind::Write) {
                Result.insert(Result.end(), E.Bytes.begin(), E.Bytes.end());
            }
        }
        return Result;
    }
    std::vector<TEvent> Of(TKind Kind) const {
        std::vector<TEvent> Result;
        for (const TEvent& E : Events) {
            if (E.Kind == Kind) {
                Result.push_back(E);
            }
        }
        return Result;
    }
    std::vector<TByteArray> Writes() const {
        std::vector<TByteArray> Result;
        for (const TEvent& E : Of(TKind::Write)) {
            Result.push_back(E.Bytes);
        }
        return Result;
    }

    void Flush() override { Events.push_back({TKind::Flush, {}, "", 0}); }
    std::function<void()> OnPurge;
    void Purge() override {
        Events.push_back({TKind::Purge, {}, "", 0});
        Rx.clear();
        if (OnPurge) {
            OnPurge();
        }
    }
    void SetTimeout(int32_t Value, const std::string& Descr) override {
        Timeout = Value;
        Events.push_back({TKind::Timeout, {}, Descr, Value});
    }
    void SetParams(int32_t, uint8_t, uint8_t, uint8_t, const std::string&) override {}
    void SetEchoMode(bool Value) override {
        TSimLinkBase::SetEchoMode(Value);
        Events.push_back({TKind::Echo, {}, "", Value});
    }
    void SetDTR(bool Value) override { Events.push_back({TKind::DTR, {}, "", Value}); }
    void SetRTS(bool Value) override { Events.push_back({TKind::RTS, {}, "", Value}); }

    uint16_t ResetCRC() override {
        Events.push_back({TKind::ResetCRC, {}, "", 0});
        return TSimLinkBase::ResetCRC();
    }

protected:
    void Transmit(const uint8_t* Bytes, int32_t Size, const std::string& Descr) override {
        if (GetEchoMode() && !EchoLine) {
            throw ECOMEchoError(Descr + "ICOM: echo error.");
        }
        const TByteArray Written(Bytes, Bytes + Size);
        if (Written.size() >= 5 && std::equal(Written.begin(), Written.begin() + 5,
                                              TByteArray{0, 0, 0, 0, 0x0D}.begin())) {
            if (++WakeUps > WakeUpLimit) {
                ADD_FAILURE() << "the wake-up loop went on past " << WakeUpLimit << " attempts";
                throw ECOMWriteError(Descr + "ICOM: write error.");
            }
        }
        Events.push_back({TKind::Write, Written, Descr, 0});
        if (EchoLine && !GetEchoMode()) {
            Answer(Written);
        }
        if (Peer) {
            Peer(Written);
        }
    }
    void Receive(uint8_t* Buffer, int32_t Size, const std::string& Descr) override {
        if (Rx.size() < static_cast<size_t>(Size)) {
            // The real link waits here and lets the application handle its messages.
            FApp.ProcessMessages();
        }
        if (Rx.size() < static_cast<size_t>(Size)) {
            Rx.clear();
            Events.push_back({TKind::Read, {}, Descr, 0});
            throw ECOMReadError(Descr + "ICOM: read error.");
        }
        TByteArray Bytes(Rx.begin(), Rx.begin() + Size);
        Rx.erase(Rx.begin(), Rx.begin() + Size);
        std::copy(Bytes.begin(), Bytes.end(), Buffer);
        Events.push_back({TKind::Read, Bytes, Descr, 0});
    }

private:
    IApplication& FApp;
};

// Puts a simulated device on the in-memory link: what the host writes goes to the device, what
// the device sends comes back. The one-wire echo is the fake line's own, so the device's is
// taken off.
inline void WireToDevice(TFakeCOM& COM, bootsim::Device& Device) {
    COM.EchoLine = Device.config().oneWire;
    COM.Peer = [&COM, &Device](const TByteArray& Bytes) {
        TByteArray Out = Device.receive(Bytes);
        if (Device.config().oneWire) {
            Out.erase(Out.begin(), Out.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(Out.size(), Bytes.size())));
        }
        COM.Answer(Out);
    };
    // The port's purge comes with a quiet line: the device drops a half-received frame.
    COM.OnPurge = [&Device] { Device.lineIdle(); };
}

// The table the engine tests identify against.
inline TDeviceTable TestDeviceTable() {
    return TDeviceTable(
        {DeviceTableHeader,
         "9108=1E9108, TINYPART     ,   2048,  128,  256,  96,  32,  0,  0,  0,  0",
         "9307=1E9307, PARTNAME     ,   8192,  512, 1024,  96,  64,  4,  8, 16, 32",
         "9587=1E9587, BIGPART      ,  32768, 1024, 2560, 256, 128,  4,  8, 16, 32",
         "9587=1E9587, BIGALIAS     ,  32768, 1024, 2560, 256, 128,  4,  8, 16, 32"});
}

// The identification answer of PARTNAME: version 2, boot pages 4, success byte $30.
inline TByteArray PartIdent(uint8_t Caps = 0x30) {
    return {0x93, 0x07, 0x02, 0x04, Caps};
}

// An engine over the in-memory link. Connected() makes a connection to a device that answers
// the wake-up with Ident and Info (Info's last character is the terminator).
class EngineFixture : public ::testing::Test {
protected:
    TRecordingApp App;
    std::shared_ptr<TFakeCOM> COM = std::make_shared<TFakeCOM>(App);
    std::shared_ptr<TVarnostelica> Engine;
    std::vector<int32_t> Sleeps;

    void SetUp() override {
        Engine = std::make_shared<TVarnostelica>(App, TestDeviceTable());
        Engine->SetSleepFunction([this](int32_t Ms) { Sleeps.push_back(Ms); });
        App.Open = [this] { return COM; };
        App.StateOf = [this] { return Engine->GetState(); };
    }

    // Answers the first wake-up text with the identification and info text.
    void AnswerWakeUp(const TByteArray& Ident, const std::string& Info = "") {
        COM->Peer = [this, Ident, Info](const TByteArray&) {
            COM->Answer(Ident);
            COM->Answer(TByteArray(Info.begin(), Info.end()));
            COM->Peer = nullptr;
        };
    }

    void ConnectTo(const TByteArray& Ident = PartIdent(), bool Working = false) {
        AnswerWakeUp(Ident, "Info!");
        ASSERT_TRUE(Engine->Connect(Working));
        COM->Events.clear();
        App.Lines.clear();
        App.ChangedCount = 0;
        App.ChangedStates.clear();
    }

    // The device answers every write call with the next of these bytes (none: silence).
    void AnswerEachWrite(std::vector<TByteArray> Answers) {
        auto Queue = std::make_shared<std::deque<TByteArray>>(Answers.begin(), Answers.end());
        COM->Peer = [this, Queue](const TByteArray&) {
            if (!Queue->empty()) {
                COM->Answer(Queue->front());
                Queue->pop_front();
            }
        };
    }
};

} // namespace varnos::test
