// Engines wired to a simulated device, and the files of a programming job, for the tests of
// the complete operations. TSimRig runs the device in-process behind the scripted link (two-wire,
// no waiting); the pty tests use the real link instead.
#pragma once

#include "EngineFixture.h"
#include "TempFolder.h"
#include "engine/HexFile.h"
#include "engine/Varnostelica.h"
#include "tools/sim/BootSim.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace varnos::test {

inline std::string HexPassword(const bootsim::CipherKey& Key) {
    std::string text;
    char hex[3];
    for (const uint8_t b : Key) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
    }
    return text;
}

inline bootsim::DeviceConfig Enciphering(bootsim::DeviceConfig Config) {
    Config.successByte =
        0x30 | bootsim::kCapsDecrypt | bootsim::kCapsFlashEncrypted | bootsim::kCapsEepromEncrypted;
    return Config;
}

// The memory a device should hold after the segments were written over erased cells.
inline TByteArray ImageOf(const TPrgData& Data, size_t Size) {
    TByteArray image(Size, 0xFF);
    for (const TPrgSegment& s : Data) {
        std::copy(s.Data.begin(), s.Data.end(), image.begin() + s.Address);
    }
    return image;
}

inline TByteArray Pattern(size_t Size, uint8_t Seed) {
    TByteArray out(Size);
    for (size_t i = 0; i < Size; ++i) {
        out[i] = static_cast<uint8_t>(Seed + i * 7 + (i >> 8));
        if (out[i] == 0xFF) {
            out[i] = 0x5A;
        }
    }
    return out;
}

// A FLASH image that starts with a relative jump (as every application does), one segment
// at 0 and one higher up, both whole pages.
inline TPrgData FlashJob(int32_t PageSize) {
    TByteArray first = Pattern(static_cast<size_t>(PageSize) * 3, 0x11);
    first[0] = 0x2F; // rjmp .+94
    first[1] = 0xC0;
    return {{0, first}, {PageSize * 8, Pattern(static_cast<size_t>(PageSize), 0x77)}};
}

inline TPrgData EepromJob() {
    return {{0, Pattern(20, 0x30)}, {100, Pattern(11, 0x90)}};
}

// The recording application with the dialogs a test can answer.
class TOpsApp : public TRecordingApp {
public:
    int PasswordRequests = 0;
    std::function<std::string()> CompiledFileDialog; // may raise EAbort like a cancelled dialog

    std::string GetPassword() override {
        ++PasswordRequests;
        return Password;
    }
    std::string GetCompiledFile() override {
        return CompiledFileDialog ? CompiledFileDialog() : CompiledFile;
    }
};

// The engine on the in-process device: every write of the link is handed to the device at
// once and its answer queued; a read of bytes the device did not send fails at once.
class TSimRig {
public:
    bootsim::Device Device;
    TOpsApp App;
    std::shared_ptr<TFakeCOM> COM = std::make_shared<TFakeCOM>(App);
    std::shared_ptr<TVarnostelica> Engine;

    explicit TSimRig(bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8())
        : Device(Prepared(Config)) {
        Engine = std::make_shared<TVarnostelica>(
            App, TDeviceTable({DeviceTableHeader, Device.config().tableLine()}));
        Engine->SetSleepFunction([](int32_t) {});
        App.Open = [this] { return COM; };
        App.Password = HexPassword(Device.config().key);
        COM->Peer = [this](const TByteArray& Bytes) { COM->Answer(Device.receive(Bytes)); };
    }

    // Commands the device received, by code, in order.
    std::vector<uint8_t> Commands() const {
        std::vector<uint8_t> codes;
        for (const bootsim::LogEntry& e : Device.log()) {
            if (e.kind == bootsim::LogEntry::Kind::Command) {
                codes.push_back(e.command);
            }
        }
        return codes;
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& l : App.Lines) {
            if (l.Code == ocError) {
                out.push_back(l.Msg);
            }
        }
        return out;
    }
    TByteArray AppFlash() const {
        return {Device.flash().begin(), Device.flash().begin() + Device.config().appFlashSize()};
    }

private:
    static bootsim::DeviceConfig Prepared(bootsim::DeviceConfig Config) {
        Config.oneWire = false; // the scripted link takes no echo off the line
        return Config;
    }
};

} // namespace varnos::test
