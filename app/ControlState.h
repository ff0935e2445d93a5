// The rules that derive every control's enabled state, the connect button's caption and font and
// the window caption from the engine state, the device's support word, the two file states, the
// hex views' contents and the count of running command-line jobs. The widgets apply the result.
#pragma once

#include "engine/VarnosIntf.h"

#include <cstdint>
#include <optional>
#include <string>

namespace varnos {

struct TControlInputs {
    bool HasEngine = false;
    TConnectionState State = tsDisconnected;
    int32_t Support = 0;    // IDevice::GetSupport
    int32_t EepromSize = 0; // IDevice::GetEepromSize
    bool FlashExists = false;
    bool EepromExists = false;
    bool EepromViewHasData = false;
    bool RamViewHasData = false;
    int32_t Busy = 0; // running command-line jobs
};

struct TControlStates {
    bool Idle = false;
    bool Program = false;
    bool Verify = false;
    bool ReadEeprom = false;
    bool ReadRam = false;
    bool SaveEeprom = false;
    bool LoadEeprom = false;
    bool WriteEeprom = false;
    bool WriteRam = false;
    bool Compile = false;
    bool EraseFlash = false;
    bool EraseEeprom = false;
    bool Pages = false;        // protocol, device information, EEPROM, SRAM and programming pages
    bool VerifyOption = false; // the "Verify device after programming" box; unchecked when false
    bool Connect = false;
    bool ConnectBold = false;
    // Without an engine the captions keep what they show.
    std::optional<std::string> ConnectCaption;
    std::optional<std::string> WindowCaption;

    bool operator==(const TControlStates&) const = default;
};

inline constexpr const char* kInitialConnectCaption = "&Connect to the device";
inline constexpr const char* kWindowTitle = "Varnostelica";
// The application's own title: message boxes carry it.
inline constexpr const char* kApplicationTitle = "Varnostelica 2.0";

TControlStates EvaluateControls(const TControlInputs& In);

} // namespace varnos
