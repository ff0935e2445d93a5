// How long an abort takes to end a connection attempt while a device sends an info text that
// never ends: the engine and its serial link against the simulated device at a slow rate. The
// abort comes once the text is under way; the figure is the time from the request to the end of
// Connect, with the characters the device sent meanwhile.
#include "engine/Varnostelica.h"
#include "tools/sim/BootSim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class AbortingApp : public varnos::IApplication {
public:
    bootsim::PtyServer* Server = nullptr;
    varnos::IVarnostelica* Engine = nullptr;
    int32_t Baud = 0;
    uint64_t AbortAfter = 0; // bytes the device has sent when the user aborts
    uint64_t SentAtAbort = 0;
    Clock::time_point AbortedAt{};

    void ProcessMessages() override {
        if (SentAtAbort != 0)
            return;
        const uint64_t Sent =
            Server->withDevice([](bootsim::Device& D) { return D.bytesToHost(); });
        if (Sent >= AbortAfter) {
            SentAtAbort = Sent;
            AbortedAt = Clock::now();
            Engine->Abort();
        }
    }
    void Changed() override {}
    void Output(const std::string&, int32_t) override {}
    std::string GetFlashFile() override { return {}; }
    std::string GetEepromFile() override { return {}; }
    std::string GetCompiledFile() override { return {}; }
    std::string GetPassword() override { return {}; }
    std::string GetBootSign() override { return "BOOT"; }
    // Base as the application computes it: the time 1000 bits take at the rate.
    varnos::TTimeouts GetTimeouts() override { return {1000000 / Baud, 0, 0, 0, 0, 0, 0}; }
    varnos::ICOMPtr OpenCommunication() override {
        varnos::ICOMPtr Link = varnos::OpenCOM(Server->slavePath(), *this);
        Link->SetParams(Baud, 0, 8, 0, "");
        return Link;
    }
};

void Run(uint32_t Baud, int Runs) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.neverSilent = true;
    Config.baud = Baud;
    std::vector<double> Delays;
    uint64_t MostSent = 0;
    for (int Run = 0; Run < Runs; ++Run) {
        bootsim::PtyServer Server(Config);
        AbortingApp App;
        auto Engine = std::make_shared<varnos::TVarnostelica>(
            App, varnos::TDeviceTable({varnos::DeviceTableHeader, Config.tableLine()}));
        App.Server = &Server;
        App.Engine = Engine.get();
        App.Baud = int32_t(Baud);
        // The echo of the wake-up text, the identification and a little more than the first
        // few characters of the text, a little later at every run.
        App.AbortAfter = 9 + 5 + 20 + uint64_t(Run) * 7;
        if (Engine->Connect(false)) {
            std::printf("%7u baud: connected, no abort measured\n", Baud);
            return;
        }
        Delays.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - App.AbortedAt).count());
        const uint64_t Sent = Server.withDevice([](bootsim::Device& D) { return D.bytesToHost(); });
        MostSent = std::max(MostSent, Sent - App.SentAtAbort);
    }
    std::sort(Delays.begin(), Delays.end());
    std::printf("%7u baud, Base %4u ms, %d runs: abort to end of Connect min %.0f ms, median "
                "%.0f ms, max %.0f ms; at most %llu characters sent after the abort\n",
                Baud, 1000000 / Baud, Runs, Delays.front(), Delays[Delays.size() / 2],
                Delays.back(), static_cast<unsigned long long>(MostSent));
}

} // namespace

int main() {
    Run(2400, 7);
    Run(9600, 7);
    return 0;
}
