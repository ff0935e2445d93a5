/*
 * Turns one snapshot of engine state, device support bits, file and view contents and the busy
 * count into enabled flags and captions, with no widget access. TextsOf picks the connect-button
 * and window caption pair for a state, and EvaluateControls combines it with the flag rules.
 */
#include "app/ControlState.h"

namespace varnos {

namespace {

struct TStateTexts {
    const char* ConnectCaption;
    const char* WindowCaption;
};

TStateTexts TextsOf(TConnectionState State) {
    switch (State) {
    case tsConnecting:
        return {"Abort &connecting...",
                "Varnostelica [connecting..., please press RESET on the Device]"};
    case tsConnected:
        return {"Dis&connect device", "Varnostelica [connected]"};
    case tsWorking:
        return {"working...", "Varnostelica [working...]"};
    case tsAborting:
        return {"aborting...", "Varnostelica"};
    // Disconnected and any state not listed get the plain captions.
    default:
        return {"&Connect to device", "Varnostelica"};
    }
}

} // namespace

TControlStates EvaluateControls(const TControlInputs& In) {
    const bool Engine = In.HasEngine;
    const auto Has = [&](int32_t Bit) { return (In.Support & Bit) != 0; };

    TControlStates Out;
    // A running command-line job keeps the window non-idle even while the engine is connected.
    Out.Idle = Engine && (In.State == tsDisconnected || In.State == tsConnected) && In.Busy == 0;
    Out.Program = (Engine && In.FlashExists) || In.EepromExists;
    Out.Verify = Engine && Has(spVerifyFlash) && (In.FlashExists || In.EepromExists);
    Out.ReadEeprom = Engine && Has(spReadEeprom);
    Out.ReadRam = Engine && Has(spReadRam);
    Out.SaveEeprom = Engine && Has(spWriteEeprom) && In.EepromViewHasData;
    Out.LoadEeprom = Engine && In.EepromSize > 0;
    Out.WriteEeprom = Engine && Has(spWriteEeprom) && In.EepromViewHasData;
    Out.WriteRam = Engine && Has(spReadRam) && In.RamViewHasData;
    Out.Compile = Out.Program;
    Out.EraseFlash = Engine;
    Out.EraseEeprom = Engine && Has(spWriteEeprom);
    Out.Pages = Out.Idle;
    Out.VerifyOption = Engine && Has(spVerifyFlash);
    // Relies on the enumerators' order: only states declared before tsWorking enable the button.
    Out.Connect = Engine && In.State < tsWorking;
    Out.ConnectBold = In.State == tsConnecting || In.State == tsConnected;
    // Without an engine both captions stay unset, so the widgets keep their current text.
    if (Engine) {
        const TStateTexts Texts = TextsOf(In.State);
        Out.ConnectCaption = Texts.ConnectCaption;
        Out.WindowCaption = Texts.WindowCaption;
    }
    return Out;
}

} // namespace varnos
