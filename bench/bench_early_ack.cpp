// What SetAddr(0), SetBuffer(64 bytes) and WriteFlash(1) report against a simulated device that
// answers a good SetBuffer frame at once, through the serial link on a pseudo-terminal at slow
// rates, on one and two wires, with a clean data block and with one the device takes as
// spoilt: the result, whether the page on the device is right, and the data blocks it took.
#include "engine/Varnostelica.h"
#include "tools/sim/BootSim.h"

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace {

class QuietApp : public varnos::IApplication {
public:
    bootsim::PtyServer* Server = nullptr;
    int32_t Baud = 0;

    void ProcessMessages() override {}
    void Changed() override {}
    void Output(const std::string&, int32_t) override {}
    std::string GetFlashFile() override { return {}; }
    std::string GetEepromFile() override { return {}; }
    std::string GetCompiledFile() override { return {}; }
    std::string GetPassword() override { return {}; }
    std::string GetBootSign() override { return "BOOT"; }
    // Base as the application computes it; Buffer at its default, 1 ms.
    varnos::TTimeouts GetTimeouts() override { return {1000000 / Baud, 0, 0, 0, 1, 0, 0}; }
    varnos::ICOMPtr OpenCommunication() override {
        varnos::ICOMPtr Link = varnos::OpenCOM(Server->slavePath(), *this);
        Link->SetParams(Baud, 0, 8, 0, "");
        return Link;
    }
};

void Run(uint32_t Baud, bool OneWire, bool Spoilt) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.earlySetBufferAck = true;
    Config.oneWire = OneWire;
    Config.baud = Baud;
    bootsim::PtyServer Server(Config);
    QuietApp App;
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
