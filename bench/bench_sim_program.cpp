// Programming over a paced line: the engine and its serial link program and verify a whole
// application area on the simulated device at a real baud rate. Prints the time taken, the bytes
// on the line, and how close the transfer comes to the line's own time for those bytes.
#include "engine/Stream.h"
#include "engine/VarnosIntf.h"
#include "tools/sim/BootSim.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Engine callbacks for the paced-line bench: each OpenCommunication opens the pseudo-terminal
// server's slave side and sets the chosen baud, 8 data bits, no parity and one stop bit.
class QuietApp : public varnos::IApplication {
public:
    std::string Table;
    bootsim::PtyServer* Server = nullptr;
    int32_t Baud = 0;

    void ProcessMessages() override {}
    void Changed() override {}
    void Output(const std::string& Msg, int32_t Code) override {
        if (Code == varnos::ocError)
            std::fprintf(stderr, "  %s\n", Msg.c_str());
    }
    std::string GetFlashFile() override { return {}; }
    std::string GetEepromFile() override { return {}; }
    std::string GetCompiledFile() override { return {}; }
    std::string GetPassword() override { return "30313233343536373839303132333435"; }
    std::string GetBootSign() override { return "BOOT"; }
    varnos::TTimeouts GetTimeouts() override { return {500, 10, 10, 5, 20, 0, 0}; }
    varnos::ICOMPtr OpenCommunication() override {
        varnos::ICOMPtr Link = varnos::OpenCOM(Server->slavePath(), *this);
        Link->SetParams(Baud, 0, 8, 0, "");
        return Link;
    }
};

void Run(const char* What, bootsim::DeviceConfig Config, uint32_t Baud, const std::string& Table) {
    // The simulated device gets the same rate as the host port, so both ends pace the line alike.
    Config.baud = Baud;
    bootsim::PtyServer Server(Config);
    QuietApp App;
    App.Server = &Server;
    App.Baud = int32_t(Baud);
    // The engine is created from the table file main wrote; Files is the same object seen through
    // the programming interface.
    auto Engine = varnos::CreateVarnostelica(App, Table);
    auto Files = std::dynamic_pointer_cast<varnos::IPrgFiles>(Engine);
    if (!Engine->Connect(true)) {
        std::printf("%-28s %7u baud: no connection\n", What, Baud);
        return;
    }
    std::mt19937 Random(7);
    varnos::TPrgSegment Image{0, varnos::TByteArray(Config.appFlashSize())};
    for (auto& B : Image.Data)
        B = uint8_t(Random());
    Image.Data[0] = 0x12;
    Image.Data[1] = 0xC0;
    varnos::TPrgData Flash = {Image};
    // Counters are read before the transfer, so only this run's traffic is counted, not the
    // connect.
    const auto [InBefore, OutBefore] = Server.withDevice(
        [](bootsim::Device& D) { return std::pair(D.bytesFromHost(), D.bytesToHost()); });
    const auto Start = Clock::now();
    bool Ok = false;
    // A throw is printed and leaves Ok false; the time and line figures are still printed.
    try {
        Files->PatchRJMP(Flash);
        varnos::TMemoryStream Stream;
        Files->CompileData(Stream, Flash, {}, true, true, true, false, false);
        Ok = Files->ExecuteCompiled(Stream, true);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "  %s\n", E.what());
    }
    // The time includes PatchRJMP and compiling as well as programming and verifying.
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    Engine->Disconnect();
    const auto [In, Out] = Server.withDevice(
        [](bootsim::Device& D) { return std::pair(D.bytesFromHost(), D.bytesToHost()); });
    const uint64_t FromHost = In - InBefore;
    const uint64_t ToHost = Out - OutBefore;
    // One wire carries every byte once (the echo is the same signal); two wires run both ways.
    const uint64_t LineBytes =
        Config.oneWire ? FromHost + (ToHost - FromHost) : std::max(FromHost, ToHost);
    // Ten bit times per byte: 1100 bytes at 115200 baud take 1100 * 10 / 115200 = 0.095 s.
    const double LineSeconds = double(LineBytes) * 10.0 / Baud;
    std::printf("%-28s %7u baud: %s %6u bytes programmed+verified in %6.2f s; "
                "line %7llu bytes = %6.2f s (%3.0f%% of the time)\n",
                What, Baud, Ok ? "ok  " : "FAIL", unsigned(Image.Data.size()), Seconds,
                static_cast<unsigned long long>(LineBytes), LineSeconds,
                100.0 * LineSeconds / Seconds);
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    // The process ID in the name keeps parallel runs from sharing one table file.
    const std::string Table =
        (fs::temp_directory_path() / ("bench_sim_program_" + std::to_string(::getpid()) + ".dev"))
            .string();
    {
        std::ofstream File(Table, std::ios::binary);
        File << bootsim::kDeviceTableHeader << "\r\n";
        for (const auto& C :
             {bootsim::DeviceConfig::Mega8(), bootsim::DeviceConfig::Mega128Crypt()})
            File << C.tableLine() << "\r\n";
    }
    bootsim::DeviceConfig Acking = bootsim::DeviceConfig::Mega8();
    Acking.earlySetBufferAck = true;
    bootsim::DeviceConfig TwoWire = bootsim::DeviceConfig::Mega8();
    TwoWire.oneWire = false;
    // Every baud rate runs the same three ATmega8 variants, each in a new server and engine.
    for (uint32_t Baud : {115200u, 38400u}) {
        Run("ATmega8, one wire", bootsim::DeviceConfig::Mega8(), Baud, Table);
        Run("ATmega8, two wires", TwoWire, Baud, Table);
        Run("ATmega8, early SetBuffer ack", Acking, Baud, Table);
    }
    bootsim::DeviceConfig Crypt = bootsim::DeviceConfig::Mega128Crypt();
    Crypt.bootPages = 4;
    Run("ATmega128 enciphered", Crypt, 115200, Table);
    fs::remove(Table);
    return 0;
}
