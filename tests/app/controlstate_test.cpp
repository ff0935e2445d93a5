/*
 * Checks EvaluateControls, which turns a TControlInputs record into a TControlStates. The inputs
 * are: whether an engine exists, the connection state, the support bits, which files exist, the
 * EEPROM size, which views hold data and the busy count. The result holds the enabled flags, an
 * idle flag, two optional captions and a bold flag. Each row's fourteen enabled flags are compared
 * as one string of '1' and '0' that EnabledText builds in a fixed order, so a failing row shows
 * which position differs. Engine and With build each row's inputs from defaults plus the few
 * fields that row changes.
 */
#include "app/ControlState.h"

#include <gtest/gtest.h>
#include <string>

namespace varnos {
namespace {

// The four optional-command bits together; the bit test clears one at a time from this word, so
// any control that turns off can only be following the cleared bit.
constexpr int32_t kAllSupport = spReadEeprom | spWriteEeprom | spReadRam | spVerifyFlash;

// Name is passed to SCOPED_TRACE, so a failing row reports which case it was.
struct TEnabledCase {
    const char* Name;
    TControlInputs In;
    // Expected enabled states in the order: Program Verify ReadEeprom ReadRam SaveEeprom
    // LoadEeprom WriteEeprom WriteRam Compile EraseFlash EraseEeprom Pages VerifyOption Connect.
    const char* Enabled;
};

// The order of the braced list must match the order given in TEnabledCase; otherwise every
// expected string in both tables lines up with the wrong controls.
std::string EnabledText(const TControlStates& S) {
    std::string T;
    for (bool B :
         {S.Program, S.Verify, S.ReadEeprom, S.ReadRam, S.SaveEeprom, S.LoadEeprom, S.WriteEeprom,
          S.WriteRam, S.Compile, S.EraseFlash, S.EraseEeprom, S.Pages, S.VerifyOption, S.Connect})
        T += B ? '1' : '0';
    return T;
}

// Fields not set here keep TControlInputs' defaults, so no file exists and no view holds data. The
// rows read a Support of 0xF00 as claiming every optional command.
TControlInputs Engine(TConnectionState State, int32_t Support = 0xF00) {
    TControlInputs In;
    In.HasEngine = true;
    In.State = State;
    In.Support = Support;
    return In;
}

// The row's inputs are taken by value, and a captureless lambda, which converts to the function
// pointer parameter, changes that copy. The row can then stay a single expression inside the
// array's aggregate initializer.
TControlInputs With(TControlInputs In, void (*Change)(TControlInputs&)) {
    Change(In);
    return In;
}

// Take "verify refused by the device" against "FLASH file exists": 11110000111111 becomes
// 10110000111101. The 0s at positions two and thirteen, Verify and VerifyOption, come from the
// missing spVerifyFlash. Position five, SaveEeprom, was already 0 in both rows.
const TEnabledCase kEnabledCases[] = {
    // The window that came up without an engine: nothing can be done, not even connect.
    {"no engine", TControlInputs{}, "00000000000000"},
    {"no engine, EEPROM file exists",
     With(TControlInputs{}, [](TControlInputs& I) { I.EepromExists = true; }), "10000000100000"},
    // At start no file is set; the support word claims every optional command.
    {"start, no files", Engine(tsDisconnected), "00110000011111"},
    {"FLASH file exists",
     With(Engine(tsDisconnected), [](TControlInputs& I) { I.FlashExists = true; }),
     "11110000111111"},
    {"only EEPROM file exists",
     With(Engine(tsDisconnected), [](TControlInputs& I) { I.EepromExists = true; }),
     "11110000111111"},
    {"verify refused by the device",
     With(Engine(tsConnected, kAllSupport & ~spVerifyFlash),
          [](TControlInputs& I) { I.FlashExists = true; }),
     "10110000111101"},
    {"no optional command",
     With(Engine(tsConnected, 0), [](TControlInputs& I) { I.FlashExists = true; }),
     "10000000110101"},
    {"device with EEPROM and both views filled",
     With(Engine(tsConnected),
          [](TControlInputs& I) {
              I.EepromSize = 512;
              I.EepromViewHasData = true;
              I.RamViewHasData = true;
          }),
     "00111111011111"},
    {"views filled but reading and writing refused",
     With(Engine(tsConnected, spVerifyFlash),
          [](TControlInputs& I) {
              I.EepromSize = 512;
              I.EepromViewHasData = true;
              I.RamViewHasData = true;
          }),
     "00000100010111"},
    {"EEPROM view filled, device without EEPROM",
     With(Engine(tsConnected), [](TControlInputs& I) { I.EepromViewHasData = true; }),
     "00111010011111"},
    {"SRAM view filled only",
     With(Engine(tsConnected),
          [](TControlInputs& I) {
              // With EepromSize set and only the SRAM view filled, LoadEeprom is 1 while
              // SaveEeprom and WriteEeprom are 0. In the row above, where only the EEPROM view is
              // filled and no size is set, it is the other way round. So LoadEeprom follows the
              // size, and the other two follow the EEPROM view.
              I.EepromSize = 512;
              I.RamViewHasData = true;
          }),
     "00110101011111"},
    {"SRAM view filled, reading SRAM refused",
     With(Engine(tsConnected, spReadEeprom | spWriteEeprom),
          [](TControlInputs& I) { I.RamViewHasData = true; }),
     "00100000011101"},
    {"no engine, views filled and EEPROM size known",
     With(TControlInputs{},
          [](TControlInputs& I) {
              I.EepromSize = 512;
              I.EepromViewHasData = true;
              I.RamViewHasData = true;
              I.Support = 0xF00;
          }),
     "00000000000000"},
    {"connecting", Engine(tsConnecting), "00110000011011"},
    {"working", Engine(tsWorking), "00110000011010"},
    {"aborting", Engine(tsAborting), "00110000011010"},
    {"command-line job while connected",
     With(Engine(tsConnected), [](TControlInputs& I) { I.Busy = 1; }), "00110000011011"},
    {"command-line job while disconnected",
     With(Engine(tsDisconnected), [](TControlInputs& I) { I.Busy = 2; }), "00110000011011"},
};

TEST(UpdateControls, EnabledSetFollowsEngineSupportFilesViewsAndBusy) {
    for (const TEnabledCase& Case : kEnabledCases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(EnabledText(EvaluateControls(Case.In)), Case.Enabled);
    }
}

// One support bit cleared alone, on a connected device with both files, an EEPROM and both views
// filled, so that every control a bit gates shows whether it follows that bit and only that one.
TEST(UpdateControls, EachSupportBitGatesItsOwnControls) {
    // Every input that can enable a control is set, so the all-bits row is all 1s, and each 0 in
    // another row can only come from its single cleared bit.
    const auto Connected = [](int32_t Support) {
        TControlInputs In = Engine(tsConnected, Support);
        In.FlashExists = In.EepromExists = true;
        In.EepromSize = 512;
        In.EepromViewHasData = In.RamViewHasData = true;
        return In;
    };
    struct TBitCase {
        const char* Name;
        int32_t Cleared;
        const char* Enabled; // in the order of TEnabledCase
    };
    const TBitCase Cases[] = {
        {"every bit set", 0, "11111111111111"},
        {"spVerifyFlash", spVerifyFlash, "10111111111101"},
        {"spReadEeprom", spReadEeprom, "11011111111111"},
        {"spWriteEeprom", spWriteEeprom, "11110101110111"},
        {"spReadRam", spReadRam, "11101110111111"},
    };
    for (const TBitCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Clearing spWriteEeprom gives 11110101110111: SaveEeprom, WriteEeprom and EraseEeprom
        // (positions five, seven and eleven) turn off. Clearing spReadRam turns off ReadRam and
        // WriteRam (positions four and eight).
        EXPECT_EQ(EnabledText(EvaluateControls(Connected(kAllSupport & ~Case.Cleared))),
                  Case.Enabled);
    }
}

TEST(UpdateControls, IdleOnlyWithEngineDisconnectedOrConnectedAndNoJob) {
    struct TCase {
        TControlInputs In;
        bool Idle;
    } Cases[] = {
        {TControlInputs{}, false},
        {Engine(tsDisconnected), true},
        {Engine(tsConnecting), false},
        {Engine(tsConnected), true},
        {Engine(tsWorking), false},
        {Engine(tsAborting), false},
        {With(Engine(tsConnected), [](TControlInputs& I) { I.Busy = 1; }), false},
    };
    for (const TCase& Case : Cases) {
        // The case struct has no name field, so the state's number identifies a failing row.
        SCOPED_TRACE(static_cast<int>(Case.In.State));
        EXPECT_EQ(EvaluateControls(Case.In).Idle, Case.Idle);
    }
}

TEST(UpdateControls, CaptionsAndBoldFontFollowTheState) {
    struct TCase {
        TConnectionState State;
        const char* Connect;
        const char* Window;
        bool Bold;
    } Cases[] = {
        {tsDisconnected, "&Connect to device", "Varnostelica", false},
        {tsConnecting, "Abort &connecting...",
         "Varnostelica [connecting..., please press RESET on the Device]", true},
        {tsConnected, "Dis&connect device", "Varnostelica [connected]", true},
        {tsWorking, "working...", "Varnostelica [working...]", false},
        {tsAborting, "aborting...", "Varnostelica", false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Connect);
        // Each row varies only the connection state, with the default support word and no files,
        // so the captions depend on the state alone.
        const TControlStates S = EvaluateControls(Engine(Case.State));
        ASSERT_TRUE(S.ConnectCaption.has_value());
        ASSERT_TRUE(S.WindowCaption.has_value());
        EXPECT_EQ(*S.ConnectCaption, Case.Connect);
        EXPECT_EQ(*S.WindowCaption, Case.Window);
        EXPECT_EQ(S.ConnectBold, Case.Bold);
    }
}

TEST(UpdateControls, WithoutEngineTheCaptionsStayAsTheyAre) {
    // With no engine both captions come back empty rather than as text, and the caller leaves the
    // window's existing captions untouched.
    const TControlStates S = EvaluateControls(TControlInputs{});
    EXPECT_FALSE(S.ConnectCaption.has_value());
    EXPECT_FALSE(S.WindowCaption.has_value());
    EXPECT_FALSE(S.ConnectBold);
}

} // namespace
} // namespace varnos
