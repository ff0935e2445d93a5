/*
 * Drives the five operations, Program, Verify, Compile, EraseFlash and EraseEeprom, against the
 * in-process device of TSimRig. After each step it checks the lines the recording application got,
 * the device's memories and, where it matters, the commands in the device's log. OperationsJob
 * runs a whole job on a plain and on an enciphering device from HEX files written in SetUp. The
 * Operations tests cover bad files, compiled files for another device, failed writes of the
 * compiled file, erase commands per device, the patched reset jump, held connections, key
 * lifetime, passwords and silent or noisy devices. Many tests clear App.Lines or the device log
 * between steps, so each step is judged on its own output.
 */
#include "engine/CompiledFile.h"
#include "operations_fixture.h"
#include "tests/FileSizeLimit.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace varnos::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

// A file that can not be opened reads as an empty string, so contents can be compared without
// checking first that the file exists.
std::string ReadFile(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& Name, const std::string& Content) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line reads it.
    std::ofstream(Name, std::ios::binary) << Content;
}

// A whole job on the plain and on the enciphering device.
class OperationsJob : public ::testing::TestWithParam<bool> {
protected:
    TTempFolder Folder;
    // Config must stay declared before Flash, which takes its page size during member
    // initialisation.
    bootsim::DeviceConfig Config = GetParam() ? Enciphering(bootsim::DeviceConfig::Mega128Crypt())
                                              : bootsim::DeviceConfig::Mega8();
    TPrgData Flash = FlashJob(static_cast<int32_t>(Config.pageSize));
    TPrgData Eeprom = EepromJob();

    // The HEX files are written before each test; each test builds its own rig and points it at
    // them with UseFiles.
    void SetUp() override {
        SaveHexFile(Flash, Folder / "flash.hex");
        SaveHexFile(Eeprom, Folder / "eeprom.hex");
    }
    void UseFiles(TSimRig& Rig) {
        Rig.App.FlashFile = Folder / "flash.hex";
        Rig.App.EepromFile = Folder / "eeprom.hex";
        Rig.App.CompiledFile = Folder / "job.cpf";
    }
    // Only the application area of FLASH is compared, since AppFlash cuts the memory at
    // appFlashSize.
    void ExpectProgrammed(TSimRig& Rig) {
        EXPECT_EQ(Rig.AppFlash(), ImageOf(Flash, Config.appFlashSize()));
        EXPECT_EQ(Rig.Device.eeprom(), ImageOf(Eeprom, Config.eepromSize));
    }
};

TEST_P(OperationsJob, ProgramFromHexFilesWritesBothMemoriesAndReportsInOrder) {
    TSimRig rig(Config);
    UseFiles(rig);
    ASSERT_TRUE(rig.Engine->Program(true, true)) << ::testing::PrintToString(rig.App.Messages());
    ExpectProgrammed(rig);
    std::vector<std::string> lines = rig.App.Messages();
    ASSERT_GE(lines.size(), 4u);
    // The second-to-last line is the run's timing line, whose seconds vary; it is checked by
    // pattern and then erased, so the rest can be compared exactly.
    EXPECT_THAT(lines[lines.size() - 2], MatchesRegex("executed in [0-9]+\\.[0-9]{2} sec"));
    lines.erase(lines.end() - 2);
    std::vector<std::string> expected{"Connecting...",
                                      "Device connected",
                                      "Program...",
                                      "execute compiled data",
                                      "selected options in compiled file:",
                                      "- programming FLASH"};
    if (GetParam()) {
        expected.push_back("- FLASH data are encrypted");
    }
    expected.insert(expected.end(),
                    {"- erase FLASH during programming", "- full verify FLASH after programing",
                     "- programming EEPROM"});
    if (GetParam()) {
        expected.push_back("- EEPROM data are encrypted");
    }
    expected.push_back("Device disconnected");
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(rig.Errors().empty());
    EXPECT_EQ(rig.Engine->GetState(), tsDisconnected);
}

TEST_P(OperationsJob, CompiledFilePlaysWithoutHexFilesOrPassword) {
    {
        TSimRig maker(Config);
        UseFiles(maker);
        ASSERT_TRUE(maker.Engine->Compile(false, false));
        EXPECT_EQ(maker.App.Messages(),
                  (std::vector<std::string>{"Connecting...", "Device connected", "Compile...",
                                            "Device disconnected"}));
        // EEPROM still fully erased shows that the Compile run wrote nothing to the device.
        EXPECT_EQ(maker.Device.eeprom(), TByteArray(Config.eepromSize, 0xFF))
            << "compiling writes nothing to the device";
    }
    // The maker rig is gone by now, so the file is read as Compile left it.
    const std::string compiled = ReadFile(Folder / "job.cpf");
    ASSERT_GT(compiled.size(), 22u);
    EXPECT_EQ(compiled.substr(0, 13), std::string("Varnostelica\x02", 13));

    TSimRig rig(Config);
    rig.App.FlashFile = Folder / "job.cpf";
    // The EEPROM file named here does not exist, so success shows the EEPROM data came from the
    // compiled file.
    rig.App.EepromFile = Folder / "missing.hex";
    rig.App.Password.clear();
    ASSERT_TRUE(rig.Engine->Program(true, true)) << ::testing::PrintToString(rig.App.Messages());
    ExpectProgrammed(rig);
    // The password was cleared and never requested, so playing the compiled data needs no key from
    // the application.
    EXPECT_EQ(rig.App.PasswordRequests, 0);
}

TEST_P(OperationsJob, VerifyPassesThenFailsWithTheDevicesResultAfterAByteChanged) {
    TSimRig rig(Config);
    UseFiles(rig);
    ASSERT_TRUE(rig.Engine->Program(false, false));
    rig.App.Lines.clear();
    ASSERT_TRUE(rig.Engine->Verify());
    EXPECT_THAT(rig.App.Messages(),
                ElementsAre("Connecting...", "Device connected", "Verify FLASH...",
                            MatchesRegex("FLASH verified in [0-9]+\\.[0-9]{2} sec"),
                            "Device disconnected"));

    // The byte is changed in the device's memory directly, not over the link, so only the next
    // Verify can notice it.
    rig.Device.flash()[Flash[1].Address + 5] ^= 0x01;
    rig.App.Lines.clear();
    EXPECT_FALSE(rig.Engine->Verify());
    EXPECT_THAT(rig.Errors(), ElementsAre("Cmd.VerifyFlash.ResCheck()  Error: Verify failed"));
    EXPECT_EQ(rig.App.Messages().back(), "Device disconnected");
}

TEST_P(OperationsJob, EraseFlashAndEraseEepromLeaveErasedMemories) {
    TSimRig rig(Config);
    UseFiles(rig);
    ASSERT_TRUE(rig.Engine->Program(false, false));
    rig.App.Lines.clear();
    // The engine's clock times the line: 1230 ms pass, across the wrap of the counter.
    auto now = std::make_shared<uint32_t>(0xFFFFFF00);
    // std::exchange returns the current tick and advances it by 1230, so successive reads differ
    // by 1230. The second read wraps from 0xFFFFFF00 past 0xFFFFFFFF to 974, and only unsigned
    // subtraction still gives 1230 ms, printed as 1.23 sec.
    rig.Engine->SetTickClock([now] { return std::exchange(*now, *now + 1230); });
    ASSERT_TRUE(rig.Engine->EraseFlash());
    EXPECT_THAT(rig.App.Messages(),
                ElementsAre("Connecting...", "Device connected", "Erase FLASH...",
                            "FLASH erased in 1.23 sec", "Device disconnected"));
    EXPECT_EQ(rig.AppFlash(), TByteArray(Config.appFlashSize(), 0xFF));
    // EEPROM keeps the programmed data after a FLASH erase.
    EXPECT_NE(rig.Device.eeprom(), TByteArray(Config.eepromSize, 0xFF));

    rig.App.Lines.clear();
    ASSERT_TRUE(rig.Engine->EraseEeprom());
    EXPECT_THAT(rig.App.Messages(),
                ElementsAre("Connecting...", "Device connected", "Erase EEPROM...",
                            MatchesRegex("EEPROM erased in [0-9]+\\.[0-9]{2} sec"),
                            "Device disconnected"));
    EXPECT_EQ(rig.Device.eeprom(), TByteArray(Config.eepromSize, 0xFF));
}

INSTANTIATE_TEST_SUITE_P(Devices, OperationsJob, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Enciphering" : "Plain"; });

// ---------------------------------------------------------------------------------------------

class Operations : public ::testing::Test {
protected:
    TTempFolder Folder;
    // Built with the default Mega8 configuration.
    TSimRig Rig;

    // Only the run command of the last disconnect reached the device.
    void ExpectNothingSent() { EXPECT_THAT(Rig.Commands(), ElementsAre(bootsim::cmdRun)); }
};

TEST_F(Operations, BadFilesAreReportedAndNothingIsSent) {
    const TPrgData flash = FlashJob(64);
    SaveHexFile(flash, Folder / "good.hex");
    WriteFile(Folder / "damaged.hex",
              ":10000000FFC0FFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n:00000001FF\r\n");
    // The expected errors show that two bytes at 0x1F00 lie beyond what the device takes for
    // FLASH, and 600 bytes there beyond its EEPROM.
    SaveHexFile({{0x1F00, {1, 2}}}, Folder / "big.hex");
    SaveHexFile({{0x1F00, TByteArray(600, 1)}}, Folder / "bigeeprom.hex");
    WriteFile(Folder / "empty.cpf", "");
    struct Case {
        std::string Flash;
        std::string Eeprom;
        std::string Error;
    };
    // Open failures name the full path, while invalid and too-big files name only the file; an
    // empty compiled file and an empty file name both end in a stream read error.
    const Case cases[] = {
        {Folder / "missing.hex", "", "Error: can not open file \"" + Folder / "missing.hex" + "\""},
        {Folder / "damaged.hex", "", "Error: Invalid HEX file \"damaged.hex\""},
        {Folder / "big.hex", "", "Error: HEX file \"big.hex\" is to big for device"},
        {Folder / "good.hex", Folder / "nothere.hex",
         "Error: can not open file \"" + Folder / "nothere.hex" + "\""},
        {Folder / "good.hex", Folder / "bigeeprom.hex",
         "Error: HEX file \"bigeeprom.hex\" is to big for device"},
        {Folder / "empty.cpf", "", "Stream read error"},
        {"", "", "Stream read error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Flash + " " + c.Eeprom);
        // Clearing the log and the lines for each case lets ExpectNothingSent and Errors judge
        // each case alone.
        Rig.Device.clearLog();
        Rig.App.Lines.clear();
        Rig.App.FlashFile = c.Flash;
        Rig.App.EepromFile = c.Eeprom;
        // Each failure must come before any command reaches the device, and must leave the engine
        // disconnected.
        EXPECT_FALSE(Rig.Engine->Program(false, false));
        EXPECT_THAT(Rig.Errors(), ElementsAre(c.Error));
        ExpectNothingSent();
        EXPECT_EQ(Rig.Engine->GetState(), tsDisconnected);
    }
}

TEST_F(Operations, CompiledFileForAnotherDeviceSendsNothing) {
    {
        // A rig for another device builds the compiled file and is destroyed before the Mega8 rig
        // plays it.
        TSimRig other(bootsim::DeviceConfig::Mega16V1());
        SaveHexFile(FlashJob(128), Folder / "other.hex");
        other.App.FlashFile = Folder / "other.hex";
        other.App.CompiledFile = Folder / "other.cpf";
        ASSERT_TRUE(other.Engine->Compile(false, false));
    }
    Rig.App.FlashFile = Folder / "other.cpf";
    EXPECT_FALSE(Rig.Engine->Program(false, false));
    EXPECT_THAT(Rig.Errors(),
                ElementsAre("Error: compiled file is not valid for device \"ATmega8\""));
    ExpectNothingSent();

    Rig.Device.clearLog();
    Rig.App.Lines.clear();
    // Verify reads the compiled file as HEX, so it is refused as an invalid HEX file rather than
    // as another device's job.
    EXPECT_FALSE(Rig.Engine->Verify());
    EXPECT_THAT(Rig.Errors(), ElementsAre("Error: Invalid HEX file \"other.cpf\""));
    ExpectNothingSent();
}

TEST_F(Operations, CompileWritesOnlyACompleteFile) {
    SaveHexFile(FlashJob(64), Folder / "good.hex");
    // The damaged file makes the first Compile fail before anything is written, so the old content
    // must survive.
    WriteFile(Folder / "damaged.hex", ":0100000000\r\n");
    WriteFile(Folder / "job.cpf", "old content");
    Rig.App.CompiledFile = Folder / "job.cpf";

    Rig.App.FlashFile = Folder / "damaged.hex";
    EXPECT_FALSE(Rig.Engine->Compile(false, false));
    EXPECT_EQ(ReadFile(Folder / "job.cpf"), "old content");

    Rig.App.FlashFile = Folder / "good.hex";
    int asked = 0;
    // Throwing EAbort from the dialog must end Compile with that message as its one error, leaving
    // the old file in place.
    Rig.App.CompiledFileDialog = [&]() -> std::string {
        ++asked;
        throw EAbort("Operation aborted");
    };
    Rig.App.Lines.clear();
    EXPECT_FALSE(Rig.Engine->Compile(false, false));
    // The dialog is asked exactly once per Compile.
    EXPECT_EQ(asked, 1);
    EXPECT_THAT(Rig.Errors(), ElementsAre("Operation aborted"));
    EXPECT_EQ(ReadFile(Folder / "job.cpf"), "old content");

    // A folder that does not exist must produce exactly one error.
    Rig.App.CompiledFileDialog = [&] { return Folder / "no/such/folder/job.cpf"; };
    Rig.App.Lines.clear();
    EXPECT_FALSE(Rig.Engine->Compile(false, false));
    EXPECT_EQ(Rig.Errors().size(), 1u);

    // Without a dialog, GetCompiledFile falls back to CompiledFile, so this Compile writes job.cpf
    // again.
    Rig.App.CompiledFileDialog = nullptr;
    EXPECT_TRUE(Rig.Engine->Compile(false, false));
    EXPECT_EQ(ReadFile(Folder / "job.cpf").substr(0, 12), "Varnostelica");
    // A successful Compile must leave no file under the ".part~" name.
    EXPECT_FALSE(std::filesystem::exists(Folder / "job.cpf.part~"));
}

// A disk that fills up while the compiled file is written, in a folder where someone planted a
// link at the name a predictable temporary file would have.
TEST_F(Operations, CompileThatCanNotWriteItsFileFailsAndKeepsTheOldOne) {
    SaveHexFile(FlashJob(64), Folder / "good.hex");
    WriteFile(Folder / "job.cpf", std::string(5000, 'o'));
    WriteFile(Folder / "private", "secret");
    // The link sits at the temporary name next to job.cpf and points at another file, which the
    // engine must neither overwrite nor follow.
    ASSERT_EQ(::symlink((Folder / "private").c_str(), (Folder / "job.cpf.part~").c_str()), 0);
    Rig.App.FlashFile = Folder / "good.hex";
    Rig.App.CompiledFile = Folder / "job.cpf";
    Rig.App.Lines.clear();
    {
        // While the limit is in scope, writes past 100 bytes fail with EFBIG. The old file holds
        // 5000 bytes, so it survives whole only if it was not rewritten in place.
        const TFileSizeLimit limit(100);
        EXPECT_FALSE(Rig.Engine->Compile(false, false));
    }
    EXPECT_THAT(Rig.Errors(), ElementsAre("Error: can not write file \"" + Folder / "job.cpf" +
                                          "\": " + std::strerror(EFBIG)));
    EXPECT_EQ(ReadFile(Folder / "job.cpf"), std::string(5000, 'o'));
    EXPECT_EQ(ReadFile(Folder / "private"), "secret");
    // The folder must hold exactly good.hex, job.cpf, private and the planted link: four entries,
    // so no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder / ""),
                            std::filesystem::directory_iterator()),
              4)
        << "temporary file left";

    // With the limit gone, the same folder and link do not stop a normal Compile.
    EXPECT_TRUE(Rig.Engine->Compile(false, false));
    EXPECT_EQ(ReadFile(Folder / "job.cpf").substr(0, 12), "Varnostelica");
    EXPECT_EQ(ReadFile(Folder / "private"), "secret");
}

TEST_F(Operations, EraseFlashCommandsByDevice) {
    struct Case {
        bootsim::DeviceConfig Config;
        std::vector<std::string> Commands;
    };
    const Case cases[] = {
        {bootsim::DeviceConfig::Mega8(), {"SetAddr 0", "EraseFlash 124"}},
        {bootsim::DeviceConfig::Tiny85(),
         {"SetAddr 7616", "EraseFlash 1", "SetAddr 0", "EraseFlash 119"}},
        {bootsim::DeviceConfig::Mega128Crypt(), {"SetAddr 0", "EraseFlash 0", "EraseFlash 252"}},
    };
    for (const Case& c : cases) {
        TSimRig rig(c.Config);
        // Filling all of FLASH, boot area included, with zeros makes every erased cell visible and
        // shows which cells the erase left alone.
        std::fill(rig.Device.flash().begin(), rig.Device.flash().end(), 0x00);
        ASSERT_TRUE(rig.Engine->EraseFlash());
        std::vector<std::string> commands;
        for (const auto& e : rig.Device.log()) {
            // The disconnect's run command is skipped, so each case lists only its own commands;
            // SetAddr entries show their value, the others their parameter.
            if (e.kind != bootsim::LogEntry::Kind::Command || e.command == bootsim::cmdRun) {
                continue;
            }
            commands.push_back(e.command == bootsim::cmdSetAddr
                                   ? "SetAddr " + std::to_string(e.value())
                                   : "EraseFlash " + std::to_string(e.param()));
        }
        EXPECT_EQ(commands, c.Commands) << c.Config.partName;
        EXPECT_EQ(rig.AppFlash(), TByteArray(c.Config.appFlashSize(), 0xFF)) << c.Config.partName;
        EXPECT_EQ(rig.Device.flash()[c.Config.appFlashSize()], 0x00) << "boot area untouched";
    }
}

TEST_F(Operations, DeviceWithoutBootSectionGetsTheResetJumpPatched) {
    TSimRig rig(bootsim::DeviceConfig::Tiny85());
    TPrgData flash = FlashJob(64);
    SaveHexFile(flash, Folder / "flash.hex");
    rig.App.FlashFile = Folder / "flash.hex";
    ASSERT_TRUE(rig.Engine->Program(false, true)) << ::testing::PrintToString(rig.App.Messages());
    TByteArray expected = ImageOf(flash, 7680);
    // rjmp .+94 from word 0 now jumps to the bootloader at word 3840; the application's own
    // jump moved to the last word of its area.
    expected[0] = 0xFF;
    expected[1] = 0xCE;
    expected[7678] = 0x30;
    expected[7679] = 0xC1;
    EXPECT_EQ(rig.AppFlash(), expected);
    // Verify must still pass on the patched memory.
    EXPECT_TRUE(rig.Engine->Verify());
}

TEST_F(Operations, HeldConnectionSurvivesAndKeepsThePassword) {
    TSimRig rig(Enciphering(bootsim::DeviceConfig::Mega128Crypt()));
    SaveHexFile(FlashJob(256), Folder / "flash.hex");
    rig.App.FlashFile = Folder / "flash.hex";
    // Connect(false) holds the connection, so Program and Verify reuse it and print neither
    // connect nor disconnect lines.
    ASSERT_TRUE(rig.Engine->Connect(false));
    rig.App.Lines.clear();
    ASSERT_TRUE(rig.Engine->Program(false, false));
    ASSERT_TRUE(rig.Engine->Verify());
    // The password is asked once for the whole held connection.
    EXPECT_EQ(rig.App.PasswordRequests, 1);
    EXPECT_EQ(rig.Engine->GetState(), tsConnected);
    for (const std::string& line : rig.App.Messages()) {
        EXPECT_NE(line, "Device disconnected");
        EXPECT_NE(line, "Connecting...");
    }
    rig.Engine->Disconnect();
    // Verify now opens its own connection, and that connection asks for the password again.
    ASSERT_TRUE(rig.Engine->Verify());
    EXPECT_EQ(rig.App.PasswordRequests, 2) << "a new connection asks again";
}

// The key's bytes stay in the engine for one connection only: a process whose memory is read
// later (a core file, the swap) gives nothing away.
TEST_F(Operations, KeyLeavesTheEngineWhenTheConnectionEnds) {
    TSimRig rig(Enciphering(bootsim::DeviceConfig::Mega128Crypt()));
    SaveHexFile(FlashJob(256), Folder / "flash.hex");
    rig.App.FlashFile = Folder / "flash.hex";
    const bootsim::CipherKey Key = rig.Device.config().key;
    const auto EngineHoldsKey = [&] {
        // Only the bytes of the engine object itself, sizeof(TVarnostelica) of them, are searched;
        // memory the object points to is not.
        const auto* Object = reinterpret_cast<const uint8_t*>(rig.Engine.get());
        const uint8_t* End = Object + sizeof(TVarnostelica);
        return std::search(Object, End, Key.begin(), Key.end()) != End;
    };

    ASSERT_TRUE(rig.Engine->Connect(false));
    ASSERT_TRUE(rig.Engine->Program(false, false));
    EXPECT_TRUE(EngineHoldsKey()) << "taken once for the whole connection";
    rig.Engine->Disconnect();
    // After Disconnect, the key's bytes must be gone from the object.
    EXPECT_FALSE(EngineHoldsKey());

    // an operation's own connection
    ASSERT_TRUE(rig.Engine->Verify());
    EXPECT_FALSE(EngineHoldsKey());
}

TEST_F(Operations, InvalidPasswordFailsBeforeAnythingIsSent) {
    TSimRig rig(Enciphering(bootsim::DeviceConfig::Mega128Crypt()));
    SaveHexFile(FlashJob(256), Folder / "flash.hex");
    rig.App.FlashFile = Folder / "flash.hex";
    // Counted in bytes these passwords are 0, 2 and 17 long; each is refused before any command
    // but the final run reaches the device.
    for (const char* password : {"", "0011", "00112233445566778899aabbccddeeff00"}) {
        rig.Device.clearLog();
        rig.App.Lines.clear();
        rig.App.Password = password;
        EXPECT_FALSE(rig.Engine->Program(false, false));
        EXPECT_THAT(rig.Errors(), ElementsAre("Error: invalid password"));
        EXPECT_THAT(rig.Commands(), ElementsAre(bootsim::cmdRun));
    }
    // A wrong key of the right length is the device's business: it refuses the header.
    rig.App.Password = "00112233445566778899aabbccddeeff";
    rig.App.Lines.clear();
    EXPECT_FALSE(rig.Engine->Program(false, false));
    EXPECT_THAT(rig.Errors(), ElementsAre(::testing::HasSubstr("Error: Decryption failed")));
    EXPECT_EQ(rig.AppFlash(), TByteArray(rig.Device.config().appFlashSize(), 0xFF));
}

TEST_F(Operations, FailedConnectionGivesNoLineOfTheOperation) {
    // A null interface from Open makes the connection fail, so "Erase EEPROM..." is never printed.
    Rig.App.Open = [] { return ICOMPtr(); };
    EXPECT_FALSE(Rig.Engine->EraseEeprom());
    EXPECT_THAT(Rig.App.Messages(),
                ElementsAre("Connecting...",
                            "Error: Application.OpenCommunication provides no communication "
                            "interface"));
}

TEST_F(Operations, VerifyRefusedEarlierInTheConnectionIsNoSuccess) {
    bootsim::DeviceConfig config = bootsim::DeviceConfig::Mega8();
    config.hasVerifyFlash = false;
    TSimRig rig(config);
    SaveHexFile(FlashJob(64), Folder / "flash.hex");
    rig.App.FlashFile = Folder / "flash.hex";
    ASSERT_TRUE(rig.Engine->Connect(false));
    EXPECT_FALSE(rig.Engine->Verify());
    EXPECT_THAT(rig.Errors(), ElementsAre("Error: No bootloader support for verify FLASH"));
    rig.App.Lines.clear();
    // The second Verify in the same connection must fail again with the same error rather than
    // report success.
    EXPECT_FALSE(rig.Engine->Verify()) << "nothing was compared";
    EXPECT_THAT(rig.Errors(), ElementsAre("Error: No bootloader support for verify FLASH"));
    rig.Engine->Disconnect();
}

TEST_F(Operations, DeviceThatFallsSilentMidJobGivesOneErrorAndDisconnects) {
    SaveHexFile(FlashJob(64), Folder / "flash.hex");
    Rig.App.FlashFile = Folder / "flash.hex";
    int writes = 0;
    Rig.COM->Peer = [&](const TByteArray& Bytes) {
        // The answer is taken before silencing, so the first FLASH write still gets its reply and
        // only later commands go unanswered.
        const TByteArray answer = Rig.Device.receive(Bytes);
        // The first byte of a write is its command code; ++writes == 1 silences the device only on
        // the first FLASH write.
        if (!Bytes.empty() && Bytes[0] == cmdWriteFlash && ++writes == 1) {
            Rig.Device.setSilent(true);
        }
        Rig.COM->Answer(answer);
    };
    EXPECT_FALSE(Rig.Engine->Program(false, false));
    EXPECT_EQ(Rig.Errors().size(), 1u);
    EXPECT_EQ(Rig.App.Messages().back(), "Device disconnected");
    EXPECT_EQ(Rig.Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Rig.Engine->GetCOM(), nullptr);
}

TEST_F(Operations, NoisyLineNeverReportsSuccessWithWrongMemory) {
    const TPrgData flash = FlashJob(64);
    const TPrgData eeprom = EepromJob();
    SaveHexFile(flash, Folder / "flash.hex");
    SaveHexFile(eeprom, Folder / "eeprom.hex");
    int successes = 0;
    for (const bool enciphered : {false, true}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            TSimRig rig(enciphered ? Enciphering(bootsim::DeviceConfig::Mega8())
                                   : bootsim::DeviceConfig::Mega8());
            rig.App.FlashFile = Folder / "flash.hex";
            rig.App.EepromFile = Folder / "eeprom.hex";
            // A 1% noise rate with a fixed seed makes each run repeatable; the noise is switched
            // off right after the job.
            rig.Device.setLineNoise(0.01, seed);
            const bool programmed = rig.Engine->Program(true, false);
            rig.Device.setLineNoise(0, seed);
            // A run either reports success with both memories exactly as the images, or fails with
            // exactly one error.
            if (programmed) {
                ++successes;
                EXPECT_EQ(rig.AppFlash(), ImageOf(flash, 7936)) << seed;
                EXPECT_EQ(rig.Device.eeprom(), ImageOf(eeprom, 512)) << seed;
            } else {
                EXPECT_EQ(rig.Errors().size(), 1u) << seed;
            }
        }
    }
    // At least one run must succeed, so the memory checks do not go unchecked every time.
    EXPECT_GT(successes, 0);
}

} // namespace
} // namespace varnos::test

namespace varnos::test {
namespace {

TEST(OperationsPlayer, StreamPlayedWithoutConnectionIsRefused) {
    TSimRig rig;
    ASSERT_TRUE(rig.Engine->Connect(false));
    TMemoryStream stream;
    // The stream is built while the connection is held; ExecuteCompiled is then tried after
    // Disconnect.
    rig.Engine->CompileData(stream, {}, {}, false, false, false, true, true);
    rig.Engine->Disconnect();
    rig.Device.clearLog();
    try {
        rig.Engine->ExecuteCompiled(stream, true);
        ADD_FAILURE() << "played without a device";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Error: device not connected");
    }
    // Not even a run command reaches the device, since clearLog emptied the log after the
    // disconnect.
    EXPECT_TRUE(rig.Device.log().empty());
}

} // namespace
} // namespace varnos::test
