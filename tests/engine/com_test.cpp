/*
 * Tests TCOM against a pseudo-terminal pair, with the test playing the device on the master side
 * through helpers that send, wait for, drain, echo or endlessly stream bytes. TestApplication
 * counts each ProcessMessages call and can run a hook there. Tests use that hook to show that
 * waits serve the user interface, that the time spent there counts, and that a read can be aborted
 * or lose its link. The cases cover the byte order of numbers, checksum rules, echo mode,
 * timeouts, lost lines, line settings and their restoration, exclusive opening and error texts.
 * Most tests that provoke a failure end with ExpectLinkWorks to show the link still carries bytes
 * both ways.
 */
#include "engine/COM.h"
#include "engine/COMRate.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stop_token>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace varnos {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Keeps failing reads short; elapsed-time checks allow 20 ms below it.
constexpr int32_t kTimeoutMs = 150;

// Every getter returns an empty value and OpenCommunication returns null. Only ProcessMessages
// does anything: it counts calls and runs OnProcess, whose exceptions leave through the link's
// read.
class TestApplication : public IApplication {
public:
    void ProcessMessages() override {
        ++Calls;
        if (OnProcess) {
            OnProcess();
        }
    }
    void Changed() override {}
    void Output(const std::string&, int32_t) override {}
    std::string GetFlashFile() override { return {}; }
    std::string GetEepromFile() override { return {}; }
    std::string GetCompiledFile() override { return {}; }
    std::string GetPassword() override { return {}; }
    std::string GetBootSign() override { return {}; }
    TTimeouts GetTimeouts() override { return {}; }
    ICOMPtr OpenCommunication() override { return nullptr; }

    std::atomic<int> Calls{0};
    std::function<void()> OnProcess;
};

// Whole milliseconds on the steady clock, used for every timing bound here.
int64_t MsSince(Clock::time_point Start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
}

// A pseudo-terminal pair: the link opens the slave by its path, the test plays the device on
// the master side.
class COMTest : public ::testing::Test {
protected:
    // cfmakeraw gives the pair raw settings from the start, so the master sees bytes untranslated.
    // The link then runs at 115200 baud with 8 data bits and the short timeout.
    void SetUp() override {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        ASSERT_EQ(openpty(&Master, &Slave, name, &raw, nullptr), 0);
        SlavePath = name;
        COM = std::make_shared<TCOM>(SlavePath, App);
        COM->SetParams(115200, 0, 8, 0, "");
        COM->SetTimeout(kTimeoutMs, "");
    }
    void TearDown() override {
        // The link is released before both descriptors close.
        COM.reset();
        close(Slave);
        close(Master);
    }

    void DeviceSends(const Bytes& Data) {
        // A short write fails the test at once.
        ASSERT_EQ(write(Master, Data.data(), Data.size()), static_cast<ssize_t>(Data.size()));
    }

    // What the device received, waiting a little for Count bytes.
    Bytes DeviceReceives(size_t Count) {
        Bytes result;
        const auto start = Clock::now();
        // Gives up after 2 s and returns what arrived, so a missing byte shows up as a mismatch
        // instead of a hang.
        while (result.size() < Count && MsSince(start) < 2000) {
            pollfd p{Master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                uint8_t buffer[256];
                const ssize_t n =
                    read(Master, buffer, std::min(sizeof buffer, Count - result.size()));
                if (n > 0) {
                    result.insert(result.end(), buffer, buffer + n);
                }
            }
        }
        return result;
    }

    // Whatever the device has received so far.
    Bytes DeviceDrains() {
        Bytes result;
        pollfd p{Master, POLLIN, 0};
        // Stops once 20 ms pass with no input, or when a read ends or fails.
        while (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            uint8_t buffer[256];
            const ssize_t n = read(Master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            result.insert(result.end(), buffer, buffer + n);
        }
        return result;
    }

    // A device on a shared wire: every byte comes straight back.
    std::jthread EchoingDevice() {
        // Polling every 5 ms lets a stop request be seen promptly; the jthread asks for the stop
        // and joins when it leaves scope.
        return std::jthread([this](std::stop_token Stop) {
            while (!Stop.stop_requested()) {
                pollfd p{Master, POLLIN, 0};
                if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                    uint8_t buffer[256];
                    const ssize_t n = read(Master, buffer, sizeof buffer);
                    if (n > 0) {
                        ASSERT_EQ(write(Master, buffer, static_cast<size_t>(n)), n);
                    }
                }
            }
        });
    }

    // A device that never falls silent: it keeps the line as full as the terminal lets it.
    std::jthread StreamingDevice() {
        return std::jthread([this](std::stop_token Stop) {
            const Bytes chunk(256, 0x55);
            while (!Stop.stop_requested()) {
                pollfd p{Master, POLLOUT, 0};
                // Writes only when poll reports room on the master, so the loop keeps checking for
                // a stop while the terminal's buffer is full.
                if (poll(&p, 1, 5) > 0 && (p.revents & POLLOUT)) {
                    [[maybe_unused]] const ssize_t n = write(Master, chunk.data(), chunk.size());
                }
            }
        });
    }

    // Proves the link still works both ways.
    void ExpectLinkWorks() {
        // One byte each way, in both directions of the pair.
        COM->WriteByte(0x5A, cfNone, "");
        EXPECT_EQ(DeviceReceives(1), Bytes{0x5A});
        DeviceSends({0xA5});
        EXPECT_EQ(COM->ReadByte(cfNone, ""), 0xA5);
    }

    TestApplication App;
    int Master = -1;
    int Slave = -1;
    std::string SlavePath;
    std::shared_ptr<TCOM> COM;
};

TEST_F(COMTest, WritesPutNumbersHighByteFirst) {
    struct Case {
        const char* Name;
        std::function<void(ICOM&)> Write;
        Bytes Wire;
    };
    // A negative long goes out in two's complement, so -2 is FF FF FF FE.
    const Case cases[] = {
        {"byte", [](ICOM& c) { c.WriteByte(0x9C, cfNone, ""); }, {0x9C}},
        {"char", [](ICOM& c) { c.WriteChar('\xE4', cfNone, ""); }, {0xE4}},
        {"word", [](ICOM& c) { c.WriteWord(0x1234, cfNone, ""); }, {0x12, 0x34}},
        {"long", [](ICOM& c) { c.WriteLong(0x01020304, cfNone, ""); }, {1, 2, 3, 4}},
        {"negative long", [](ICOM& c) { c.WriteLong(-2, cfNone, ""); }, {0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const Case& c : cases) {
        c.Write(*COM);
        EXPECT_EQ(DeviceReceives(c.Wire.size()), c.Wire) << c.Name;
    }
}

TEST_F(COMTest, ReadsAssembleNumbersHighByteFirst) {
    DeviceSends({0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(COM->ReadLong(cfNone, ""), 0x01020304);
    // Seven bytes are read back in order as a word, a char and a long. 0x80 returns as a char with
    // the high bit set, and the last four as -2.
    DeviceSends({0xFE, 0xDC, 0x80, 0xFF, 0xFF, 0xFF, 0xFE});
    EXPECT_EQ(COM->ReadWord(cfNone, ""), 0xFEDC);
    EXPECT_EQ(COM->ReadChar(cfNone, ""), '\x80');
    EXPECT_EQ(COM->ReadLong(cfNone, ""), -2);
}

TEST_F(COMTest, WriteDataAppendsChecksumLowByteFirstAndResetsIt) {
    const Bytes block{0xFF, 0x00, 0x12, 0x34};
    COM->WriteByte(0x77, cfNone, ""); // must not count: the block resets the checksum
    // cfResetCRC drops what the earlier byte added before the block counts. cfAppendCRC then sends
    // this block's checksum, 0x633D, low byte first as 3D 63.
    COM->WriteData(block.data(), 4, cfResetCRC | cfAppendCRC, "");
    EXPECT_EQ(DeviceReceives(7), (Bytes{0x77, 0xFF, 0x00, 0x12, 0x34, 0x3D, 0x63}));
    // The checksum starts afresh after being sent.
    COM->WriteCRC("");
    // A checksum that was just reset goes out as two zero bytes.
    EXPECT_EQ(DeviceReceives(2), (Bytes{0x00, 0x00}));
    // Without a reset the checksum runs over several writes.
    COM->WriteWord(0xFF00, cfNone, "");
    // The two words carry the block's four bytes, so the running checksum comes out the same.
    COM->WriteWord(0x1234, cfAppendCRC, "");
    EXPECT_EQ(DeviceReceives(6), (Bytes{0xFF, 0x00, 0x12, 0x34, 0x3D, 0x63}));
}

TEST_F(COMTest, ReadCRCChecksBlockAndResetsEitherWay) {
    uint8_t block[4] = {};
    DeviceSends({0xFF, 0x00, 0x12, 0x34, 0x3D, 0x63});
    // ReadCRC reads the two checksum bytes that follow and compares them with the checksum built
    // while reading.
    COM->ReadData(block, 4, cfResetCRC, "");
    EXPECT_TRUE(COM->ReadCRC(""));

    DeviceSends({0xFF, 0x00, 0x12, 0x35, 0x3D, 0x63}); // one bit flipped
    // Without cfResetCRC, the checksum starts from the reset ReadCRC made after the previous good
    // check.
    COM->ReadData(block, 4, cfNone, "");
    EXPECT_FALSE(COM->ReadCRC(""));

    // Reset after the failed check too: a good block now passes without cfResetCRC.
    DeviceSends({0xFF, 0x00, 0x12, 0x34, 0x3D, 0x63});
    // Passing here shows the failed check reset the checksum as well.
    COM->ReadData(block, 4, cfNone, "");
    EXPECT_TRUE(COM->ReadCRC(""));
}

TEST_F(COMTest, FailedTransfersLeaveTheirChecksumAlone) {
    uint8_t block[4] = {};
    // The half word read and the failed echo write below must add nothing, or the later checks
    // would not hold.
    COM->ResetCRC();
    DeviceSends({0x42}); // half a word, then silence
    // The single byte arrives, then the read times out.
    EXPECT_THROW(COM->ReadWord(cfNone, ""), ECOMReadError);
    DeviceSends({0xFF, 0x00, 0x12, 0x34, 0x3D, 0x63});
    COM->ReadData(block, 4, cfNone, "");
    EXPECT_TRUE(COM->ReadCRC(""));

    COM->SetEchoMode(true); // nobody echoes: the write fails
    EXPECT_THROW(COM->WriteWord(0x4242, cfNone, ""), ECOMEchoError);
    COM->SetEchoMode(false);
    // Clears the word that went out without an echo, so the device sees only the block next.
    DeviceDrains();
    // The appended checksum equals the block's own, so the failed word was not counted.
    COM->WriteData(block, 4, cfAppendCRC, "");
    EXPECT_EQ(DeviceReceives(6), (Bytes{0xFF, 0x00, 0x12, 0x34, 0x3D, 0x63}));
}

TEST_F(COMTest, EchoModeWithEchoingDevice) {
    COM->SetEchoMode(true);
    EXPECT_TRUE(COM->GetEchoMode());
    {
        // The device thread is stopped and joined when this scope ends, before the next read.
        const std::jthread device = EchoingDevice();
        const Bytes block{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        COM->WriteData(block.data(), static_cast<int32_t>(block.size()), cfResetCRC | cfAppendCRC,
                       "Step ");
        COM->WriteLong(0x11223344, cfNone, "Step ");
    }
    // The echo was taken off the line: the next read gets the device's own answer.
    DeviceSends({0xC3});
    EXPECT_EQ(COM->ReadByte(cfNone, ""), 0xC3);
}

TEST_F(COMTest, EchoModeWithoutEchoFailsAfterTimeout) {
    COM->SetEchoMode(true);
    // The failure comes only after the full timeout, and its text is the caller's prefix followed
    // by the link's message.
    const auto start = Clock::now();
    try {
        COM->WriteByte(0x00, cfNone, "Wakeup.WriteByte() ");
        FAIL() << "no echo error";
    } catch (const ECOMEchoError& e) {
        EXPECT_STREQ(e.what(), "Wakeup.WriteByte() ICOM: echo error.");
    }
    EXPECT_GE(MsSince(start), kTimeoutMs - 20);
    EXPECT_EQ(App.Calls, 0) << "echo read-backs do not handle messages";
    EXPECT_EQ(DeviceReceives(1), Bytes{0x00}) << "the byte itself went out";

    COM->SetEchoMode(false);
    COM->WriteByte(0x00, cfNone, "Wakeup.WriteByte() ");
    EXPECT_EQ(DeviceReceives(1), Bytes{0x00});
    ExpectLinkWorks();
}

TEST_F(COMTest, SilentDeviceGivesReadErrorAfterTimeoutWhileServingMessages) {
    // A silent line ends the read after the timeout with the prefix and the read-error text, and
    // the wait runs ProcessMessages at least three times.
    const auto start = Clock::now();
    try {
        COM->ReadByte(cfNone, "Cmd.SetAddr.ReadByte() ");
        FAIL() << "no read error";
    } catch (const ECOMReadError& e) {
        EXPECT_STREQ(e.what(), "Cmd.SetAddr.ReadByte() ICOM: read error.");
    }
    EXPECT_GE(MsSince(start), kTimeoutMs - 20);
    EXPECT_GE(App.Calls, 3);
    ExpectLinkWorks();
}

TEST_F(COMTest, ReadWaitsForLateAnswer) {
    // The halves arrive about 40 and 60 ms in, both within the 150 ms timeout, so ReadWord gets
    // both while serving messages in between.
    std::jthread device([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        DeviceSends({0x12});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        DeviceSends({0x34});
    });
    EXPECT_EQ(COM->ReadWord(cfNone, ""), 0x1234);
    EXPECT_GE(App.Calls, 1);
}

TEST_F(COMTest, LineThatNeverFallsSilentStillServesMessagesAndCanBeAborted) {
    // Byte after byte, as the info text of a wake-up is read: every read finds its byte at once.
    // The user aborts at the third service once the line is busy.
    int Served = 0;
    uint64_t Read = 0;
    // Read stays 0 until a byte is in, so only services after the line got busy count toward the
    // third, which throws.
    App.OnProcess = [&Served, &Read] {
        if (Read > 0 && ++Served == 3) {
            throw EAbort("aborted by User");
        }
    };
    bool Aborted = false;
    {
        const std::jthread device = StreamingDevice();
        // The bound only keeps a failure from hanging the run.
        const auto start = Clock::now();
        while (!Aborted && MsSince(start) < 30000) {
            try {
                // Every byte the streaming device sends is 0x55.
                EXPECT_EQ(COM->ReadByte(cfNone, ""), 0x55);
                ++Read;
            } catch (const EAbort&) {
                Aborted = true;
            }
        }
    }
    EXPECT_TRUE(Aborted) << Read << " bytes read without the window being served";
    EXPECT_EQ(Served, 3);

    // One long block from the same line is served and aborted the same way.
    Served = 0;
    // Read starts at 1, so the hook counts from the block read's first service.
    Read = 1;
    Aborted = false;
    {
        const std::jthread device = StreamingDevice();
        // The 60 s timeout keeps a timeout from ending the block read before the hook aborts it.
        COM->SetTimeout(60000, "");
        Bytes block(64 * 1024 * 1024);
        try {
            COM->ReadData(block.data(), static_cast<int32_t>(block.size()), cfNone, "");
        } catch (const EAbort&) {
            Aborted = true;
        }
    }
    EXPECT_TRUE(Aborted);
    EXPECT_EQ(Served, 3);

    App.OnProcess = nullptr;
    COM->SetTimeout(kTimeoutMs, "");
    // Bytes the stream left in flight are cleared on both sides before the link is tested again.
    DeviceDrains();
    COM->Purge();
    ExpectLinkWorks();
}

TEST_F(COMTest, ReplyWaitStartsWhenTheWrittenBytesHaveLeft) {
    // The port takes a write at once; at 50 baud the line needs 1.6 s for these bytes, far
    // beyond the timeout. A device that answers (or echoes) once it got them is in time.
    COM->SetParams(50, 0, 8, 0, "");
    // Worked: 8 bytes at 50 baud, 10 bits per byte, take 1.6 s on the line. The device waits 800
    // ms after getting them, far past the 150 ms timeout, yet the reply must still count.
    const Bytes block(8, 0x42);
    for (const bool echo : {false, true}) {
        COM->SetEchoMode(echo);
        std::jthread device([this, echo, &block] {
            DeviceReceives(block.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            // In echo mode the device first returns the block, then the answer byte.
            Bytes reply = echo ? block : Bytes{};
            reply.push_back(0x30);
            DeviceSends(reply);
        });
        try {
            COM->WriteData(block.data(), static_cast<int32_t>(block.size()), cfNone, "Step ");
            EXPECT_EQ(COM->ReadByte(cfNone, "Step "), 0x30) << echo;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << " (echo " << echo << ")";
        }
    }
}

TEST_F(COMTest, TimeoutCountsTimeSpentServingMessages) {
    // Each service takes 200 ms, twice the timeout, so one service already uses up the wait.
    App.OnProcess = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
    COM->SetTimeout(100, "");
    const auto start = Clock::now();
    EXPECT_THROW(COM->ReadByte(cfNone, ""), ECOMReadError);
    // Not counting the user interface's time would stretch the read to about two seconds.
    EXPECT_LT(MsSince(start), 1000);
}

TEST_F(COMTest, ExceptionsFromProcessMessages) {
    // EAbort must pass through the read unchanged; any other Exception from the hook becomes an
    // ECOMReadError whose text is the prefix followed by the original message.
    App.OnProcess = [] { throw EAbort("aborted by User"); };
    try {
        COM->ReadByte(cfNone, "Connect.ReadByte() ");
        FAIL() << "no abort";
    } catch (const ECOMReadError&) {
        FAIL() << "abort was wrapped";
    } catch (const EAbort& e) {
        // Comparing typeid shows the abort comes out as EAbort itself.
        EXPECT_EQ(typeid(e), typeid(EAbort));
        EXPECT_STREQ(e.what(), "aborted by User");
    }

    App.OnProcess = [] { throw Exception("window gone"); };
    try {
        COM->ReadByte(cfNone, "Connect.ReadByte() ");
        FAIL() << "no read error";
    } catch (const ECOMReadError& e) {
        EXPECT_STREQ(e.what(), "Connect.ReadByte() window gone");
    }

    App.OnProcess = nullptr;
    ExpectLinkWorks();
}

TEST_F(COMTest, ReleasingTheLinkWhileAReadWaits) {
    std::weak_ptr<TCOM> link = COM;
    // The hook drops the test's reference while the read waits. The read must then fail, the last
    // owner be gone, and the port be open to a new link.
    App.OnProcess = [this] { COM.reset(); };
    TCOM& com = *link.lock();
    EXPECT_THROW(com.ReadByte(cfNone, ""), ECOMReadError);
    EXPECT_TRUE(link.expired());
    EXPECT_NO_THROW(OpenCOM(SlavePath, App)) << "the port was let go";
}

TEST_F(COMTest, LostLineFailsAtOnce) {
    // Closing the master hangs up the slave side.
    close(Master);
    Master = -1;
    const auto start = Clock::now();
    // The 5 s timeout shows the read ends because the line is lost, not because it timed out.
    COM->SetTimeout(5000, "");
    try {
        COM->ReadByte(cfNone, "Step ");
        FAIL() << "no read error";
    } catch (const ECOMReadError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Step ", 0), 0u) << e.what();
    }
    EXPECT_LT(MsSince(start), 2500);
    try {
        COM->WriteByte(0, cfNone, "Step ");
        FAIL() << "no write error";
    } catch (const ECOMWriteError& e) {
        // The text is the prefix followed by the system's message for EIO.
        EXPECT_STREQ(e.what(), "Step Input/output error");
    }
}

TEST_F(COMTest, SetParamsGivesRawLinesAtTheRate) {
    // Checks 8 data bits, no parity, one stop bit, no hardware or software flow control, and no
    // canonical input, echo, signals, CR translation or output processing.
    COM->SetParams(9600, 0, 8, 0, "Setup ");
    termios t{};
    ASSERT_EQ(tcgetattr(Slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    // Bytes that mean something to a terminal pass unchanged both ways.
    const Bytes special{'\r', '\n', 0x03, 0x11, 0x13, 0x7F, 0x04};
    COM->WriteData(special.data(), static_cast<int32_t>(special.size()), cfNone, "");
    EXPECT_EQ(DeviceReceives(special.size()), special);
    DeviceSends(special);
    Bytes back(special.size());
    COM->ReadData(back.data(), static_cast<int32_t>(back.size()), cfNone, "");
    EXPECT_EQ(back, special);
}

TEST_F(COMTest, AnyRateIsSet) {
    // GetLineRate on the slave must report each rate, including one that is not a standard speed
    // such as 12345.
    for (const int32_t rate : {14400, 250000, 12345, 115200, 28800, 9600}) {
        COM->SetParams(rate, 0, 8, 0, "Setup ");
        EXPECT_EQ(GetLineRate(Slave), rate);
    }
    termios t{};
    ASSERT_EQ(tcgetattr(Slave, &t), 0);
    // The last rate set is 9600, so the termios speed reads B9600 as well.
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    ExpectLinkWorks();
}

TEST_F(COMTest, SetParamsRefusesWhatTheLineCanNotDo) {
    struct Case {
        int32_t Baudrate;
        uint8_t Parity, ByteSize, StopBits;
    };
    // A negative rate, parity 9, nine data bits, stop-bit code 3 and a zero rate each fail with
    // the invalid-argument text.
    for (const Case c : {Case{-9600, 0, 8, 0}, Case{9600, 9, 8, 0}, Case{9600, 0, 9, 0},
                         Case{9600, 0, 8, 3}, Case{0, 0, 8, 0}}) {
        try {
            COM->SetParams(c.Baudrate, c.Parity, c.ByteSize, c.StopBits, "Setup ");
            ADD_FAILURE() << "accepted " << c.Baudrate;
        } catch (const ECOMError& e) {
            EXPECT_STREQ(e.what(), "Setup Invalid argument");
        }
    }
    ExpectLinkWorks();
}

TEST_F(COMTest, ModemLinesOfAPseudoTerminalAreIgnored) {
    // A pseudo-terminal has no modem lines, so setting them must simply not throw.
    EXPECT_NO_THROW(COM->SetDTR(true));
    EXPECT_NO_THROW(COM->SetRTS(false));
    EXPECT_NO_THROW(COM->SetRTS(true));
    EXPECT_NO_THROW(COM->SetDTR(false));
    ExpectLinkWorks();
}

TEST_F(COMTest, PurgeDiscardsPendingInput) {
    DeviceSends({1, 2, 3});
    // The bytes get 20 ms to arrive before Purge drops them, so the following short read finds
    // nothing and times out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    COM->Purge();
    COM->Flush();
    COM->SetTimeout(50, "");
    EXPECT_THROW(COM->ReadByte(cfNone, ""), ECOMReadError);
    ExpectLinkWorks();
}

TEST_F(COMTest, PortIsHeldExclusively) {
    try {
        // A second open of the same path fails while the first link holds it; once that link is
        // released, the path opens again.
        OpenCOM(SlavePath, App);
        FAIL() << "second open succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error: can not open port \"" + SlavePath + "\": Device or resource busy");
    }
    ExpectLinkWorks();
    COM.reset();
    EXPECT_NO_THROW(COM = std::make_shared<TCOM>(SlavePath, App));
}

TEST_F(COMTest, LastReferenceRestoresSavedSettings) {
    // The fixture's link is dropped first, so the slave can be put in a cooked state at 2400 baud
    // with flow control, which the next open saves.
    COM.reset();
    termios cooked{};
    ASSERT_EQ(tcgetattr(Slave, &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_cflag |= CRTSCTS;
    cfsetospeed(&cooked, B2400);
    cfsetispeed(&cooked, B2400);
    ASSERT_EQ(tcsetattr(Slave, TCSANOW, &cooked), 0);

    ICOMPtr link = OpenCOM(SlavePath, App);
    link->SetParams(57600, 0, 8, 0, "");
    // Dropping one of two references keeps the raw 57600 settings in force; dropping the last
    // restores everything saved at open.
    ICOMPtr second = link;
    link.reset();
    termios during{};
    ASSERT_EQ(tcgetattr(Slave, &during), 0);
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B57600));
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);

    second.reset();
    termios after{};
    ASSERT_EQ(tcgetattr(Slave, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B2400));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(after.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
}

TEST(OpenCOMTest, FailureNamesPortAndReason) {
    TestApplication app;
    struct Case {
        std::string Port;
        std::string Message;
    };
    // A bare name is looked up under /dev; /dev/null opens but is not a terminal, giving the ioctl
    // error.
    const Case cases[] = {
        {"/dev/ttyNoSuchPort9",
         "Error: can not open port \"/dev/ttyNoSuchPort9\": No such file or directory"},
        {"ttyNoSuchPort9",
         "Error: can not open port \"/dev/ttyNoSuchPort9\": No such file or directory"},
        {"/dev/null", "Error: can not open port \"/dev/null\": Inappropriate ioctl for device"},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        try {
            OpenCOM(c.Port, app);
            ADD_FAILURE() << "opened " << c.Port;
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
        // Each failure must come within a second.
        EXPECT_LT(MsSince(start), 1000) << c.Port;
    }
}

TEST(OpenCOMTest, BareNameIsTakenFromDev) {
    // A bare name gets /dev/ in front; a full path is kept as it is.
    EXPECT_EQ(COMDevicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(COMDevicePath("/dev/pts/3"), "/dev/pts/3");
}

} // namespace
} // namespace varnos
