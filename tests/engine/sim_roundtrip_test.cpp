// The engine and its real serial link against the simulated device on a pseudo-terminal: what
// the engine compiles and plays must arrive in the device's memories, enciphered or not.
#include "EngineFixture.h"
#include "engine/Stream.h"
#include "tests/engine/TempFolder.h"
#include "tools/sim/BootSim.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace varnos::test {
namespace {

namespace fs = std::filesystem;

// The engine's application hands this value to the engine as its password; the enciphered
// Mega128Crypt case depends on it.
const char* const kPassword = "30313233343536373839303132333435"; // "0123456789012345"

// Fixture: SetUp writes a device table listing four simulated kinds into a temporary folder, and
// Start builds a pseudo-terminal server for one kind and an engine that reads that table, so each
// test or loop pass must call Start before it uses FEngine.
class SimRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = FFolder.Path();
        // The table is written in binary with CRLF line ends: a header line, then one tableLine
        // per configuration.
        FTable = (FDir / "Varnostelica.dev").string();
        std::ofstream Table(FTable, std::ios::binary);
        Table << bootsim::kDeviceTableHeader << "\r\n";
        for (const auto& Config :
             {bootsim::DeviceConfig::Mega128Crypt(), bootsim::DeviceConfig::Mega16V1(),
              bootsim::DeviceConfig::Mega8(), bootsim::DeviceConfig::Tiny85()}) {
            Table << Config.tableLine() << "\r\n";
        }
    }

    // Starts the device and an engine whose application opens it.
    void Start(const bootsim::DeviceConfig& Config) {
        // The server must exist before the engine connects, because FApp.Open reads FServer each
        // time the engine opens its link.
        FServer = std::make_unique<bootsim::PtyServer>(Config);
        FApp.Timeouts = {300, 10, 10, 5, 20, 0, 0};
        FApp.Password = kPassword;
        // The lambda captures this, so every link the engine opens goes to the current FServer's
        // pseudo-terminal.
        FApp.Open = [this]() {
            ICOMPtr Link = OpenCOM(FServer->slavePath(), FApp);
            Link->SetParams(115200, 0, 8, 0, "");
            return Link;
        };
        FEngine = CreateVarnostelica(FApp, FTable);
    }
    // dynamic_pointer_cast gives an empty pointer when the engine is not an IPrgFiles.
    std::shared_ptr<IPrgFiles> Files() { return std::dynamic_pointer_cast<IPrgFiles>(FEngine); }

    test::TTempFolder FFolder;
    fs::path FDir;
    std::string FTable;
    std::unique_ptr<bootsim::PtyServer> FServer;
    TRecordingApp FApp;
    IVarnostelicaPtr FEngine;
};

// Two FLASH segments of whole pages, one starting at 0 with a relative jump in word 0.
TPrgData FlashImage(int32_t PageSize) {
    // Two pages of bytes I*7+1, cut to a byte; for example byte 5 holds 36.
    TPrgSegment First{0, TByteArray(size_t(2 * PageSize))};
    for (size_t I = 0; I < First.Data.size(); ++I) {
        First.Data[I] = uint8_t(I * 7 + 1);
    }
    // Bytes 0x12, 0xC0 make the little-endian word 0xC012, an AVR relative jump, so PatchRJMP has
    // a reset jump to work on.
    First.Data[0] = 0x12;
    First.Data[1] = 0xC0;
    // The second segment starts at page 8; with 64-byte pages that is address 512, which leaves
    // pages 2 to 7 unwritten.
    TPrgSegment Second{8 * PageSize, TByteArray(size_t(PageSize), 0x5A)};
    return {First, Second};
}

void ExpectHolds(const std::vector<uint8_t>& Memory, const TPrgData& Data) {
    for (const TPrgSegment& Segment : Data) {
        // A segment that runs past the memory ends this call, not the whole test.
        ASSERT_LE(Segment.Address + Segment.Data.size(), Memory.size());
        EXPECT_TRUE(
            std::equal(Segment.Data.begin(), Segment.Data.end(), Memory.begin() + Segment.Address))
            << "segment at " << Segment.Address;
    }
}

TEST_F(SimRoundTrip, ProgramVerifyReadAndEraseOnEachKindOfDevice) {
    struct Case {
        const char* What;
        bootsim::DeviceConfig Config;
        bool Erase;
    };
    bootsim::DeviceConfig TwoWire = bootsim::DeviceConfig::Mega8();
    TwoWire.oneWire = false;
    const Case Cases[] = {
        {"plain, boot section", bootsim::DeviceConfig::Mega8(), true},
        {"plain, no erase", bootsim::DeviceConfig::Mega8(), false},
        {"version 1, signature hash", bootsim::DeviceConfig::Mega16V1(), true},
        {"no boot section, reset jump patched", bootsim::DeviceConfig::Tiny85(), true},
        {"enciphered", bootsim::DeviceConfig::Mega128Crypt(), true},
        {"enciphered, no erase", bootsim::DeviceConfig::Mega128Crypt(), false},
        {"two-wire line", TwoWire, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        Start(C.Config);
        ASSERT_TRUE(FEngine->Connect(false));
        const auto Device = FEngine->GetDevice();
        EXPECT_EQ(Device->GetName(), C.Config.partName);
        EXPECT_EQ(Device->GetInfo(), C.Config.infoText);
        EXPECT_EQ(FApp.Messages().size(), C.Config.oneWire ? 2u : 3u); // + "Switch to 2-Wire mode"

        TPrgData Flash = FlashImage(Device->GetPageSize());
        const TPrgData Eeprom = {{0x30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
        // PatchRJMP may change Flash in place, and ExpectHolds later compares the device against
        // that changed image.
        ASSERT_TRUE(FEngine->Connect(true));
        try {
            Files()->PatchRJMP(Flash);
            TMemoryStream Program;
            Files()->CompileData(Program, Flash, Eeprom, true, C.Erase, true, false, true);
            EXPECT_TRUE(Files()->ExecuteCompiled(Program, true));
            TMemoryStream Verify;
            Files()->CompileData(Verify, Flash, {}, false, false, true, false, false);
            EXPECT_TRUE(Files()->ExecuteCompiled(Verify, true));

            // Reading from 0x20 puts the EEPROM segment at 0x30 into Read[0x10]; its 11 bytes fill
            // 0x10 to 0x1A, so Read[0x1A] is 11 and Read[0x1B] still holds the erased 0xFF.
            TByteArray Read(64);
            EXPECT_TRUE(FEngine->GetCommandSet()->ReadEeprom(Read.data(), 64, 0x20));
            EXPECT_EQ(Read[0x10], 1);
            EXPECT_EQ(Read[0x1A], 11);
            EXPECT_EQ(Read[0x1B], 0xFF);
        } catch (const std::exception& E) {
            ADD_FAILURE() << E.what();
        }
        FEngine->Disconnect();
        // EEPROM is erased after a disconnect; afterwards the check expects every EEPROM byte to
        // be 0xFF, while the flash keeps the programmed image.
        EXPECT_TRUE(FEngine->EraseEeprom());
        FEngine->Disconnect();
        EXPECT_EQ(FEngine->GetState(), tsDisconnected);

        FServer->withDevice([&](bootsim::Device& Sim) {
            ExpectHolds(Sim.flash(), Flash);
            EXPECT_EQ(Sim.eeprom(), std::vector<uint8_t>(C.Config.eepromSize, 0xFF));
            ASSERT_FALSE(Sim.log().empty()); // the last disconnect starts the application
            EXPECT_EQ(Sim.log().back().command, bootsim::cmdRun);
            EXPECT_EQ(Sim.log().back().param(), 1);
        });
        // The engine is released before the server its link uses; FApp lives across cases, so its
        // recorded lines are cleared before the next case counts messages.
        FEngine.reset();
        FServer.reset();
        FApp.Lines.clear();
    }
}

TEST_F(SimRoundTrip, ChecksumErrorsOnTheLineAreRetried) {
    Start(bootsim::DeviceConfig::Mega8());
    FServer->withDevice([](bootsim::Device& Sim) {
        // Two data-stage and one frame-stage checksum errors on SetBuffer, five on SetAddr and two
        // bad read CRCs; the test passes only if the engine retries each one and the flash still
        // matches.
        Sim.injectChecksumErrors(2, bootsim::cmdSetBuffer, bootsim::Stage::Data);
        Sim.injectChecksumErrors(1, bootsim::cmdSetBuffer, bootsim::Stage::Frame);
        Sim.injectChecksumErrors(5, bootsim::cmdSetAddr);
        Sim.injectBadReadCrc(2);
    });
    ASSERT_TRUE(FEngine->Connect(true));
    TPrgData Flash = FlashImage(64);
    try {
        TMemoryStream Program;
        Files()->CompileData(Program, Flash, {}, true, false, false, false, false);
        EXPECT_TRUE(Files()->ExecuteCompiled(Program, true));
        TByteArray Read(300);
        // Reading 300 bytes makes the read CRC errors injected above fall on this read.
        EXPECT_TRUE(FEngine->GetCommandSet()->ReadEeprom(Read.data(), 300, 0));
    } catch (const std::exception& E) {
        ADD_FAILURE() << E.what();
    }
    FEngine->Disconnect();
    FServer->withDevice([&](bootsim::Device& Sim) { ExpectHolds(Sim.flash(), Flash); });
}

TEST_F(SimRoundTrip, RefusedOptionalCommandIsDroppedFromTheSupport) {
    Start(bootsim::DeviceConfig::Mega8());
    FServer->withDevice([](bootsim::Device& Sim) { Sim.refuseOptionalCommands(); });
    ASSERT_TRUE(FEngine->Connect(false));
    TByteArray Read(8);
    try {
        // The first refused read throws this Exception; the check below expects spReadEeprom to be
        // gone from the device's support afterwards.
        FEngine->GetCommandSet()->ReadEeprom(Read.data(), 8, 0);
        ADD_FAILURE() << "the refusal was not reported";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "Error: No bootloader support for reading EEPROM");
    }
    EXPECT_EQ(FEngine->GetDevice()->GetSupport() & spReadEeprom, 0);
    // Once support is dropped, the same call returns false instead of throwing.
    EXPECT_FALSE(FEngine->GetCommandSet()->ReadEeprom(Read.data(), 8, 0));
    FEngine->Disconnect();
}

} // namespace
} // namespace varnos::test
