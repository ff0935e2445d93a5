// An engine over the real serial link to the simulated device on a pseudo-terminal.
#pragma once

#include "EngineFixture.h"
#include "tools/sim/BootSim.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace varnos::test {

class PtyEngineFixture : public ::testing::Test {
protected:
    TRecordingApp App;
    std::unique_ptr<bootsim::PtyServer> Sim;
    std::shared_ptr<TVarnostelica> Engine;

    // A device on a line at Config.baud (115200 when the line is not paced); Base in ms.
    void Start(const bootsim::DeviceConfig& Config, int32_t Base = 60) {
        using Clock = std::chrono::steady_clock;
        Sim = std::make_unique<bootsim::PtyServer>(Config);
        Engine = std::make_shared<TVarnostelica>(
            App, TDeviceTable({DeviceTableHeader, Config.tableLine()}));
        App.Timeouts = {Base, 0, 0, 0, 0, 0, 0};
        App.BootSign = Config.signOn;
        App.StateOf = [this] { return Engine->GetState(); };
        const int32_t Rate = Config.baud > 0 ? static_cast<int32_t>(Config.baud) : 115200;
        App.Open = [this, Rate] {
            ICOMPtr COM = OpenCOM(Sim->slavePath(), App);
            COM->SetParams(Rate, 0, 8, 0, "");
            return COM;
        };
        // Every test here ends its connection attempts within a few seconds; one that goes on
        // is a fault, and the abort makes it fail instead of hanging the run.
        App.Watchdog = [this, Deadline = Clock::now() + std::chrono::seconds(20)] {
            if (Clock::now() > Deadline && Engine->GetState() == tsConnecting) {
                ADD_FAILURE() << "the connection attempt went on for 20 s";
                Engine->Abort();
            }
        };
    }

    // SetAddr(0), SetBuffer of Page and WriteFlash(1): empty when each reported success, else
    // what went wrong.
    std::string WriteFirstPage(const std::vector<uint8_t>& Page) {
        try {
            const bool Sent =
                Engine->SetAddr(0) &&
                Engine->SetBuffer(Page.data(), static_cast<int32_t>(Page.size()), bmBuffer) &&
                Engine->WriteFlash(1);
            return Sent ? "" : "a command was not sent";
        } catch (const std::exception& E) {
            return E.what();
        }
    }
    // The first Size bytes of the device's FLASH.
    std::vector<uint8_t> DeviceFlash(size_t Size) {
        return Sim->withDevice([Size](bootsim::Device& D) {
            return std::vector<uint8_t>(D.flash().begin(),
                                        D.flash().begin() + static_cast<std::ptrdiff_t>(Size));
        });
    }
};

} // namespace varnos::test
