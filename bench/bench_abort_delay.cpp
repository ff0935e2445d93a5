// How long an abort takes to end a connection attempt: the engine and its serial link against
// the simulated device at a slow rate.
// - A device that sends an info text that never ends: the abort comes once the text is under
//   way; the figure is the time from the request to the end of Connect, with the characters the
//   device sent meanwhile.
// - A silent line on two wires (a device not yet reset) and a long sign-on text: the abort comes
//   once the wake-up text is on its way; the figure is the time from the request to the end of
//   Connect, also in Base periods.
//
//   bench_abort_delay [--silent-only]   (--silent-only: the silent line alone, and a single run
//                                        of the longest sign-on)
#include "PtyBenchApp.h"
#include "engine/Varnostelica.h"
#include "tools/sim/BootSim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class AbortingApp : public varnos::bench::TPtyBenchApp {
public:
    varnos::IVarnostelica* Engine = nullptr;
    // Bytes the device has sent when the user aborts; 0: once the wake-up text is on its way.
    uint64_t AbortAfter = 0;
    bool Aborted = false;
    uint64_t SentAtAbort = 0;
    Clock::time_point AbortedAt{};

    void ProcessMessages() override {
        if (Aborted)
            return;
        const auto [Received, Sent] = Server->withDevice(
            [](bootsim::Device& D) { return std::pair(D.bytesFromHost(), D.bytesToHost()); });
        if (AbortAfter == 0 ? Received > 0 : Sent >= AbortAfter) {
            Aborted = true;
            SentAtAbort = Sent;
            AbortedAt = Clock::now();
            Engine->Abort();
        }
    }
};

struct TAbortRun {
    bool Connected = false;
    double DelayMs = 0;     // from the abort to the end of Connect
    uint64_t SentAfter = 0; // characters the device sent meanwhile
};

TAbortRun AbortOnce(const bootsim::DeviceConfig& Config, bool Silent, uint64_t AbortAfter) {
    bootsim::PtyServer Server(Config);
    Server.withDevice([Silent](bootsim::Device& D) { D.setSilent(Silent); });
    AbortingApp App;
    auto Engine = std::make_shared<varnos::TVarnostelica>(
        App, varnos::TDeviceTable({varnos::DeviceTableHeader, Config.tableLine()}));
    App.Server = &Server;
    App.Engine = Engine.get();
    App.Baud = int32_t(Config.baud);
    App.SignOn = Config.signOn;
    App.AbortAfter = AbortAfter;
    TAbortRun Result;
    Result.Connected = Engine->Connect(false);
    Result.DelayMs =
        std::chrono::duration<double, std::milli>(Clock::now() - App.AbortedAt).count();
    Result.SentAfter =
        Server.withDevice([](bootsim::Device& D) { return D.bytesToHost(); }) - App.SentAtAbort;
    return Result;
}

void RunEndless(uint32_t Baud, int Runs) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.neverSilent = true;
    Config.baud = Baud;
    std::vector<double> Delays;
    uint64_t MostSent = 0;
    for (int Run = 0; Run < Runs; ++Run) {
        // The echo of the wake-up text, the identification and a little more than the first
        // few characters of the text, a little later at every run.
        const TAbortRun R = AbortOnce(Config, false, 9 + 5 + 20 + uint64_t(Run) * 7);
        if (R.Connected) {
            std::printf("%7u baud: connected, no abort measured\n", Baud);
            return;
        }
        Delays.push_back(R.DelayMs);
        MostSent = std::max(MostSent, R.SentAfter);
    }
    std::sort(Delays.begin(), Delays.end());
    std::printf("%7u baud, Base %4u ms, %d runs: abort to end of Connect min %.0f ms, median "
                "%.0f ms, max %.0f ms; at most %llu characters sent after the abort\n",
                Baud, 1000000 / Baud, Runs, Delays.front(), Delays[Delays.size() / 2],
                Delays.back(), static_cast<unsigned long long>(MostSent));
}

void RunSilent(uint32_t Baud, size_t SignOn, int Runs) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.oneWire = false;
    Config.baud = Baud;
    Config.signOn = std::string(SignOn, 'S');
    const double Base = double(1000000 / Baud);
    std::vector<double> Delays;
    for (int Run = 0; Run < Runs; ++Run) {
        const TAbortRun R = AbortOnce(Config, true, 0);
        if (R.Connected) {
            std::printf("%7u baud: connected to a silent device?\n", Baud);
            return;
        }
        Delays.push_back(R.DelayMs);
    }
    std::sort(Delays.begin(), Delays.end());
    std::printf("%7u baud, Base %4.0f ms, silent two-wire line, sign-on of %4zu characters "
                "(%6.0f ms on the line), %d runs: abort to end of Connect median %6.0f ms = "
                "%5.2f Base, max %6.0f ms = %5.2f Base\n",
                Baud, Base, SignOn, double(SignOn + 5) * 10000.0 / Baud, Runs,
                Delays[Delays.size() / 2], Delays[Delays.size() / 2] / Base, Delays.back(),
                Delays.back() / Base);
}

} // namespace

int main(int argc, char** argv) {
    const bool SilentOnly = argc > 1 && std::string(argv[1]) == "--silent-only";
    if (!SilentOnly) {
        RunEndless(2400, 7);
        RunEndless(9600, 7);
    }
    for (const size_t SignOn : {size_t{4}, size_t{255}}) {
        RunSilent(2400, SignOn, 5);
    }
    RunSilent(2400, 4096, SilentOnly ? 1 : 3);
    return 0;
}
