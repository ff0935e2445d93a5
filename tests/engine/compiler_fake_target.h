// A device and command set without a link: the device data are plain fields, and every
// command is written to a log as text, so streams and plays can be compared line by line.
#pragma once

#include "engine/VarnosIntf.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace varnos::testing {

// Serves as both device and command set, so one object fills both parameters of the compiler and
// the player. The defaults match TExpectedStream's header defaults: signature 0x1E9307, (0x2000 -
// 0x1E00) / 64 = 8 boot pages, and version 2.
class TFakeTarget : public IDevice, public ICommandSet {
public:
    int32_t Signature = 0x1E9307;
    std::string Name = "PARTNAME";
    int32_t FlashSize = 0x2000;
    int32_t AppFlashSize = 0x1E00;
    int32_t EepromSize = 512;
    int32_t RamSize = 1024;
    int32_t PageSize = 64;
    int32_t BufferSize = 960;
    int32_t Version = 2;
    bool UseBootSection = true;
    // 0x30 accepts only plain data; tests set 0x33, 0x35 or 0x37 to demand enciphered FLASH,
    // EEPROM, or both.
    uint8_t Caps = 0x30;
    // A bit mask; a test clears spVerifyFlash in it to stand for a refused verify command.
    int32_t Support = 0xF00;

    // One text line per command in the order sent, with numbers in decimal: SetAddr 0x123456 is
    // logged as "SetAddr 1193046".
    std::vector<std::string> Log;
    // The optional commands answer false without a transfer, as after an earlier refusal.
    bool VerifyRefused = false;
    bool WriteEepromRefused = false;
    // Called by VerifyFlash before it logs; may raise, as a device's answer would.
    std::function<void()> OnVerify;

    int32_t GetSignature() override { return Signature; }
    std::string GetName() override { return Name; }
    std::string GetInfo() override { return {}; }
    int32_t GetFlashSize() override { return FlashSize; }
    int32_t GetAppFlashSize() override { return AppFlashSize; }
    int32_t GetEepromSize() override { return EepromSize; }
    int32_t GetRamSize() override { return RamSize; }
    int32_t GetRamStart() override { return 0x60; }
    int32_t GetPageSize() override { return PageSize; }
    int32_t GetBufferSize() override { return BufferSize; }
    int32_t GetVersion() override { return Version; }
    bool GetUseBootSection() override { return UseBootSection; }
    uint8_t GetCaps() override { return Caps; }
    int32_t GetSupport() override { return Support; }
    std::string GetXMLFileName() override { return {}; }

    bool SetAddr(int32_t Address) override { return Add("SetAddr", Address); }
    bool SetBuffer(const uint8_t* Buffer, int32_t Size, uint8_t Mode) override {
        std::string line = "SetBuffer " + std::to_string(Mode) + " " + std::to_string(Size);
        // Bytes are printed only for buffers of at most 16, so large chunks compare by mode and
        // size alone.
        if (Size <= 16) {
            line += ":";
            for (int32_t i = 0; i < Size; ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", Buffer[i]);
                line += hex;
            }
        }
        Log.push_back(line);
        return true;
    }
    bool Run(uint8_t Param) override { return Add("Run", Param); }
    bool EraseFlash(uint8_t Pages) override { return Add("EraseFlash", Pages); }
    bool VerifyFlash(uint8_t Count) override {
        if (VerifyRefused) {
            return false;
        }
        if (OnVerify) {
            OnVerify();
        }
        return Add("VerifyFlash", Count);
    }
    bool WriteFlash(uint8_t Count) override { return Add("WriteFlash", Count); }
    bool WriteEeprom(int32_t Size, uint8_t Count) override {
        // A size of 0 or less is refused as well, so a WriteEeprom before any SetBuffer shows as a
        // refusal instead of a size.
        if (WriteEepromRefused || Size <= 0) {
            Log.push_back("WriteEeprom refused");
            return false;
        }
        return Add("WriteEeprom " + std::to_string(Size), Count);
    }
    // Both read commands log a fixed 0; the player tests expect no such entries from compiled
    // streams.
    bool ReadEeprom(uint8_t*, int32_t, int32_t) override { return Add("ReadEeprom", 0); }
    bool ReadRam(uint8_t*, int32_t, int32_t) override { return Add("ReadRam", 0); }

private:
    // Every logged command answers true, so a play fails only where a test sets a refusal or
    // OnVerify throws.
    bool Add(const std::string& Name_, int32_t Value) {
        Log.push_back(Name_ + " " + std::to_string(Value));
        return true;
    }
};

} // namespace varnos::testing
