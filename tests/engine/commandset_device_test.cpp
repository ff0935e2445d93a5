// The bootloader commands against the simulated device: their effect on its memories, its
// injected faults, and a noisy line.
#include "EngineFixture.h"

#include <gmock/gmock.h>
#include <numeric>
#include <random>

namespace varnos::test {
namespace {

using ::testing::ElementsAre;

// Fixture that drives the engine against a simulated bootloader device. Start builds a fresh
// device, fake port and engine as one set and connects them, so a test can call Start again with
// another config, and each of the 150 rounds of the noise test gets a clean device.
class SimCommandTest : public ::testing::Test {
protected:
    TRecordingApp App;
    std::unique_ptr<bootsim::Device> Device;
    std::shared_ptr<TFakeCOM> COM;
    std::shared_ptr<TVarnostelica> Engine;

    // Every test begins connected to the Mega8 configuration; tests that need a variant call Start
    // again with their own config.
    void SetUp() override { Start(bootsim::DeviceConfig::Mega8()); }

    // The order matters: the device exists before the port is wired to it, and App.Open must hand
    // back this COM before Connect runs. The engine's device table has one line, built from the
    // config, under the shared header.
    void Start(const bootsim::DeviceConfig& Config) {
        Device = std::make_unique<bootsim::Device>(Config);
        COM = std::make_shared<TFakeCOM>(App);
        WireToDevice(*COM, *Device);
        Engine = std::make_shared<TVarnostelica>(
            App, TDeviceTable({DeviceTableHeader, Config.tableLine()}));
        // Only the first timeout entry is nonzero here. The frame tests show that entry acting as
        // the lower bound for the timeouts derived from the others.
        App.Timeouts = {20, 0, 0, 0, 0, 0, 0};
        // The boot sign the engine expects is the one this config's device announces, so Connect
        // can recognise it.
        App.BootSign = Config.signOn;
        App.Open = [this] { return COM; };
        ASSERT_TRUE(Engine->Connect(false));
        // The connect handshake is dropped from the log, so Commands() and log() show only what
        // the test itself caused.
        Device->clearLog();
    }

    // Returns the command byte of each frame the device logged, in arrival order, for comparison
    // with ElementsAre.
    std::vector<uint8_t> Commands() const {
        std::vector<uint8_t> Result;
        for (const auto& E : Device->log()) {
            Result.push_back(E.command);
        }
        return Result;
    }

    // Returns Size bytes counting up from Seed and wrapping at 256; for example, Pattern(64, 0x40)
    // is 0x40 through 0x7F.
    static TByteArray Pattern(size_t Size, uint8_t Seed) {
        TByteArray Data(Size);
        std::iota(Data.begin(), Data.end(), Seed);
        return Data;
    }
};

// One 64-byte page is written at 0x100, so it covers 0x100 through 0x13F. That is the range
// compared straight from the device's flash.
TEST_F(SimCommandTest, WriteVerifyAndEraseFlash) {
    const TByteArray Page = Pattern(64, 0x40);
    ASSERT_TRUE(Engine->SetAddr(0x100));
    ASSERT_TRUE(Engine->SetBuffer(Page.data(), 64, bmBuffer));
    ASSERT_TRUE(Engine->WriteFlash(1));
    EXPECT_EQ(TByteArray(Device->flash().begin() + 0x100, Device->flash().begin() + 0x140), Page);

    ASSERT_TRUE(Engine->SetAddr(0x100));
    EXPECT_TRUE(Engine->VerifyFlash(1));
    // Flipping a byte in the middle of the page makes the device's own comparison fail. The engine
    // must surface the device's verify result as the exception text.
    Device->flash()[0x120] ^= 0xFF;
    ASSERT_TRUE(Engine->SetAddr(0x100));
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                Engine->VerifyFlash(1);
            } catch (const Exception& E) {
                EXPECT_STREQ(E.what(), "Cmd.VerifyFlash.ResCheck()  Error: Verify failed");
                throw;
            }
        },
        Exception);

    // The address is set again before each command rather than relying on where the previous
    // command left it.
    ASSERT_TRUE(Engine->SetAddr(0x100));
    ASSERT_TRUE(Engine->EraseFlash(uint8_t{1}));
    EXPECT_EQ(Device->flash()[0x100], 0xFF);
    EXPECT_EQ(Device->flash()[0x13F], 0xFF);
    EXPECT_EQ(Device->flash()[0x140], 0xFF); // was never written
}

TEST_F(SimCommandTest, BootSectionIsOutOfBounds) {
    // An address equal to the application flash size is the first byte past it. The device refuses
    // to erase there, and the engine reports the refusal through ResCheck.
    ASSERT_TRUE(Engine->SetAddr(Engine->GetAppFlashSize()));
    try {
        Engine->EraseFlash(uint8_t{1});
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "Cmd.EraseFlash.ResCheck()  Error: Address out of bounds");
    }
}

TEST_F(SimCommandTest, WriteAndReadEeprom) {
    const TByteArray Data = Pattern(8, 0xA0);
    ASSERT_TRUE(Engine->SetAddr(0x10));
    ASSERT_TRUE(Engine->SetBuffer(Data.data(), 8, bmBuffer));
    ASSERT_TRUE(Engine->WriteEeprom(8, 1));
    EXPECT_EQ(TByteArray(Device->eeprom().begin() + 0x10, Device->eeprom().begin() + 0x18), Data);

    // EEPROM is filled with seeded pseudo-random bytes, so a read cannot match by accident through
    // a regular pattern.
    std::mt19937 Random(7);
    for (auto& B : Device->eeprom()) {
        B = static_cast<uint8_t>(Random());
    }
    Device->clearLog();
    TByteArray Buffer(300);
    // 300 bytes take two chunks behind a single SetAddr. The first read carries 0, which stands
    // for 256, and the second carries 300 - 256 = 44.
    ASSERT_TRUE(Engine->ReadEeprom(Buffer.data(), 300, 0x10));
    EXPECT_EQ(Buffer,
              TByteArray(Device->eeprom().begin() + 0x10, Device->eeprom().begin() + 0x10 + 300));
    EXPECT_THAT(Commands(), ElementsAre(cmdSetAddr, cmdReadEeprom, cmdReadEeprom));
    EXPECT_EQ(Device->log()[0].value(), 0x10u);
    EXPECT_EQ(Device->log()[1].param(), 0);
    EXPECT_EQ(Device->log()[2].param(), 44);
}

TEST_F(SimCommandTest, WriteAndReadRam) {
    const TByteArray Data = Pattern(16, 0x11);
    ASSERT_TRUE(Engine->SetAddr(0x100));
    // With mode bmRam the data lands in device SRAM at the address just set, where ReadRam at
    // 0x100 finds it.
    ASSERT_TRUE(Engine->SetBuffer(Data.data(), 16, bmRam));
    TByteArray Buffer(16);
    ASSERT_TRUE(Engine->ReadRam(Buffer.data(), 16, 0x100));
    EXPECT_EQ(Buffer, Data);
}

TEST_F(SimCommandTest, ReadBeyondTheMemoryFailsWithTheDevicesResult) {
    TByteArray Buffer(16);
    try {
        // A 16-byte read starting at 510 runs past the simulated EEPROM. The engine throws with
        // the device's out-of-bounds result rather than returning partial data.
        Engine->ReadEeprom(Buffer.data(), 16, 510);
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "Cmd.ReadEeprom.ResCheck()  Error: Address out of bounds");
    }
}

TEST_F(SimCommandTest, ChecksumComplaintsAreAnsweredBySendingAgain) {
    // The device rejects five WriteFlash frames as damaged, and the sixth is accepted: 5 + 1 = 6
    // frames.
    Device->injectChecksumErrors(5, cmdWriteFlash);
    ASSERT_TRUE(Engine->SetBuffer(Pattern(64, 0).data(), 64, bmBuffer));
    EXPECT_TRUE(Engine->WriteFlash(1));
    const auto Sent = Commands();
    EXPECT_EQ(std::count(Sent.begin(), Sent.end(), cmdWriteFlash), 6);

    Device->clearLog();
    // Six complaints in a row use up every attempt: six SetAddr frames reach the device, and then
    // the engine throws.
    Device->injectChecksumErrors(6, cmdSetAddr);
    EXPECT_THROW(Engine->SetAddr(0), Exception);
    EXPECT_EQ(Device->log().size(), 6u);

    // SetBuffer: a damaged data block is sent again with its frame.
    Device->clearLog();
    // The error is injected in the data stage, not in the header. The engine still resends the
    // header, so two SetBuffer commands are logged, and the device buffer ends up holding the
    // second block intact.
    Device->injectChecksumErrors(1, cmdSetBuffer, bootsim::Stage::Data);
    EXPECT_TRUE(Engine->SetBuffer(Pattern(64, 1).data(), 64, bmBuffer));
    EXPECT_THAT(Commands(), ElementsAre(cmdSetBuffer, cmdSetBuffer));
    EXPECT_EQ(Device->buffer(), Pattern(64, 1));
}

TEST_F(SimCommandTest, BadReadCrcReadsTheChunkAgainFromItsAddress) {
    // Only the first chunk's CRC is damaged. The expected order shows the engine re-sending
    // SetAddr before it re-reads that chunk, then going on to the 44-byte tail.
    Device->injectBadReadCrc(1);
    TByteArray Buffer(300);
    ASSERT_TRUE(Engine->ReadEeprom(Buffer.data(), 300, 0));
    EXPECT_THAT(Commands(),
                ElementsAre(cmdSetAddr, cmdReadEeprom, cmdSetAddr, cmdReadEeprom, cmdReadEeprom));
    EXPECT_EQ(Buffer, TByteArray(Device->eeprom().begin(), Device->eeprom().begin() + 300));
}

TEST_F(SimCommandTest, EarlySetBufferAnswerOfTheDevice) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    // With this flag the device answers the SetBuffer header before the data arrives. The engine
    // must still send the data and end with the device holding it.
    Config.earlySetBufferAck = true;
    Start(Config);
    EXPECT_TRUE(Engine->SetBuffer(Pattern(32, 3).data(), 32, bmBuffer));
    EXPECT_EQ(Device->buffer(), Pattern(32, 3));
    // A cipher block to a device without decryption fails before anything is sent.
    EXPECT_THROW(Engine->SetBuffer(Pattern(16, 0).data(), 16, bmCryptHeader), Exception);
}

TEST_F(SimCommandTest, RefusedOptionalCommands) {
    // After the four refusals below, each command throws once, and each refusal raises
    // App.ChangedCount by one. All support bits are then cleared, and later calls return false
    // without any frame reaching the device.
    Device->refuseOptionalCommands();
    TByteArray Buffer(4);
    int Changes = App.ChangedCount;
    EXPECT_THROW(Engine->VerifyFlash(1), Exception);
    EXPECT_THROW(Engine->WriteEeprom(4, 1), Exception);
    EXPECT_THROW(Engine->ReadEeprom(Buffer.data(), 4, 0), Exception);
    EXPECT_THROW(Engine->ReadRam(Buffer.data(), 4, 0x60), Exception);
    EXPECT_EQ(App.ChangedCount, Changes + 4);
    EXPECT_EQ(Engine->GetSupport(), 0);
    Device->clearLog();
    EXPECT_FALSE(Engine->VerifyFlash(1));
    EXPECT_FALSE(Engine->WriteEeprom(4, 1));
    EXPECT_FALSE(Engine->ReadEeprom(Buffer.data(), 4, 0));
    EXPECT_FALSE(Engine->ReadRam(Buffer.data(), 4, 0x60));
    EXPECT_TRUE(Device->log().empty());
}

// On a line that flips bits, a command that reports success has had its effect.
TEST_F(SimCommandTest, NoisyLineNeverGivesSuccessWithoutEffect) {
    int Succeeded = 0;
    int Failed = 0;
    int Retried = 0;
    // Each seed gets a freshly connected device. The noise is switched on only after Start, so the
    // connection itself is made on a clean line.
    for (uint32_t Seed = 1; Seed <= 150; ++Seed) {
        Start(bootsim::DeviceConfig::Mega8());
        std::mt19937 Random(Seed);
        for (auto& B : Device->eeprom()) {
            B = static_cast<uint8_t>(Random());
        }
        const TByteArray Page = Pattern(64, static_cast<uint8_t>(Seed));
        // The address is a multiple of 64 below 6400, so the write always starts on a page
        // boundary.
        const int32_t Address = static_cast<int32_t>(Random() % 100) * 64;
        Device->setLineNoise(0.004, Seed);
        try {
            Engine->SetAddr(Address);
            Engine->SetBuffer(Page.data(), 64, bmBuffer);
            // A thrown exception counts as a failure, but a success must leave the page written.
            // An ASSERT here also ends the test if WriteFlash returns false without throwing.
            ASSERT_TRUE(Engine->WriteFlash(1));
            EXPECT_EQ(TByteArray(Device->flash().begin() + Address,
                                 Device->flash().begin() + Address + 64),
                      Page)
                << "seed " << Seed;
            ++Succeeded;
        } catch (const Exception&) {
            ++Failed;
        }
        try {
            TByteArray Buffer(300);
            ASSERT_TRUE(Engine->ReadEeprom(Buffer.data(), 300, 100));
            EXPECT_EQ(Buffer,
                      TByteArray(Device->eeprom().begin() + 100, Device->eeprom().begin() + 400))
                << "seed " << Seed;
            ++Succeeded;
        } catch (const Exception&) {
            ++Failed;
        }
        const auto& Log = Device->log();
        // Frames the device logged with a bad CRC are the damaged ones that had to be sent again.
        // They show that the noise actually reached the protocol.
        Retried += static_cast<int>(
            std::count_if(Log.begin(), Log.end(), [](const auto& E) { return !E.crcOk; }));
    }
    // The noise was felt, both as failures and as frames sent again, and most commands got
    // through.
    EXPECT_GT(Failed, 0);
    EXPECT_GT(Retried, 0);
    EXPECT_GT(Succeeded, Failed);
}

} // namespace
} // namespace varnos::test
