// The bootsim program as the demonstration uses it: the terminal's path on stdout, service
// until SIGTERM, then the memories written as Intel HEX.
#ifdef BOOTSIM_PROGRAM

#include "SimTestUtil.h"
#include "tests/engine/TempFolder.h"
#include "tools/sim/HexImage.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Passed to posix_spawn so the started program inherits the test's environment.
extern char** environ;

using namespace bootsim;
using namespace simtest;

namespace {

namespace fs = std::filesystem;

// Runs the program with its stdout on a pipe and its stderr sent to /dev/null. pid stays -1 when
// the pipe or the spawn fails. The destructor kills and reaps any child that is still running.
struct Program {
    pid_t pid = -1;
    int out = -1;

    // The program path becomes argv[0]. argv points into the strings of args, which must stay
    // alive until posix_spawn returns.
    explicit Program(std::vector<std::string> args) {
        args.insert(args.begin(), BOOTSIM_PROGRAM);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        // The child closes its copy of the read end, and the parent closes the write end below.
        // The pipe then reports end of file once the child's stdout closes.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, BOOTSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out = pipeFds[0];
    }
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
    // The first line on stdout, waiting up to 5 s.
    std::string firstLine() {
        // Reads one byte at a time, so nothing after the newline is consumed. On timeout or end of
        // file it returns the part read so far.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (::read(out, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }
    // Setting pid to -1 keeps the destructor from signalling a process that has already been
    // reaped. A child ended by a signal rather than an exit gives -1.
    int stop(int signal) {
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Reads at most the bytes still expected, so a later answer stays in the terminal. With answer 0
// the loop never runs and the result is empty.
Bytes exchange(int fd, const Bytes& out, size_t answer) {
    EXPECT_EQ(::write(fd, out.data(), out.size()), ssize_t(out.size()));
    Bytes in;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (in.size() < answer && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        uint8_t buf[64];
        const ssize_t got = ::read(fd, buf, std::min(sizeof buf, answer - in.size()));
        if (got > 0)
            in.insert(in.end(), buf, buf + got);
    }
    return in;
}

// The program prints the path of its terminal as its first line. That terminal is then set to raw
// mode so frame bytes pass through unchanged.
TEST(BootsimProgram, ServesUntilTerminatedThenDumpsItsMemories) {
    const varnos::test::TTempFolder folder;
    const fs::path dir = folder.Path();
    const std::string eepromIn = (dir / "in.eep").string();
    // A 512-byte EEPROM image with one marked byte; it must come back unchanged in the dump.
    std::vector<uint8_t> eeprom(512, 0xFF);
    eeprom[0x40] = 0x77;
    std::string error;
    ASSERT_TRUE(writeIntelHexFile(eepromIn, eeprom, error)) << error;
    const std::string flashOut = (dir / "flash.hex").string();
    const std::string eepromOut = (dir / "eeprom.hex").string();

    Program sim({"--device", "mega8", "--two-wire", "--info", "Z", "--load-eeprom", eepromIn,
                 "--dump-flash", flashOut, "--dump-eeprom", eepromOut});
    ASSERT_GT(sim.pid, 0);
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. O_NONBLOCK lets
    // exchange rely on poll instead of blocking reads.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << path;
    termios t{};
    ::tcgetattr(fd, &t);
    cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);

    // The wake-up answer is five identification bytes, the info text "Z" and the success byte
    // 0x30.
    EXPECT_EQ(exchange(fd, wakeUpText(), 7), (Bytes{0x93, 0x07, 0x02, 0x04, 0x30, 'Z', 0x30}));
    EXPECT_EQ(exchange(fd, setAddr(0x80), 1), Bytes{0x30});
    // The SetBuffer frame gets no early answer; the program then waits for the 2-byte data block
    // with its CRC.
    EXPECT_TRUE(exchange(fd, setBufferFrame(bmBuffer, 2), 0).empty());
    EXPECT_EQ(exchange(fd, withCrc({0xAB, 0xCD}), 1), Bytes{0x30});
    EXPECT_EQ(exchange(fd, command(cmdWriteFlash, 1), 1), Bytes{0x30});
    ::close(fd);

    // SIGTERM ends the service with exit code 0, after the memories have been written to the dump
    // files.
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    // Only the two bytes written by the page command should differ from the 0xFF fill.
    std::vector<uint8_t> flash(8192, 0xFF);
    ASSERT_TRUE(loadIntelHexFile(flashOut, flash, error)) << error;
    EXPECT_EQ(flash[0x80], 0xAB);
    EXPECT_EQ(flash[0x81], 0xCD);
    EXPECT_EQ(flash[0x82], 0xFF);
    std::vector<uint8_t> eepromBack(512, 0xFF);
    ASSERT_TRUE(loadIntelHexFile(eepromOut, eepromBack, error)) << error;
    EXPECT_EQ(eepromBack, eeprom);
}

// Each bad option must make the program exit with status 2 on its own. Setting pid to -1 after the
// wait keeps the destructor from killing a reaped pid.
TEST(BootsimProgram, RefusesBadOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"--device", "mega9"}, {"--key", "0123"},       {"--success-byte", "40"}, {"--baud"},
        {"--frobnicate"},      {"--boot-pages", "200"},
    };
    for (const auto& args : cases) {
        Program sim(args);
        ASSERT_GT(sim.pid, 0);
        int status = 0;
        ::waitpid(sim.pid, &status, 0);
        sim.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args[0];
    }
}

} // namespace

#endif
