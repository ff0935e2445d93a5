/*
 * Checks the simulated bootloader device by feeding it byte streams and comparing its answers. A
 * device waits for its wake-up text, answers with identification, info text and a success byte,
 * and then takes command frames protected by a CRC. A SetBuffer frame puts it into a data state,
 * where the next block carries the buffer that write and verify commands use. Helpers from
 * SimTestUtil build frames and wake devices, and the device's counters, log and memories show what
 * each frame did.
 */
#include "SimTestUtil.h"

#include <gtest/gtest.h>

using namespace bootsim;
using namespace simtest;

namespace {

// The success byte of the Mega8 configs used by these tests.
constexpr uint8_t kOk = 0x30;

// 0xBB3D is the well-known CRC-16/ARC value for the digits 1 to 9. withCrc appends the CRC low
// byte first, so the CRC over the frame together with its CRC is 0. That is how a receiver can
// check a whole frame in one pass.
TEST(SimCrc, ArcCheckValuesAndResidue) {
    const std::string digits = "123456789";
    EXPECT_EQ(Crc16::of(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xBB3D);
    const Bytes frame = withCrc({0xFF, 0x00, 0x12, 0x34});
    EXPECT_EQ(frame[4], 0x3D);
    EXPECT_EQ(frame[5], 0x63);
    EXPECT_EQ(Crc16::of(frame.data(), frame.size()), 0);
}

// An answer is five identification bytes, then the info text, then the success byte. The version
// field alone changes the identification bytes.
TEST(SimDevice, IdentificationBytesByVersion) {
    struct Case {
        DeviceConfig config;
        Bytes ident;
    };
    DeviceConfig v0 = DeviceConfig::Mega8();
    v0.version = 0;
    const Case cases[] = {
        {DeviceConfig::Mega8(), {0x93, 0x07, 0x02, 0x04, 0x30}},
        {v0, {0x27, 0x04, 0x00, 0xD8, 0x30}}, // hash of $1E9307 is $27
        {DeviceConfig::Mega16V1(), {0x33, 0x02, 0x01, 0xCC, 0x30}},
        {DeviceConfig::Mega128Crypt(), {0x97, 0x02, 0x02, 0x04, 0x37}},
    };
    for (const auto& c : cases) {
        DeviceConfig config = c.config;
        // Turns off the echo, so the answer holds only the device's own bytes.
        config.oneWire = false;
        config.infoText = "Hi";
        Device device(config);
        Bytes expected = c.ident;
        expected.push_back('H');
        expected.push_back('i');
        expected.push_back(config.successByte);
        EXPECT_EQ(device.receive(wakeUpText()), expected) << config.partName;
        EXPECT_EQ(device.state(), Device::State::Command);
    }
}

// The sign-on counts only after a carriage return and may be split across calls: "\rBO" followed
// by "OT" wakes the device, while "BOOT" before any carriage return does not.
TEST(SimDevice, WakesOnlyOnItsSignOnAfterCarriageReturn) {
    DeviceConfig config;
    config.oneWire = false;
    Device device(config);
    EXPECT_TRUE(device.receive(wakeUpText("BOOX")).empty());
    Bytes noise = {'B', 'O', 'O', 'T', '\r', '\r', 'B', 'O'};
    EXPECT_TRUE(device.receive(noise).empty());
    EXPECT_EQ(device.receive(Bytes{'O', 'T'}).size(), 5u + config.infoText.size() + 1);
    EXPECT_EQ(device.wakeUps(), 1);
}

// In one-wire mode every byte from the host comes back first, so bytesToHost counts the echoes as
// well as the answers.
TEST(SimDevice, OneWireEchoesEveryByteBeforeItsAnswer) {
    Device device(DeviceConfig::Mega8());
    const Bytes wake = wakeUpText();
    Bytes out = device.receive(wake);
    ASSERT_GT(out.size(), wake.size());
    EXPECT_TRUE(std::equal(wake.begin(), wake.end(), out.begin()));
    const Bytes frame = setAddr(0x123);
    out = device.receive(frame);
    Bytes expected = frame;
    expected.push_back(kOk);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(device.bytesFromHost(), wake.size() + frame.size());
    EXPECT_EQ(device.bytesToHost(),
              wake.size() + 5 + device.config().infoText.size() + 1 + frame.size() + 1);
}

// A damaged frame is answered with the checksum error and not carried out, and it is logged as
// failed. The same frame sent intact works.
TEST(SimDevice, FrameWithBadCrcIsRefusedAndNotCarriedOut) {
    Device device = awakeDevice();
    Bytes frame = setAddr(0x100);
    frame[3] ^= 0x01;
    EXPECT_EQ(device.receive(frame), Bytes{rcInvalidChecksum});
    EXPECT_EQ(device.address(), 0u);
    EXPECT_FALSE(device.log().back().crcOk);
    EXPECT_EQ(device.receive(setAddr(0x100)), Bytes{kOk});
    EXPECT_EQ(device.address(), 0x100u);
}

// Writing a 64-byte page at 0x40 moves the address on by one page, to 0x80.
TEST(SimDevice, WriteVerifyAndEraseFlash) {
    Device device = awakeDevice();
    Bytes page(64);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i * 3);
    EXPECT_EQ(device.receive(setAddr(0x40)), Bytes{kOk});
    EXPECT_EQ(setBuffer(device, bmBuffer, page), Bytes{kOk});
    EXPECT_EQ(device.receive(command(cmdWriteFlash, 1)), Bytes{kOk});
    EXPECT_EQ(device.address(), 0x80u);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), device.flash().begin() + 0x40));
    EXPECT_EQ(device.flash()[0x3F], 0xFF);

    device.receive(setAddr(0x40));
    EXPECT_EQ(device.receive(command(cmdVerifyFlash, 1)), Bytes{kOk});
    device.receive(setAddr(0x00));
    EXPECT_EQ(device.receive(command(cmdVerifyFlash, 1)), Bytes{rcVerifyFailed});

    // Erase starts at the page that holds the address and moves it past the pages.
    device.receive(setAddr(0x41));
    EXPECT_EQ(device.receive(command(cmdEraseFlash, 1)), Bytes{kOk});
    EXPECT_EQ(device.address(), 0x80u);
    EXPECT_EQ(device.flash()[0x40], 0xFF);
}

// Writes check the whole 128-byte buffer: from 0x1EC0 it would end at 0x1F40, from 0x1E80 exactly
// at 0x1F00. For erase and EEPROM commands a count of 0 means 256, and 124 pages of 64 bytes reach
// exactly 0x1F00. An EEPROM write from 0x100 with 8 × 32 bytes ends exactly at 0x200, the 512-byte
// end, while 0x1F0 + 32 passes it.
TEST(SimDevice, MemoryLimitsAnswerAddressOutOfBounds) {
    const DeviceConfig config = DeviceConfig::Mega8(); // application area ends at $1F00
    struct Case {
        const char* what;
        uint32_t address;
        Bytes frame;
        uint8_t expected;
    };
    const Case cases[] = {
        {"write into the boot section", 0x1EC0, command(cmdWriteFlash, 1), rcAddressOutOfBounds},
        {"write last app page", 0x1EC0 - 0x40, command(cmdWriteFlash, 1), kOk},
        {"erase boot page", 0x1F00, command(cmdEraseFlash, 1), rcAddressOutOfBounds},
        {"erase 256 pages", 0, command(cmdEraseFlash, 0), rcAddressOutOfBounds},
        {"erase whole app", 0, command(cmdEraseFlash, 124), kOk},
        {"eeprom past end", 0x1F0, command(cmdWriteEeprom, 1), rcAddressOutOfBounds},
        {"eeprom 8 times to end", 0x100, command(cmdWriteEeprom, 8), kOk},
        {"eeprom 256 times", 0, command(cmdWriteEeprom, 0), rcAddressOutOfBounds},
        {"read eeprom past end", 0x1FF, command(cmdReadEeprom, 2), rcAddressOutOfBounds},
        {"read ram past end", 0x460, command(cmdReadRam, 1), rcAddressOutOfBounds},
    };
    for (const auto& c : cases) {
        Device device = awakeDevice(config);
        // Flash writes get a 128-byte buffer and every other command a 32-byte one. A refused
        // command answers only its error byte, with no data before it.
        setBuffer(device, bmBuffer, Bytes(c.frame[0] == cmdWriteFlash ? 128 : 32, 0x5A));
        device.receive(setAddr(c.address));
        const Bytes out = device.receive(c.frame);
        ASSERT_FALSE(out.empty()) << c.what;
        EXPECT_EQ(out.back(), c.expected) << c.what;
        if (c.expected != kOk) {
            EXPECT_EQ(out.size(), 1u) << c.what;
        }
    }
}

// Three copies of the 3-byte buffer fill 0x10 to 0x18 and leave the address at 0x19.
TEST(SimDevice, WriteEepromRepeatsTheBuffer) {
    Device device = awakeDevice();
    device.receive(setAddr(0x10));
    setBuffer(device, bmBuffer, Bytes{1, 2, 3});
    EXPECT_EQ(device.receive(command(cmdWriteEeprom, 3)), Bytes{kOk});
    const Bytes expected = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), device.eeprom().begin() + 0x10));
    EXPECT_EQ(device.eeprom()[0x19], 0xFF);
    EXPECT_EQ(device.address(), 0x19u);
}

// A read answer is the data, a CRC over the data and then the result byte. That is 3 + 2 + 1 = 6
// bytes, and 256 + 2 + 1 = 259 for count 0. After 0x23 + 0x100 bytes the address is 0x123.
TEST(SimDevice, ReadChunksCarryDataCrcAndResult) {
    Device device = awakeDevice();
    for (size_t i = 0; i < device.eeprom().size(); ++i)
        device.eeprom()[i] = uint8_t(i);
    device.receive(setAddr(0x20));
    Bytes out = device.receive(command(cmdReadEeprom, 3));
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x20, 0x21, 0x22}));
    EXPECT_EQ(Crc16::of(out.data(), 5), 0);
    EXPECT_EQ(out[5], kOk);
    // The next chunk goes on where the last one ended; count 0 reads 256 bytes.
    out = device.receive(command(cmdReadEeprom, 0));
    ASSERT_EQ(out.size(), 259u);
    EXPECT_EQ(out[0], 0x23);
    EXPECT_EQ(Crc16::of(out.data(), 258), 0);
    EXPECT_EQ(device.address(), 0x123u);
}

// In RAM mode the data block is written at the current address straight away; 9, 8, 7 go to 0x60
// through 0x62.
TEST(SimDevice, SramWriteAndRead) {
    Device device = awakeDevice();
    device.receive(setAddr(0x60));
    EXPECT_EQ(setBuffer(device, bmRam, Bytes{9, 8, 7}), Bytes{kOk});
    EXPECT_EQ(device.ram()[0x62], 7);
    device.receive(setAddr(0x61));
    const Bytes out = device.receive(command(cmdReadRam, 2));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{8, 7}));
    // Below the SRAM (registers and I/O) a write is refused at once, no data awaited.
    device.receive(setAddr(0x20));
    EXPECT_EQ(device.receive(setBufferFrame(bmRam, 4)), Bytes{rcAddressOutOfBounds});
    EXPECT_EQ(device.state(), Device::State::Command);
}

// A case expects the device to wait for data only when the early answer is empty or the success
// byte. Any error answer leaves it in command state.
TEST(SimDevice, SetBufferEarlyAnswers) {
    struct Case {
        const char* what;
        DeviceConfig config;
        uint8_t mode;
        size_t size;
        Bytes early;
    };
    DeviceConfig acking = DeviceConfig::Mega8();
    acking.earlySetBufferAck = true;
    const Case cases[] = {
        {"plain: silent", DeviceConfig::Mega8(), bmBuffer, 16, {}},
        {"plain, acking", acking, bmBuffer, 16, {kOk}},
        {"SRAM size is allowed", DeviceConfig::Mega8(), bmBuffer, 1024, {}},
        {"above SRAM size", DeviceConfig::Mega8(), bmBuffer, 1025, {rcAddressOutOfBounds}},
        {"unknown mode", DeviceConfig::Mega8(), 0x07, 16, {rcInvalidCommand}},
        {"cipher without support", DeviceConfig::Mega8(), bmCryptData, 16, {rcInvalidCommand}},
        {"header not 16", DeviceConfig::Mega128Crypt(), bmCryptHeader, 24, {rcDecryptionFailed}},
        {"data not blocks", DeviceConfig::Mega128Crypt(), bmCryptData, 20, {rcDecryptionFailed}},
    };
    for (const auto& c : cases) {
        Device device = awakeDevice(c.config);
        EXPECT_EQ(device.receive(setBufferFrame(c.mode, c.size)), c.early) << c.what;
        const bool awaitsData = c.early.empty() || c.early == Bytes{c.config.successByte};
        EXPECT_EQ(device.state(), awaitsData ? Device::State::Data : Device::State::Command)
            << c.what;
    }
}

// The damaged block leaves the buffer empty, and the device takes a fresh SetBuffer with the
// intact block afterwards.
TEST(SimDevice, DataBlockWithBadCrcIsRefused) {
    Device device = awakeDevice();
    device.receive(setBufferFrame(bmBuffer, 2));
    Bytes block = withCrc({1, 2});
    block[1] ^= 0x80;
    EXPECT_EQ(device.receive(block), Bytes{rcInvalidChecksum});
    EXPECT_TRUE(device.buffer().empty());
    EXPECT_EQ(setBuffer(device, bmBuffer, Bytes{1, 2}), Bytes{kOk});
    EXPECT_EQ(device.buffer(), (Bytes{1, 2}));
}

// After Run the device ignores frames in silence until it sees the wake-up text again.
TEST(SimDevice, RunReturnsToTheWakeUpWait) {
    Device device = awakeDevice();
    EXPECT_EQ(device.receive(command(cmdRun, 1)), Bytes{kOk});
    EXPECT_EQ(device.state(), Device::State::WaitWakeUp);
    EXPECT_EQ(device.runs(), 1);
    EXPECT_TRUE(device.receive(setAddr(5)).empty());
    EXPECT_FALSE(device.receive(wakeUpText()).empty());
}

TEST(SimDevice, WakeUpTextWhileAwakeAnswersTheIdentificationAlone) {
    // Four NULs make a Run(0) frame with a valid CRC: the device leaves in silence and the
    // rest of the text wakes it again.
    for (const bool oneWire : {false, true}) {
        DeviceConfig config;
        config.oneWire = oneWire;
        Device device(config);
        const Bytes wake = wakeUpText();
        const Bytes first = device.receive(wake);
        // The second wake-up answers exactly like the first, with no answer for the Run that the
        // NULs formed.
        EXPECT_EQ(device.receive(wake), first) << oneWire;
        EXPECT_EQ(device.wakeUps(), 2);
        EXPECT_EQ(device.runs(), 1);
    }
}

// 0x0A is not one of the commands the device knows.
TEST(SimDevice, UnknownCommandIsInvalid) {
    Device device = awakeDevice();
    EXPECT_EQ(device.receive(command(0x0A, 0)), Bytes{rcInvalidCommand});
}

// The SetBuffer frame and its data block are logged as one entry, so the wake-up and the two
// frames make three entries.
TEST(SimDevice, LogRecordsFramesAndAnswers) {
    Device device = awakeDevice();
    device.receive(setAddr(0x1234));
    setBuffer(device, bmBuffer, Bytes(10, 0));
    ASSERT_EQ(device.log().size(), 3u);
    EXPECT_EQ(device.log()[0].kind, LogEntry::Kind::WakeUp);
    const LogEntry& addr = device.log()[1];
    EXPECT_EQ(addr.command, cmdSetAddr);
    EXPECT_EQ(addr.value(), 0x1234u);
    EXPECT_EQ(addr.result(), kOk);
    EXPECT_EQ(addr.toString(), "SetAddr 001234 -> 30");
    const LogEntry& buffer = device.log()[2];
    EXPECT_EQ(buffer.dataSize, 10);
    EXPECT_EQ(buffer.address, 0x1234u);
    EXPECT_EQ(buffer.toString(), "SetBuffer mode 00 size 10 -> 30");
}

} // namespace
