// Programs a full FLASH image into the simulated device over a link paced at a baud rate and
// sets the time against what the line allows; then times reading and compiling a 256 KiB
// Intel HEX image next to objcopy on the same file.
//
//   bench_program [--baud N] [--small]      (--small: the 32 KiB device only)
#include "PacedSimLink.h"
#include "engine/DeviceTable.h"
#include "engine/HexFile.h"
#include "engine/Varnostelica.h"
#include "tools/sim/BootSim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace varnos;
using TClock = std::chrono::steady_clock;

// Engine callbacks for the bench: OpenCommunication hands out the paced link TRig stores in Link,
// GetPassword returns the device key as hex, and only messages with code ocError reach stderr.
class TBenchApp : public IApplication {
public:
    ICOMPtr Link;
    std::string Password;
    void ProcessMessages() override {}
    void Changed() override {}
    void Output(const std::string& Msg, int32_t Code) override {
        if (Code == ocError) {
            std::fprintf(stderr, "engine: %s\n", Msg.c_str());
        }
    }
    std::string GetFlashFile() override { return {}; }
    std::string GetEepromFile() override { return {}; }
    std::string GetCompiledFile() override { return {}; }
    std::string GetPassword() override { return Password; }
    std::string GetBootSign() override { return "BOOT"; }
    TTimeouts GetTimeouts() override { return {200, 0, 0, 0, 1, 0, 0}; }
    ICOMPtr OpenCommunication() override { return Link; }
};

bootsim::DeviceConfig Small() {
    bootsim::DeviceConfig c;
    c.partName = "ATmega32";
    c.signature = 0x1E9502;
    c.flashSize = 32 * 1024;
    c.eepromSize = 1024;
    c.ramSize = 2048;
    c.ramStart = 0x60;
    c.pageSize = 128;
    c.bootPages = 4;
    c.bootSizes = {2, 4, 8, 16};
    return c;
}

bootsim::DeviceConfig Large() {
    bootsim::DeviceConfig c;
    c.partName = "ATmega2560";
    c.signature = 0x1E9801;
    c.flashSize = 256 * 1024;
    c.eepromSize = 4096;
    c.ramSize = 8192;
    c.ramStart = 0x200;
    c.pageSize = 256;
    c.bootPages = 8;
    c.bootSizes = {4, 8, 16, 32};
    return c;
}

// Two uppercase hex digits per key byte, so a byte 0x1F adds "1F"; hex has room for the two digits
// and the terminating NUL that snprintf writes.
std::string PasswordOf(const bootsim::CipherKey& Key) {
    std::string text;
    char hex[3];
    for (const uint8_t b : Key) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        text += hex;
    }
    return text;
}

// The fixed seed gives the same bytes for the same size on every call and every run, so results
// stay comparable; each byte is the low 8 bits of one 32-bit draw.
TByteArray RandomImage(size_t Size) {
    std::mt19937 random(12345);
    TByteArray image(Size);
    for (uint8_t& b : image) {
        b = static_cast<uint8_t>(random());
    }
    return image;
}

double Seconds(TClock::duration D) {
    return std::chrono::duration<double>(D).count();
}

// One engine connected to a device on a paced link.
struct TRig {
    // Declaration order matters: Link is built from a reference to Device in the initializer list,
    // so Device must be constructed first, and Engine is made only after App holds the link and
    // password.
    bootsim::Device Device;
    std::shared_ptr<bench::TPacedSimLink> Link;
    TBenchApp App;
    std::shared_ptr<TVarnostelica> Engine;

    // The device table has just the header and this device's own line, so the engine can only
    // match the simulated part; a failed Connect throws out of the constructor.
    TRig(const bootsim::DeviceConfig& Config, int32_t Baud)
        : Device(Config), Link(std::make_shared<bench::TPacedSimLink>(Device, Baud)) {
        App.Link = Link;
        App.Password = PasswordOf(Config.key);
        Engine = std::make_shared<TVarnostelica>(
            App, TDeviceTable({DeviceTableHeader, Config.tableLine()}));
        if (!Engine->Connect(true)) {
            throw Exception("the simulated device did not connect");
        }
    }
    // Disconnects before the members go, which happens in reverse order (Engine, App, Link,
    // Device), so the link and device still exist during the disconnect.
    ~TRig() { Engine->Disconnect(); }
};

// Config is taken by value, so the line mode and success byte set here change only this case's
// copy.
bool ProgramCase(const char* Name, bootsim::DeviceConfig Config, bool OneWire, bool Enciphered,
                 int32_t Baud) {
    Config.oneWire = OneWire;
    if (Enciphered) {
        Config.successByte = 0x30 | bootsim::kCapsDecrypt | bootsim::kCapsFlashEncrypted |
                             bootsim::kCapsEepromEncrypted;
    }
    TRig rig(Config, Baud);
    const TByteArray image = RandomImage(Config.appFlashSize());
    TMemoryStream stream;
    // Compiled before the clock starts, so the measured time covers only ExecuteCompiled.
    rig.Engine->CompileData(stream, {{0, image}}, {}, true, false, false, false, false);

    // Zeroed after connecting and compiling, so the byte counts hold only the programming
    // transfer.
    rig.Link->ResetCounts();
    const auto start = TClock::now();
    rig.Engine->ExecuteCompiled(stream, true);
    const double measured = Seconds(TClock::now() - start);

    // Compares the image against the start of the device flash only; whatever lies past the
    // application area is not checked.
    const bool same = std::equal(image.begin(), image.end(), rig.Device.flash().begin());
    const uint64_t toDevice = rig.Link->BytesToDevice();
    const uint64_t toHost = rig.Link->BytesToHost();
    const double wire = static_cast<double>(toDevice + toHost);
    // Ten bit times per byte: e.g. 100000 line bytes at 115200 baud give 100000 * 10 / 115200 =
    // 8.68 s; efficiency is payload over line bytes and the last figure is measured over this
    // bound.
    const double bound = wire * 10.0 / Baud;
    std::printf("%-8s %-8s %-10s %8zu %9llu %7llu %10.4f %8.3f %8.3f %7.3f%s\n", Name,
                OneWire ? "1-wire" : "2-wire", Enciphered ? "enciphered" : "plain", image.size(),
                static_cast<unsigned long long>(toDevice), static_cast<unsigned long long>(toHost),
                static_cast<double>(image.size()) / wire, bound, measured, measured / bound,
                same ? "" : "  FLASH DIFFERS");
    std::fflush(stdout);
    return same;
}

// Keeps the fastest of Runs timings; with Runs at 0 or below the 1e9 start value is returned.
template <class Fn> double BestOf(int Runs, Fn&& Work) {
    double best = 1e9;
    for (int i = 0; i < Runs; ++i) {
        const auto start = TClock::now();
        Work();
        best = std::min(best, Seconds(TClock::now() - start));
    }
    return best;
}

// Saves a random image the size of the large device's application area as Intel HEX, then times
// the engine compiling that file against objcopy converting it to binary.
void HexCase() {
    const bootsim::DeviceConfig config = Large();
    const TByteArray image = RandomImage(config.appFlashSize());
    char folder[] = "/tmp/bench_program_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        throw Exception("no temporary folder");
    }
    const std::string hexFile = std::string(folder) + "/image.hex";
    const std::string binFile = std::string(folder) + "/image.bin";
    SaveHexFile({{0, image}}, hexFile);

    TRig rig(config, 1'000'000'000); // the line plays no part here
    const double compile = BestOf(5, [&] {
        TMemoryStream stream;
        rig.Engine->CompileFiles(stream, hexFile, "", true, false, false, false);
    });
    const std::string command = "objcopy -I ihex -O binary " + hexFile + " " + binFile;
    bool objcopyRan = true;
    // objcopyRan holds the outcome of the last of the five runs only.
    const double objcopy = BestOf(5, [&] { objcopyRan = std::system(command.c_str()) == 0; });
    std::printf("LoadHex + CompileFiles of %zu bytes: %.2f ms (goal < 20 ms); objcopy -I ihex "
                "-O binary: %s\n",
                image.size(), compile * 1000.0,
                objcopyRan ? (std::to_string(objcopy * 1000.0).substr(0, 6) + " ms").c_str()
                           : "not available");
    std::remove(hexFile.c_str());
    std::remove(binFile.c_str());
    // rmdir succeeds only once the folder is empty; remove on a binary objcopy never wrote fails
    // without effect.
    rmdir(folder);
}

} // namespace

int main(int argc, char** argv) {
    int32_t baud = 115200;
    bool small = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--baud") == 0 && i + 1 < argc) {
            // --baud as the last argument falls to the usage branch; a non-number reads as 0 and
            // is refused below.
            baud = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--small") == 0) {
            small = true;
        } else {
            std::fprintf(stderr, "usage: %s [--baud N] [--small]\n", argv[0]);
            return 2;
        }
    }
    if (baud <= 0) {
        std::fprintf(stderr, "baud must be above 0\n");
        return 2;
    }
    try {
        std::printf("programming at %d baud; goals: efficiency >= 0.98 plain, measured/bound "
                    "<= 1.05\n",
                    baud);
        std::printf("%-8s %-8s %-10s %8s %9s %7s %10s %8s %8s %7s\n", "device", "line", "data",
                    "payload", "to-device", "to-host", "efficiency", "bound s", "measured",
                    "ratio");
        bool ok = true;
        // Plain cases first, then enciphered, one wire before two in each; the &= keeps running
        // every case after a mismatch, and the exit status is 1 if any flash differed.
        for (const bool enciphered : {false, true}) {
            for (const bool oneWire : {true, false}) {
                ok &= ProgramCase("32K/2K", Small(), oneWire, enciphered, baud);
                if (!small) {
                    ok &= ProgramCase("256K/8K", Large(), oneWire, enciphered, baud);
                }
            }
        }
        // A throw from HexCase, or from any TRig, ends in the catch below with status 1.
        HexCase();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_program: %s\n", e.what());
        return 1;
    }
}
