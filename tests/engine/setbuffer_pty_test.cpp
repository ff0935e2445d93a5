// SetBuffer against a simulated device that answers a good frame at once, through the real
// serial link on a pseudo-terminal at slow rates: the early answer needs its own time on the
// line, and a wait that missed it would take it for the answer to the data block.
#include "EngineFixture.h"
#include "tools/sim/BootSim.h"

#include <cctype>
#include <chrono>
#include <numeric>

namespace varnos::test {
namespace {

using Clock = std::chrono::steady_clock;

struct TLineCase {
    uint32_t Baud;
    bool OneWire;
    bool SpoiltBlock; // the device answers the first data block with rcInvalidChecksum
};

std::string Describe(const TLineCase& C) {
    return std::to_string(C.Baud) + (C.OneWire ? " baud, one wire" : " baud, two wires") +
           (C.SpoiltBlock ? ", spoilt block" : "");
}

class EarlyAckTest : public ::testing::TestWithParam<TLineCase> {
protected:
    TRecordingApp App;
    std::unique_ptr<bootsim::PtyServer> Sim;
    std::shared_ptr<TVarnostelica> Engine;

    void Start(const TLineCase& C) {
        bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
        Config.earlySetBufferAck = true;
        Config.oneWire = C.OneWire;
        Config.baud = C.Baud;
        Sim = std::make_unique<bootsim::PtyServer>(Config);
        Engine = std::make_shared<TVarnostelica>(
            App, TDeviceTable({DeviceTableHeader, Config.tableLine()}));
        // Base as the application takes it; Buffer at its least, 1 ms.
        App.Timeouts = {static_cast<int32_t>(1000000 / C.Baud), 0, 0, 0, 0, 0, 0};
        App.Open = [this, Rate = static_cast<int32_t>(C.Baud)] {
            ICOMPtr COM = OpenCOM(Sim->slavePath(), App);
            COM->SetParams(Rate, 0, 8, 0, "");
            return COM;
        };
        App.Watchdog = [this, Deadline = Clock::now() + std::chrono::seconds(20)] {
            if (Clock::now() > Deadline && Engine->GetState() == tsConnecting) {
                ADD_FAILURE() << "the connection attempt went on for 20 s";
                Engine->Abort();
            }
        };
    }
};

TEST_P(EarlyAckTest, APageIsWrittenOnlyWithItsOwnAnswers) {
    const TLineCase C = GetParam();
    Start(C);
    ASSERT_TRUE(Engine->Connect(false)) << Describe(C);
    EXPECT_EQ(Engine->GetCOM()->GetEchoMode(), C.OneWire) << Describe(C);
    if (C.SpoiltBlock) {
        Sim->withDevice([](bootsim::Device& D) {
            D.injectChecksumErrors(1, bootsim::cmdSetBuffer, bootsim::Stage::Data);
        });
    }
    Sim->withDevice([](bootsim::Device& D) { D.clearLog(); });

    std::vector<uint8_t> Page(64);
    std::iota(Page.begin(), Page.end(), uint8_t{0x21});
    std::string Failure;
    try {
        EXPECT_TRUE(Engine->SetAddr(0));
        EXPECT_TRUE(Engine->SetBuffer(Page.data(), static_cast<int32_t>(Page.size()), bmBuffer));
        EXPECT_TRUE(Engine->WriteFlash(1));
    } catch (const std::exception& E) {
        Failure = E.what();
    }
    EXPECT_EQ(Failure, "") << Describe(C);

    // Success is reported only with the page on the device, after the device has carried out
    // what it was sent: every answer was read for its own command.
    Sim->withDevice([&](bootsim::Device& D) {
        const std::vector<uint8_t> Written(D.flash().begin(), D.flash().begin() + 64);
        EXPECT_EQ(Written, Page) << Describe(C);
        int Blocks = 0;
        for (const bootsim::LogEntry& E : D.log()) {
            if (E.command == bootsim::cmdSetBuffer) {
                ++Blocks;
                EXPECT_EQ(E.dataSize, 64) << Describe(C);
            }
        }
        // A spoilt block is sent again.
        EXPECT_EQ(Blocks, C.SpoiltBlock ? 2 : 1) << Describe(C);
        ASSERT_FALSE(D.log().empty());
        EXPECT_EQ(D.log().back().command, bootsim::cmdWriteFlash) << Describe(C);
    });
    Engine->Disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    SlowRates, EarlyAckTest,
    ::testing::Values(TLineCase{2400, true, false}, TLineCase{2400, true, true},
                      TLineCase{2400, false, false}, TLineCase{2400, false, true},
                      TLineCase{9600, true, false}, TLineCase{9600, true, true},
                      TLineCase{9600, false, false}, TLineCase{9600, false, true}),
    [](const ::testing::TestParamInfo<TLineCase>& Info) {
        std::string Name = Describe(Info.param);
        for (char& Ch : Name) {
            Ch = std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
        }
        return Name;
    });

} // namespace
} // namespace varnos::test
