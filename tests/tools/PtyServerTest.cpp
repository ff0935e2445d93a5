/*
 * Runs the simulated device behind a pseudo-terminal through PtyServer and talks to it from a
 * HostPort, the way a host program opens a serial port. The tests cover the one-wire echo and
 * wake-up answer, untranslated bytes on the line, pacing at a set baud rate, never-silent chatter,
 * repeated stop calls, and the frame timeout dropping a half-sent frame. Device state is checked
 * through waitFor and withDevice.
 */
#include "SimTestUtil.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace bootsim;
using namespace simtest;
using namespace std::chrono_literals;

namespace {

// The host end, opened as a serial port is: raw 8N1.
class HostPort {
public:
    // The port is opened non-blocking, so reads rely on poll. O_NOCTTY keeps the terminal from
    // becoming the test's controlling terminal. On failure fd_ stays negative and ok() reports it.
    explicit HostPort(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return;
        termios t{};
        ::tcgetattr(fd_, &t);
        // cfmakeraw turns off line editing, echo and CR/NL translation, so bytes pass unchanged.
        cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~HostPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void write(const Bytes& bytes) {
        // A fatal assertion inside this void member returns from write only; the test goes on.
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads exactly n bytes unless 2 s pass without enough.
    Bytes read(size_t n) {
        Bytes out;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        // Polls in 50 ms steps until n bytes have arrived or 2 s pass. A short result means the
        // deadline was reached.
        while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            uint8_t buf[512];
            // Never asks for more than is still missing, so bytes past n stay for the next read.
            const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got > 0)
                out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

private:
    int fd_ = -1;
};

TEST(SimPtyServer, AnswersWakeUpAndCommandsOverThePseudoTerminal) {
    PtyServer server(DeviceConfig::Mega8()); // one-wire
    HostPort port(server.slavePath());
    ASSERT_TRUE(port.ok()) << server.slavePath();

    const Bytes wake = wakeUpText();
    port.write(wake);
    // One-wire: the host first hears its own wake-up text back, then the answer.
    EXPECT_EQ(port.read(wake.size()), wake); // the echo
    Bytes expected = {0x93, 0x07, 0x02, 0x04, 0x30};
    expected.insert(expected.end(), {'O', 'K', 0x30});
    EXPECT_EQ(port.read(expected.size()), expected);

    // Bytes pass untranslated: a CR, a NL and $FF in a frame.
    const Bytes frame = setAddr(0x0D0AFF);
    port.write(frame);
    // In one-wire mode the echoed frame comes before the single success byte.
    Bytes answer = frame;
    answer.push_back(0x30);
    EXPECT_EQ(port.read(answer.size()), answer);
    EXPECT_TRUE(server.waitFor([](const Device& d) { return d.address() == 0x0D0AFF; }, 2s));
    // Two log entries are expected, one for the wake-up and one for the frame.
    server.withDevice([](Device& d) { EXPECT_EQ(d.log().size(), 2u); });
}

TEST(SimPtyServer, PacedLineStillDeliversEverything) {
    DeviceConfig config = DeviceConfig::Mega8();
    config.oneWire = false;
    config.baud = 115200;
    PtyServer server(config);
    HostPort port(server.slavePath());
    ASSERT_TRUE(port.ok());
    port.write(wakeUpText());
    // Eight bytes of wake-up answer with no echo, since the line is two-wire.
    EXPECT_EQ(port.read(8).size(), 8u);
    port.write(command(cmdReadEeprom, 0));
    // Parameter 0 gives 259 bytes: 256 data, 2 CRC, 1 result, so 0 stands for 256 here. The CRC
    // check covers the first 258 bytes.
    const Bytes chunk = port.read(259);
    ASSERT_EQ(chunk.size(), 259u);
    EXPECT_EQ(Crc16::of(chunk.data(), 258), 0);
}

TEST(SimPtyServer, NeverSilentDeviceKeepsTheLineBusy) {
    DeviceConfig config = DeviceConfig::Mega8();
    config.oneWire = false;
    config.neverSilent = true;
    config.baud = 115200;
    PtyServer server(config);
    HostPort port(server.slavePath());
    ASSERT_TRUE(port.ok());
    port.write(wakeUpText());
    // The first 5 bytes are the identification, followed by 40 repeats of the 3-byte text, all
    // sent without further input from the host.
    const Bytes heard = port.read(5 + 3 * 40);
    ASSERT_EQ(heard.size(), 5u + 3 * 40);
    for (size_t i = 5; i < heard.size(); i += 3)
        EXPECT_EQ(Bytes(heard.begin() + long(i), heard.begin() + long(i) + 3),
                  (Bytes{'O', 'K', 0x30}));
}

TEST(SimPtyServer, StopsAndRestartsCleanly) {
    // Three rounds of create and stop. The second stop must be harmless, and the destructor still
    // runs after an explicit stop.
    for (int i = 0; i < 3; ++i) {
        PtyServer server;
        EXPECT_FALSE(server.slavePath().empty());
        server.stop();
        server.stop();
    }
}

} // namespace

namespace {

TEST(SimPtyServer, QuietLineDropsAHalfFrame) {
    DeviceConfig config = DeviceConfig::Mega8();
    config.oneWire = false;
    // 20 ms without bytes counts as a quiet line here.
    config.frameTimeoutMs = 20;
    PtyServer server(config);
    HostPort port(server.slavePath());
    ASSERT_TRUE(port.ok());
    port.write(wakeUpText());
    EXPECT_EQ(port.read(8).size(), 8u);
    const Bytes frame = setAddr(0x40);
    // Only the first 3 bytes of the 6-byte frame are sent.
    port.write(Bytes(frame.begin(), frame.begin() + 3));
    // Without the drop the device would take these bytes as the rest of the first frame.
    EXPECT_TRUE(server.waitFor([](const Device& d) { return d.bytesFromHost() == 12; }, 2s));
    EXPECT_TRUE(server.waitFor([](const Device& d) { return d.pendingBytes() == 0; }, 2s));
    port.write(frame);
    // Two-wire: just the success byte comes back, with no echo.
    EXPECT_EQ(port.read(1), Bytes{0x30});
}

} // namespace
