// SetBuffer against a simulated device that answers a good frame at once, through the real
// serial link on a pseudo-terminal at slow rates: the early answer needs its own time on the
// line, and a wait that missed it would take it for the answer to the data block.
#include "PtyEngineFixture.h"
#include "tools/sim/BootSim.h"

#include <numeric>
#include <string>
#include <vector>

namespace varnos::test {
namespace {

class EarlyAckTest : public PtyEngineFixture {};

TEST_F(EarlyAckTest, APageIsWrittenOnlyWithItsOwnAnswers) {
    struct Case {
        uint32_t Baud;
        bool OneWire;
        bool SpoiltBlock; // the device answers the first data block with rcInvalidChecksum
    };
    const Case Cases[] = {
        {2400, true, false}, {2400, true, true}, {2400, false, false}, {2400, false, true},
        {9600, true, false}, {9600, true, true}, {9600, false, false}, {9600, false, true},
    };
    for (const Case& C : Cases) {
        const std::string What = std::to_string(C.Baud) +
                                 (C.OneWire ? " baud, one wire" : " baud, two wires") +
                                 (C.SpoiltBlock ? ", spoilt block" : "");
        bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
        Config.earlySetBufferAck = true;
        Config.oneWire = C.OneWire;
        Config.baud = C.Baud;
        // Base as the application takes it; Buffer at its least, 1 ms.
        Start(Config, static_cast<int32_t>(1000000 / C.Baud));
        ASSERT_TRUE(Engine->Connect(false)) << What;
        EXPECT_EQ(Engine->GetCOM()->GetEchoMode(), C.OneWire) << What;
        Sim->withDevice([&C](bootsim::Device& D) {
            if (C.SpoiltBlock) {
                D.injectChecksumErrors(1, bootsim::cmdSetBuffer, bootsim::Stage::Data);
            }
            D.clearLog();
        });

        std::vector<uint8_t> Page(64);
        std::iota(Page.begin(), Page.end(), uint8_t{0x21});
        EXPECT_EQ(WriteFirstPage(Page), "") << What;

        // Success is reported only with the page on the device, when the device has carried
        // out what it was sent: every answer was read for its own command.
        EXPECT_EQ(DeviceFlash(Page.size()), Page) << What;
        Sim->withDevice([&](bootsim::Device& D) {
            int Blocks = 0;
            for (const bootsim::LogEntry& E : D.log()) {
                if (E.command == bootsim::cmdSetBuffer) {
                    ++Blocks;
                    EXPECT_EQ(E.dataSize, 64) << What;
                }
            }
            // A spoilt block is sent again.
            EXPECT_EQ(Blocks, C.SpoiltBlock ? 2 : 1) << What;
            ASSERT_FALSE(D.log().empty());
            EXPECT_EQ(D.log().back().command, bootsim::cmdWriteFlash) << What;
        });
        Engine->Disconnect();
    }
}

} // namespace
} // namespace varnos::test
