/*
 * Exercises the fault injection of the simulated boot device. Each test wakes or builds a Device,
 * arms a fault, sends frames through receive, and checks both the bytes answered and the device
 * state afterwards. The faults covered are counted checksum errors, forced results per command and
 * stage, silence, refused optional commands, damaged read CRCs, echo damage and loss, seeded line
 * noise, and idle-line drops of a half frame. Most tests also check that the fault runs out or is
 * cleared, so the next identical frame is handled normally.
 */
#include "SimTestUtil.h"

#include <gtest/gtest.h>

using namespace bootsim;
using namespace simtest;

namespace {

// Success byte that single-byte answers are compared against. The wake-up answer in the echo test
// ends with the same value.
constexpr uint8_t kOk = 0x30;

TEST(SimFaults, ChecksumErrorsRunOutAfterTheirCount) {
    Device device = awakeDevice();
    // Two errors are armed without a command filter, so they hit whichever frames come next, and
    // the third frame gets through.
    device.injectChecksumErrors(2);
    EXPECT_EQ(device.receive(setAddr(0x40)), Bytes{rcInvalidChecksum});
    EXPECT_EQ(device.receive(setAddr(0x40)), Bytes{rcInvalidChecksum});
    EXPECT_EQ(device.address(), 0u); // a faulted command is not carried out
    EXPECT_EQ(device.receive(setAddr(0x40)), Bytes{kOk});
    EXPECT_EQ(device.address(), 0x40u);
    // The log carries an injected flag per entry, checked here on entry 1.
    EXPECT_TRUE(device.log()[1].injected);
}

TEST(SimFaults, ResultForOneCommandOnly) {
    Device device = awakeDevice();
    // kForever keeps the forced result armed for every erase frame until clearFaults. Other
    // commands, like SetAddr below, are answered normally.
    device.injectResult(cmdEraseFlash, rcProgrammingFailed, kForever);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(device.receive(command(cmdEraseFlash, 1)), Bytes{rcProgrammingFailed});
    EXPECT_EQ(device.receive(setAddr(0)), Bytes{kOk});
    device.clearFaults();
    EXPECT_EQ(device.receive(command(cmdEraseFlash, 1)), Bytes{kOk});
}

TEST(SimFaults, SetBufferStages) {
    // At the frame stage the fault is the early answer and no data block is awaited; at the
    // data stage it is the final answer and the block is not taken.
    Device device = awakeDevice();
    // With no stage given, the fault hits at the frame stage, so the device goes straight back to
    // waiting for a command.
    device.injectResult(cmdSetBuffer, rcAddressOutOfBounds);
    EXPECT_EQ(device.receive(setBufferFrame(bmBuffer, 4)), Bytes{rcAddressOutOfBounds});
    EXPECT_EQ(device.state(), Device::State::Command);

    // One checksum error limited to SetBuffer's data block: the header is accepted, the block is
    // refused, and the buffer stays empty.
    device.injectChecksumErrors(1, cmdSetBuffer, Stage::Data);
    EXPECT_EQ(setBuffer(device, bmBuffer, Bytes{1, 2, 3, 4}), Bytes{rcInvalidChecksum});
    EXPECT_TRUE(device.buffer().empty());
    EXPECT_EQ(setBuffer(device, bmBuffer, Bytes{1, 2, 3, 4}), Bytes{kOk});
}

TEST(SimFaults, SilenceSwallowsTheCommandAndItsData) {
    Device device = awakeDevice();
    // Silence on SetBuffer answers neither the header nor its data, and the block is not stored.
    device.injectSilence(cmdSetBuffer);
    EXPECT_TRUE(setBuffer(device, bmBuffer, Bytes{7, 7}).empty());
    EXPECT_TRUE(device.buffer().empty());
    EXPECT_EQ(device.state(), Device::State::Command);
    // kAnyCommand makes the silence hit the next frame of any kind. The log records it with result
    // -1, and the following identical frame is answered, so it lasts one frame.
    device.injectSilence(kAnyCommand);
    EXPECT_TRUE(device.receive(setAddr(9)).empty());
    EXPECT_EQ(device.log().back().result(), -1);
    EXPECT_EQ(device.receive(setAddr(9)), Bytes{kOk});
}

TEST(SimFaults, OptionalCommandsRefused) {
    const Bytes optional[] = {command(cmdReadEeprom, 1), command(cmdWriteEeprom, 1),
                              command(cmdReadRam, 1), command(cmdVerifyFlash, 1)};
    Device device = awakeDevice();
    // Refusal covers the four commands in the array, while WriteFlash is still answered normally.
    device.refuseOptionalCommands();
    for (const auto& frame : optional)
        EXPECT_EQ(device.receive(frame), Bytes{rcInvalidCommand}) << int(frame[0]);
    EXPECT_EQ(device.receive(command(cmdWriteFlash, 1)), Bytes{kOk});

    // The config flag removes only ReadRam. ReadEeprom answers parameter bytes plus 2 CRC bytes
    // plus the result byte: 1+2+1=4 here, and 4+2+1=7 in the next test.
    DeviceConfig config;
    config.hasReadRam = false;
    Device lacking = awakeDevice(config);
    EXPECT_EQ(lacking.receive(command(cmdReadRam, 1)), Bytes{rcInvalidCommand});
    EXPECT_EQ(lacking.receive(command(cmdReadEeprom, 1)).size(), 4u);
}

TEST(SimFaults, BadReadCrcKeepsDataAndResult) {
    Device device = awakeDevice();
    device.injectBadReadCrc();
    Bytes out = device.receive(command(cmdReadEeprom, 4));
    ASSERT_EQ(out.size(), 7u);
    // A CRC16 over data plus its appended CRC comes out 0 when they match. Over the first 6 of 7
    // bytes (4 data, 2 CRC), the damaged reply gives non-zero, while the result byte is still kOk.
    EXPECT_NE(Crc16::of(out.data(), 6), 0);
    EXPECT_EQ(out.back(), kOk);
    out = device.receive(command(cmdReadEeprom, 4));
    // The bad CRC was a one-shot fault, so this second read checks out.
    EXPECT_EQ(Crc16::of(out.data(), 6), 0);
}

TEST(SimFaults, SilentDeviceStillEchoesOnOneWire) {
    Device device(DeviceConfig::Mega8());
    // Silent mode suppresses answers, yet in one-wire mode the line still echoes the bytes. In
    // two-wire mode nothing comes back, and the wake-up count stays 0.
    device.setSilent(true);
    const Bytes wake = wakeUpText();
    EXPECT_EQ(device.receive(wake), wake);
    device.setOneWire(false);
    EXPECT_TRUE(device.receive(wake).empty());
    EXPECT_EQ(device.wakeUps(), 0);
}

TEST(SimFaults, EchoFaultsSpoilOnlyTheEchoOnItsWayBack) {
    Device device(DeviceConfig::Mega8());
    const Bytes wake = wakeUpText();
    device.damageEcho(1);
    device.loseEcho(2);
    // The first two echoed bytes are lost and the next one has bit 0 flipped, so the expected echo
    // starts at index 2 of the wake text with its first byte altered.
    Bytes expected(wake.begin() + 2, wake.end()); // two lost, then the damaged one
    expected[0] ^= 0x01;
    const auto ident = DeviceConfig::Mega8().identification();
    // After the echo come the identification, then 'O','K' and the success byte, as for an
    // undamaged wake-up.
    expected.insert(expected.end(), ident.begin(), ident.end());
    expected.insert(expected.end(), {'O', 'K', 0x30});
    EXPECT_EQ(device.receive(wake), expected);
    EXPECT_EQ(device.wakeUps(), 1) << "the device took the bytes as sent";
    // Both echo faults are used up, so a later byte echoes unchanged.
    EXPECT_EQ(device.receive(Bytes{0x00}), Bytes{0x00});
}

TEST(SimFaults, NeverSilentDeviceChattersWhileAwake) {
    // Two-wire and never-silent: chatter holds the repeated text only while the device is awake.
    DeviceConfig config = DeviceConfig::Mega8();
    config.oneWire = false;
    config.neverSilent = true;
    Device device(config);
    EXPECT_FALSE(device.chattering());
    EXPECT_TRUE(device.chatter().empty());
    device.receive(wakeUpText());
    EXPECT_TRUE(device.chattering());
    EXPECT_EQ(device.chatter(), (Bytes{'O', 'K', 0x30}));
    device.receive(Bytes{0, 0, 0, 0}); // the NULs of the next wake-up text: Run(0)
    EXPECT_FALSE(device.chattering());
}

TEST(SimFaults, LineNoiseFlipsSingleBitsReproducibly) {
    // Each run builds a fresh one-wire device, so the returned echo is the 400 zero bytes exactly
    // as the device received them after noise.
    auto run = [](uint32_t seed) {
        DeviceConfig config;
        Device device(config); // one-wire: the echo shows what the device received
        device.setSilent(true);
        device.setLineNoise(0.25, seed);
        return device.receive(Bytes(400, 0x00));
    };
    const Bytes first = run(7);
    // The same seed reproduces the same damage, and a different seed gives different damage.
    EXPECT_EQ(first, run(7));
    EXPECT_NE(first, run(8));
    int flipped = 0;
    for (uint8_t b : first) {
        if (b != 0) {
            ++flipped;
            // b & (b-1) clears the lowest set bit, so it is 0 only when one bit is set. For
            // example, 0x08 & 0x07 = 0, but 0x0C & 0x0B = 0x08.
            EXPECT_EQ(b & (b - 1), 0) << "more than one bit flipped";
        }
    }
    // The bounds sit around 100 = 400 × 0.25, the number of changed bytes the noise rate would
    // give per byte.
    EXPECT_GT(flipped, 50);
    EXPECT_LT(flipped, 150);
}

TEST(SimFaults, LineIdleDropsAHalfFrame) {
    Device device = awakeDevice();
    const Bytes frame = setAddr(0x10);
    // Only 3 of the frame's 6 bytes are sent. lineIdle discards them, so the full frame that
    // follows is parsed from its start.
    device.receive(frame.data(), 3);
    device.lineIdle();
    EXPECT_EQ(device.receive(frame), Bytes{kOk});
    // Idle after an accepted SetBuffer header also abandons the awaited data block and returns to
    // command state.
    device.receive(setBufferFrame(bmBuffer, 8));
    device.lineIdle();
    EXPECT_EQ(device.state(), Device::State::Command);
}

} // namespace
