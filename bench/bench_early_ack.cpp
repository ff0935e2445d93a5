// What SetAddr(0), SetBuffer(64 bytes) and WriteFlash(1) report against a simulated device that
// answers a good SetBuffer frame at once, through the serial link on a pseudo-terminal at slow
// rates, on one and two wires, with a clean data block and with one the device takes as
// spoilt: the result, whether the page on the device is right, and the data blocks it took.
#include "PtyBenchApp.h"
#include "engine/Varnostelica.h"
#include "tools/sim/BootSim.h"

#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

void Run(uint32_t Baud, bool OneWire, bool Spoilt) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.earlySetBufferAck = true;
    Config.oneWire = OneWire;
    Config.baud = Baud;
    bootsim::PtyServer Server(Config);
    // Buffer at its least, 1 ms.
    varnos::bench::TPtyBenchApp App;
    App.Server = &Server;
    App.Baud = int32_t(Baud);
    auto Engine = std::make_shared<varnos::TVarnostelica>(
        App, varnos::TDeviceTable({varnos::DeviceTableHeader, Config.tableLine()}));
    std::printf("%6u baud  %-9s %-7s ", Baud, OneWire ? "one wire" : "two wires",
                Spoilt ? "spoilt" : "clean");
    if (!Engine->Connect(false)) {
        std::printf("no connection\n");
        return;
    }
    Server.withDevice([Spoilt](bootsim::Device& D) {
        if (Spoilt) {
            D.injectChecksumErrors(1, bootsim::cmdSetBuffer, bootsim::Stage::Data);
        }
        D.clearLog();
    });
    std::vector<uint8_t> Page(64);
    std::iota(Page.begin(), Page.end(), uint8_t{0x21});
    std::string Result = "success";
    try {
        Engine->SetAddr(0);
        Engine->SetBuffer(Page.data(), int32_t(Page.size()), varnos::bmBuffer);
        Engine->WriteFlash(1);
    } catch (const std::exception& E) {
        Result = E.what();
    }
    // The page when the result is reported, and once the device has taken every byte sent.
    const bool PageAtReport = Server.withDevice([&Page](bootsim::Device& D) {
        return std::equal(Page.begin(), Page.end(), D.flash().begin());
    });
    Server.waitFor([](const bootsim::Device& D) { return D.pendingBytes() == 0; },
                   std::chrono::seconds(2));
    const auto [PageRight, Blocks] = Server.withDevice([&Page](bootsim::Device& D) {
        int Taken = 0;
        for (const bootsim::LogEntry& E : D.log()) {
            Taken += E.command == bootsim::cmdSetBuffer && E.dataSize >= 0 ? 1 : 0;
        }
        return std::pair(std::equal(Page.begin(), Page.end(), D.flash().begin()), Taken);
    });
    std::printf("page at the report %-5s, later %-5s; data blocks taken %d; result: %s\n",
                PageAtReport ? "right" : "WRONG", PageRight ? "right" : "WRONG", Blocks,
                Result.c_str());
    Engine->Disconnect();
}

} // namespace

int main() {
    for (const uint32_t Baud : {2400u, 9600u}) {
        for (const bool OneWire : {true, false}) {
            for (const bool Spoilt : {false, true}) {
                Run(Baud, OneWire, Spoilt);
            }
        }
    }
    return 0;
}
