// bootsim: a simulated bootloader device on a pseudo-terminal. Prints the terminal's path,
// serves until SIGINT or SIGTERM, then writes the memories it was asked to dump.

#include "tools/sim/BootSim.h"
#include "tools/sim/HexImage.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

// Printed to stdout by --help and to stderr before failing on an unknown option.
const char* const kUsage =
    "usage: bootsim [options]\n"
    "  --device NAME        mega8 (default), mega16v1, tiny85, mega128crypt\n"
    "  --one-wire | --two-wire   echo every byte (default) or not\n"
    "  --version N          bootloader version (0/1: signature hash, 2+: ID)\n"
    "  --boot-pages N       boot section size in FLASH pages\n"
    "  --success-byte HEX   success byte $30..$3F (low bits: cipher support)\n"
    "  --sign-on TEXT       wake-up text after the NULs and CR\n"
    "  --info TEXT          info text sent after the identification\n"
    "  --key HEX            cipher key, 32 hexadecimal digits\n"
    "  --baud N             pace the line: each byte takes 10/N s\n"
    "  --frame-timeout MS   drop a half-received frame after MS ms of quiet\n"
    "  --early-ack          answer a good SetBuffer frame at once\n"
    "  --refuse-optional    answer the optional commands with rcInvalidCommand\n"
    "  --noise RATE         flip a bit in a byte on the line with this probability\n"
    "  --seed N             seed of the line noise (default 1)\n"
    "  --load-flash FILE    --load-eeprom FILE   preload a memory from Intel HEX\n"
    "  --dump-flash FILE    --dump-eeprom FILE   write a memory as Intel HEX on exit\n"
    "  --log                print the commands received and the answers on exit (stderr)\n"
    "  --table-line         print the device table line of the device and exit\n";

// Status 2 marks bad options or setup; status 1 is left for dump failures at exit.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bootsim: %s\n", message.c_str());
    std::exit(2);
}

// Rejects overflow, empty text, trailing characters and values above max. With base 0, "0x20"
// gives 32; with base 10, "12a" fails on the 'a'.
unsigned long number(const char* text, int base, unsigned long max, const char* option) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, base);
    if (errno || end == text || *end || value > max)
        fail(std::string("bad value for ") + option + ": " + text);
    return value;
}

} // namespace

int main(int argc, char** argv) {
    // Mega8 stays the configuration when no --device is given.
    bootsim::DeviceConfig config = bootsim::DeviceConfig::Mega8();
    std::string loadFlash, loadEeprom, dumpFlash, dumpEeprom;
    bool refuseOptional = false;
    bool printLog = false;
    bool tableLine = false;
    double noise = 0.0;
    unsigned long seed = 1;

    // The device kind comes first, so that the other options refine it.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0) {
            auto named = bootsim::DeviceConfig::byName(argv[i + 1]);
            if (!named)
                fail(std::string("unknown device: ") + argv[i + 1]);
            // Each --device replaces the whole configuration, so the last one counts.
            config = *named;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Consumes the next argument by advancing i, so the loop does not treat it as an option.
        // An option at the end of argv fails with "missing value".
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                fail("missing value for " + option);
            return argv[++i];
        };
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--device") {
            // The device was applied in the first pass; here its value is only skipped.
            value();
        } else if (option == "--one-wire") {
            config.oneWire = true;
        } else if (option == "--two-wire") {
            config.oneWire = false;
        } else if (option == "--version") {
            config.version = uint8_t(number(value(), 0, 255, "--version"));
        } else if (option == "--boot-pages") {
            config.bootPages = uint8_t(number(value(), 0, 255, "--boot-pages"));
        } else if (option == "--success-byte") {
            // Parsed as hex: "35" gives 0x35, which passes, while "40" gives 0x40 and fails
            // because its high nibble is not 3.
            config.successByte = uint8_t(number(value(), 16, 0xFF, "--success-byte"));
            if ((config.successByte & 0xF0) != 0x30)
                fail("the success byte must lie in $30..$3F");
        } else if (option == "--sign-on") {
            config.signOn = value();
        } else if (option == "--info") {
            config.infoText = value();
        } else if (option == "--key") {
            if (!bootsim::parseKeyHex(value(), config.key))
                fail("the key must be 32 hexadecimal digits");
        } else if (option == "--baud") {
            config.baud = uint32_t(number(value(), 10, 10'000'000, "--baud"));
        } else if (option == "--frame-timeout") {
            config.frameTimeoutMs = uint32_t(number(value(), 10, 600'000, "--frame-timeout"));
        } else if (option == "--early-ack") {
            config.earlySetBufferAck = true;
        } else if (option == "--refuse-optional") {
            refuseOptional = true;
        } else if (option == "--noise") {
            // Writing the test negated also rejects NaN, which fails both comparisons.
            noise = std::strtod(value(), nullptr);
            if (!(noise >= 0.0 && noise <= 1.0))
                fail("--noise takes a probability from 0 to 1");
        } else if (option == "--seed") {
            // Capped at 32 bits so the later narrowing to uint32_t loses nothing.
            seed = number(value(), 10, 0xFFFFFFFF, "--seed");
        } else if (option == "--load-flash") {
            loadFlash = value();
        } else if (option == "--load-eeprom") {
            loadEeprom = value();
        } else if (option == "--dump-flash") {
            dumpFlash = value();
        } else if (option == "--dump-eeprom") {
            dumpEeprom = value();
        } else if (option == "--log") {
            printLog = true;
        } else if (option == "--table-line") {
            tableLine = true;
        } else {
            std::fputs(kUsage, stderr);
            fail("unknown option: " + option);
        }
    }
    // The product is widened to 64 bits so it cannot overflow. Example: with 64-byte pages and
    // 8192 bytes of FLASH, 128 boot pages fail, while 127 leave one page.
    if (uint64_t(config.bootPages) * config.pageSize >= config.flashSize)
        fail("the boot pages leave no application FLASH");
    // Runs after every option, so the printed line reflects the overrides, and it exits before any
    // terminal is opened.
    if (tableLine) {
        std::printf("%s\n", config.tableLine().c_str());
        return 0;
    }

    // The server thread inherits this mask, so the signals reach sigwait below only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // SIGHUP is blocked and awaited as well, so a hang-up also ends the run and still writes the
    // dumps.
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    bootsim::PtyServer server(config);
    std::string error;
    // Preloading happens before the path is printed, so a host that opens the terminal already
    // sees the loaded memories. Each loader reports its failure through error.
    const bool loaded = server.withDevice([&](bootsim::Device& device) {
        if (!loadFlash.empty() && !bootsim::loadIntelHexFile(loadFlash, device.flash(), error))
            return false;
        if (!loadEeprom.empty() && !bootsim::loadIntelHexFile(loadEeprom, device.eeprom(), error))
            return false;
        device.refuseOptionalCommands(refuseOptional);
        // Noise is only enabled for a positive rate. The seed was capped to 32 bits by its parser.
        if (noise > 0.0)
            device.setLineNoise(noise, uint32_t(seed));
        return true;
    });
    if (!loaded)
        fail(error);

    // A caller learns the terminal from this line. The flush matters because a piped stdout is
    // otherwise buffered.
    std::printf("%s\n", server.slavePath().c_str());
    std::fflush(stdout);

    int signal = 0;
    // Blocks until one of the three signals arrives; which one it was does not change what
    // follows.
    sigwait(&stopSignals, &signal);
    // The server is stopped before the log is read and the dumps are written.
    server.stop();

    int status = 0;
    server.withDevice([&](bootsim::Device& device) {
        if (printLog) {
            for (const auto& entry : device.log())
                std::fprintf(stderr, "%s\n", entry.toString().c_str());
            std::fprintf(stderr, "bytes from host %llu, to host %llu\n",
                         static_cast<unsigned long long>(device.bytesFromHost()),
                         static_cast<unsigned long long>(device.bytesToHost()));
        }
        // A failed dump sets status 1, but the EEPROM dump is still attempted.
        if (!dumpFlash.empty() && !bootsim::writeIntelHexFile(dumpFlash, device.flash(), error)) {
            std::fprintf(stderr, "bootsim: %s\n", error.c_str());
            status = 1;
        }
        if (!dumpEeprom.empty() &&
            !bootsim::writeIntelHexFile(dumpEeprom, device.eeprom(), error)) {
            std::fprintf(stderr, "bootsim: %s\n", error.c_str());
            status = 1;
        }
    });
    return status;
}
