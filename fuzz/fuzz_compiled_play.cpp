// Plays arbitrary compiled streams on the in-process simulated device through the whole engine
// (player, command set, link CRCs). The first byte picks the device; when its low bit is set
// the stream gets a header that passes the device checks, with the options from the next two
// bytes, so that the records behind it are reached.
#include "SimLoopLink.h"
#include "engine/CompiledFile.h"
#include "engine/DeviceTable.h"
#include "engine/Varnostelica.h"
#include "tools/sim/BootSim.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace varnos;

class TQuietApp : public IApplication {
public:
    ICOMPtr Link;
    void ProcessMessages() override {}
    void Changed() override {}
    void Output(const std::string&, int32_t) override {}
    std::string GetFlashFile() override { return {}; }
    std::string GetEepromFile() override { return {}; }
    std::string GetCompiledFile() override { return {}; }
    std::string GetPassword() override { return "30313233343536373839303132333435"; }
    std::string GetBootSign() override { return "BOOT"; }
    TTimeouts GetTimeouts() override { return {1, 1, 1, 1, 1, 0, 0}; }
    ICOMPtr OpenCommunication() override { return Link; }
};

bootsim::DeviceConfig ConfigOf(uint8_t Choice) {
    switch (Choice % 4) {
    case 0:
        return bootsim::DeviceConfig::Mega8();
    case 1:
        return bootsim::DeviceConfig::Mega128Crypt();
    case 2:
        return bootsim::DeviceConfig::Tiny85();
    default:
        return bootsim::DeviceConfig::Mega16V1();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 3) {
        return 0;
    }
    bootsim::DeviceConfig config = ConfigOf(static_cast<uint8_t>(Data[0] >> 1));
    config.oneWire = (Data[0] & 0x20) != 0;
    bootsim::Device device(config);
    TQuietApp app;
    app.Link = std::make_shared<fuzzing::TSimLoopLink>(device);
    auto engine =
        std::make_shared<TVarnostelica>(app, TDeviceTable({DeviceTableHeader, config.tableLine()}));
    if (!engine->Connect(true)) {
        __builtin_trap(); // the simulated device always answers
    }

    TMemoryStream stream;
    if ((Data[0] & 1) != 0) {
        TCompiledHeader header;
        header.Signature = static_cast<int32_t>(config.signature);
        header.BootPages = config.bootPages;
        header.Version = config.version;
        header.Options = static_cast<uint16_t>(Data[1] << 8 | Data[2]);
        WriteCompiledHeader(stream, header);
    }
    stream.WriteBuffer(Data + 3, static_cast<int32_t>(Size - 3));
    try {
        engine->ExecuteCompiled(stream, (Data[0] & 0x40) != 0);
    } catch (const Exception&) {
        // Every failure of a stream or of the device is an Exception with its message.
    }
    engine->Disconnect();
    return 0;
}
