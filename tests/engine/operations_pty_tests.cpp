// The five operations end to end: the engine on the real serial link, the simulated device on
// a pseudo-terminal, one-wire and two-wire, plain and enciphering.
#include "operations_fixture.h"
#include "tools/sim/BootSim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tuple>

namespace varnos::test {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Matches a timing line as the engine prints it: words, then " in ", then seconds with exactly two
// decimals, such as "FLASH erased in 1.23 sec". MatchesRegex must match the whole message, so a
// longer line is kept as it is.
const char* const TimeLine = "[a-zA-Z ]+ in [0-9]+\\.[0-9]{2} sec";

// Fills the same roles as TSimRig, but the device runs behind a pseudo-terminal and is reached
// only through Sim, so its memories are read through withDevice.
struct TPtyRig {
    bootsim::PtyServer Sim;
    TOpsApp App;
    std::shared_ptr<TVarnostelica> Engine;

    explicit TPtyRig(const bootsim::DeviceConfig& Config) : Sim(Config) {
        Engine = std::make_shared<TVarnostelica>(
            App, TDeviceTable({DeviceTableHeader, Config.tableLine()}));
        // Each connection opens the real serial link on the pty's slave side anew, so every
        // operation that connects and disconnects goes through a fresh open.
        App.Open = [this] { return OpenCOM(Sim.slavePath(), App); };
        App.Timeouts = {100, 0, 0, 0, 2, 0, 0};
        App.Password = HexPassword(Config.key);
    }

    // Returns only the application area of FLASH, to match ImageOf with appFlashSize in the tests.
    TByteArray Flash() {
        return Sim.withDevice([](bootsim::Device& d) {
            return TByteArray(d.flash().begin(), d.flash().begin() + d.config().appFlashSize());
        });
    }
    TByteArray Eeprom() {
        return Sim.withDevice([](bootsim::Device& d) { return d.eeprom(); });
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
    // The lines with the time in the time lines masked.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const auto& l : App.Lines) {
            // Timing lines become "<time>", so expected lists need not know how long a step took.
            out.push_back(::testing::Matches(MatchesRegex(TimeLine))(l.Msg) ? "<time>" : l.Msg);
        }
        // Clearing makes each call return only the lines since the previous call, which is why
        // WholeJob calls Lines once after every operation, in that order.
        App.Lines.clear();
        return out;
    }
};

class OperationsOnPty : public ::testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    // Members initialise in declaration order: OneWire and Enciphered must come before Config,
    // whose lambda reads them, and Config before FlashData, which takes its page size.
    bool OneWire = std::get<0>(GetParam());
    bool Enciphered = std::get<1>(GetParam());
    bootsim::DeviceConfig Config = [this] {
        bootsim::DeviceConfig c = Enciphered ? Enciphering(bootsim::DeviceConfig::Mega128Crypt())
                                             : bootsim::DeviceConfig::Mega8();
        c.oneWire = OneWire;
        return c;
    }();
    TTempFolder Folder;
    TPrgData FlashData = FlashJob(static_cast<int32_t>(Config.pageSize));
    TPrgData EepromData = EepromJob();

    // The two-wire link adds its switch line between the connecting line and the connected line.
    std::vector<std::string> Connected() const {
        if (OneWire) {
            return {"Connecting...", "Device connected"};
        }
        return {"Connecting...", "Switch to 2-Wire mode", "Device connected"};
    }
    std::vector<std::string> Framed(std::vector<std::string> Middle) const {
        std::vector<std::string> lines = Connected();
        lines.insert(lines.end(), Middle.begin(), Middle.end());
        lines.push_back("Device disconnected");
        return lines;
    }
    // The options follow "execute compiled data" in this order; each encrypted line follows its
    // memory only on the enciphering device, and the timing line closes the list.
    std::vector<std::string> FlashOptions(bool Erase, bool Verify, bool Eeprom) const {
        std::vector<std::string> lines{"execute compiled data",
                                       "selected options in compiled file:", "- programming FLASH"};
        if (Enciphered) {
            lines.push_back("- FLASH data are encrypted");
        }
        if (Erase) {
            lines.push_back("- erase FLASH during programming");
        }
        if (Verify) {
            lines.push_back("- full verify FLASH after programing");
        }
        if (Eeprom) {
            lines.push_back("- programming EEPROM");
            if (Enciphered) {
                lines.push_back("- EEPROM data are encrypted");
            }
        }
        lines.push_back("<time>");
        return lines;
    }
};

TEST_P(OperationsOnPty, WholeJob) {
    SaveHexFile(FlashData, Folder / "flash.hex");
    SaveHexFile(EepromData, Folder / "eeprom.hex");
    const TByteArray flashImage = ImageOf(FlashData, Config.appFlashSize());
    const TByteArray eepromImage = ImageOf(EepromData, Config.eepromSize);
    const TByteArray erasedFlash(Config.appFlashSize(), 0xFF);
    const TByteArray erasedEeprom(Config.eepromSize, 0xFF);

    TPtyRig rig(Config);
    rig.App.FlashFile = Folder / "flash.hex";
    rig.App.EepromFile = Folder / "eeprom.hex";
    rig.App.CompiledFile = Folder / "job.cpf";

    // Program(true, true) is expected to report both the erase and the full-verify option, so
    // FlashOptions gets true for both.
    ASSERT_TRUE(rig.Engine->Program(true, true)) << ::testing::PrintToString(rig.Lines());
    std::vector<std::string> program{"Program..."};
    const auto options = FlashOptions(true, true, true);
    program.insert(program.end(), options.begin(), options.end());
    EXPECT_EQ(rig.Lines(), Framed(program));
    EXPECT_EQ(rig.Flash(), flashImage);
    EXPECT_EQ(rig.Eeprom(), eepromImage);
    EXPECT_EQ(rig.Engine->GetState(), tsDisconnected);

    ASSERT_TRUE(rig.Engine->Verify()) << ::testing::PrintToString(rig.Lines());
    EXPECT_EQ(rig.Lines(), Framed({"Verify FLASH...", "<time>"}));
    // Flipping bit 0x40 in the second segment's fourth byte changes memory the job wrote, so the
    // next Verify must report the device's failed result instead of a timing line.
    rig.Sim.withDevice([&](bootsim::Device& d) { d.flash()[FlashData[1].Address + 3] ^= 0x40; });
    EXPECT_FALSE(rig.Engine->Verify());
    EXPECT_THAT(rig.Errors(), ElementsAre("Cmd.VerifyFlash.ResCheck()  Error: Verify failed"));
    EXPECT_EQ(rig.Lines(),
              Framed({"Verify FLASH...", "Cmd.VerifyFlash.ResCheck()  Error: Verify failed"}));

    // Compile writes job.cpf, the file played at the end of this test.
    ASSERT_TRUE(rig.Engine->Compile(false, false)) << ::testing::PrintToString(rig.Lines());
    EXPECT_EQ(rig.Lines(), Framed({"Compile..."}));

    ASSERT_TRUE(rig.Engine->EraseFlash()) << ::testing::PrintToString(rig.Lines());
    EXPECT_EQ(rig.Lines(), Framed({"Erase FLASH...", "<time>"}));
    EXPECT_EQ(rig.Flash(), erasedFlash);
    // Erasing FLASH leaves the programmed EEPROM as it was.
    EXPECT_EQ(rig.Eeprom(), eepromImage);

    ASSERT_TRUE(rig.Engine->EraseEeprom()) << ::testing::PrintToString(rig.Lines());
    EXPECT_EQ(rig.Lines(), Framed({"Erase EEPROM...", "<time>"}));
    EXPECT_EQ(rig.Eeprom(), erasedEeprom);

    // The compiled file carries the whole job: no HEX file and no password needed.
    rig.App.FlashFile = Folder / "job.cpf";
    rig.App.EepromFile.clear();
    rig.App.Password.clear();
    const int asked = rig.App.PasswordRequests;
    // Both memories were erased just before, so matching images here show that the compiled file
    // alone rewrote them.
    ASSERT_TRUE(rig.Engine->Program(false, false)) << ::testing::PrintToString(rig.Lines());
    program = {"Program..."};
    // The compiled job carries EEPROM data but was built with Compile(false, false), so no erase
    // or verify option is listed.
    const auto compiled = FlashOptions(false, false, true);
    program.insert(program.end(), compiled.begin(), compiled.end());
    EXPECT_EQ(rig.Lines(), Framed(program));
    EXPECT_EQ(rig.Flash(), flashImage);
    EXPECT_EQ(rig.Eeprom(), eepromImage);
    // An unchanged count shows that the engine asked for no password while playing the file.
    EXPECT_EQ(rig.App.PasswordRequests, asked);
}

TEST_P(OperationsOnPty, DeviceThatStopsAnsweringGivesOneErrorAndDisconnects) {
    SaveHexFile(FlashData, Folder / "flash.hex");
    TPtyRig rig(Config);
    rig.App.FlashFile = Folder / "flash.hex";
    // Answers up to the first FLASH write, then no more FLASH writes.
    rig.Sim.withDevice(
        [](bootsim::Device& d) { d.injectSilence(bootsim::cmdWriteFlash, bootsim::kForever); });
    EXPECT_FALSE(rig.Engine->Program(false, false));
    // The silenced write yields exactly one error, raised while reading that write's answer, and
    // the engine still disconnects and drops its link.
    EXPECT_THAT(rig.Errors(), ElementsAre("Cmd.WriteFlash.ReadByte() ICOM: read error."));
    EXPECT_EQ(rig.App.Lines.back().Msg, "Device disconnected");
    EXPECT_EQ(rig.Engine->GetState(), tsDisconnected);
    EXPECT_EQ(rig.Engine->GetCOM(), nullptr);
}

// Bool times Bool gives four instances, with names such as "OneWireEnciphering" or "TwoWirePlain".
INSTANTIATE_TEST_SUITE_P(Lines, OperationsOnPty,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param) ? "OneWire" : "TwoWire") +
                                    (std::get<1>(Info.param) ? "Enciphering" : "Plain");
                         });

} // namespace
} // namespace varnos::test
