// The application of the benches that drive the engine over its serial link against the
// simulated device on a pseudo-terminal: it opens the link at the device's rate, takes Base as
// the application computes it (the time 1000 bits take at the rate) and says nothing.
#pragma once

#include "engine/VarnosIntf.h"
#include "tools/sim/BootSim.h"

#include <string>

namespace varnos::bench {

class TPtyBenchApp : public IApplication {
public:
    bootsim::PtyServer* Server = nullptr;
    int32_t Baud = 0;
    std::string SignOn = "BOOT";

    void ProcessMessages() override {}
    void Changed() override {}
    void Output(const std::string&, int32_t) override {}
    std::string GetFlashFile() override { return {}; }
    std::string GetEepromFile() override { return {}; }
    std::string GetCompiledFile() override { return {}; }
    std::string GetPassword() override { return {}; }
    std::string GetBootSign() override { return SignOn; }
    TTimeouts GetTimeouts() override { return {1000000 / Baud, 0, 0, 0, 0, 0, 0}; }
    ICOMPtr OpenCommunication() override {
        ICOMPtr Link = OpenCOM(Server->slavePath(), *this);
        Link->SetParams(Baud, 0, 8, 0, "");
        return Link;
    }
};

} // namespace varnos::bench
