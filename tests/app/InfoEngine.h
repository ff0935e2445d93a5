// The fake engine with a scripted device: what the device information page and the part
// description loader read.
#pragma once

#include "FakeEngine.h"

#include <string>

namespace varnos::test {

// Each override returns the public field of the same name unchanged, so a test changes a field
// (for example in ConfigureEngine) before the window reads the device; AppFlashSize defaults to
// 256 bytes below FlashSize, and the two are independent fields a test can set apart.
class TInfoEngine : public TFakeEngine {
public:
    using TFakeEngine::TFakeEngine;

    std::string Name = "ATmega8";
    std::string InfoText = "OK";
    std::string XMLFileName;
    int32_t Signature = 0x1E9307;
    int32_t FlashSize = 8192;
    int32_t AppFlashSize = 7936;
    int32_t RamSize = 1024;
    int32_t RamStart = 0x60;
    int32_t PageSize = 64;
    int32_t Version = 2;
    bool UseBootSection = true;

    int32_t GetSignature() override { return Signature; }
    std::string GetName() override { return Name; }
    std::string GetInfo() override { return InfoText; }
    int32_t GetFlashSize() override { return FlashSize; }
    int32_t GetAppFlashSize() override { return AppFlashSize; }
    int32_t GetRamSize() override { return RamSize; }
    int32_t GetRamStart() override { return RamStart; }
    int32_t GetPageSize() override { return PageSize; }
    int32_t GetVersion() override { return Version; }
    bool GetUseBootSection() override { return UseBootSection; }
    std::string GetXMLFileName() override { return XMLFileName; }
};

} // namespace varnos::test
