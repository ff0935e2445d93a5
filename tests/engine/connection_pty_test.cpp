// The connection against the simulated bootloader through the real serial link on a
// pseudo-terminal.
#include "PtyEngineFixture.h"
#include "tools/sim/BootSim.h"

#include <chrono>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

namespace varnos::test {
namespace {

using ::testing::ElementsAre;
using Line = TRecordingApp::TLine;
using Clock = std::chrono::steady_clock;

constexpr int32_t Base = 60;
const Line InfoTooLong{"Info text longer than 4096 characters: attempt refused", ocNote};

class PtyConnectionTest : public PtyEngineFixture {};

TEST_F(PtyConnectionTest, ConnectIdentifiesAndReadsTheInfoText) {
    Start(bootsim::DeviceConfig::Mega8());
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_THAT(App.Lines,
                ElementsAre(Line{"Connecting...", ocInfo}, Line{"Device connected", ocInfo}));
    EXPECT_EQ(Engine->GetState(), tsConnected);
    EXPECT_EQ(App.ChangedCount, 2);
    EXPECT_EQ(Engine->GetConnectionCount(), 1);
    EXPECT_TRUE(Engine->GetCOM()->GetEchoMode());
    EXPECT_EQ(Engine->GetName(), "ATmega8");
    EXPECT_EQ(Engine->GetInfo(), bootsim::DeviceConfig::Mega8().infoText);
    EXPECT_EQ(Engine->GetSignature(), 0x1E9307);
    EXPECT_EQ(Engine->GetAppFlashSize(), 8192 - 4 * 64);
    EXPECT_EQ(Engine->GetVersion(), 2);

    // Nested connections: only the last disconnect talks to the device.
    ASSERT_TRUE(Engine->Connect(true));
    EXPECT_EQ(Engine->GetState(), tsWorking);
    Engine->Disconnect();
    EXPECT_EQ(Engine->GetState(), tsConnected);
    EXPECT_EQ(Sim->withDevice([](bootsim::Device& D) { return D.runs(); }), 0);
    Engine->Disconnect();
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(App.Lines.back(), (Line{"Device disconnected", ocInfo}));
    EXPECT_TRUE(Sim->waitFor([](const bootsim::Device& D) { return D.runs() == 1; },
                             std::chrono::seconds(5)));
    Sim->withDevice([](bootsim::Device& D) {
        ASSERT_FALSE(D.log().empty());
        EXPECT_EQ(D.log().back().command, bootsim::cmdRun);
        EXPECT_EQ(D.log().back().param(), 1);
    });
    EXPECT_EQ(Engine->GetCOM(), nullptr);
}

TEST_F(PtyConnectionTest, VersionOneOnATwoWireLine) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega16V1();
    Config.oneWire = false;
    Config.infoText = "V1";
    Start(Config);
    // The device is still booting during the first attempt. (One that woke on it would take
    // the four NULs of the next wake-up text for a run command and answer that first.)
    Sim->withDevice([](bootsim::Device& D) { D.setSilent(true); });
    App.OnOutput = [this](const std::string& Msg) {
        if (Msg == "Switch to 2-Wire mode") {
            Sim->withDevice([](bootsim::Device& D) { D.setSilent(false); });
        }
    };
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_THAT(App.Lines,
                ElementsAre(Line{"Connecting...", ocInfo}, Line{"Switch to 2-Wire mode", ocNote},
                            Line{"Device connected", ocInfo}));
    EXPECT_FALSE(Engine->GetCOM()->GetEchoMode());
    EXPECT_EQ(Engine->GetName(), "ATmega16");
    EXPECT_EQ(Engine->GetInfo(), "V1");
    EXPECT_EQ(Engine->GetVersion(), 1);
    Engine->Disconnect();
}

TEST_F(PtyConnectionTest, TwoWireDeviceWithALongInfoTextConnectsAtItsFirstAnswer) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.oneWire = false;
    Config.infoText = "Bootloader 2.3, (c) the board's maker"; // far longer than the wake-up
    Start(Config);
    Sim->withDevice([](bootsim::Device& D) { D.eeprom()[0x10] = 0xA5; });
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_THAT(App.Lines,
                ElementsAre(Line{"Connecting...", ocInfo}, Line{"Switch to 2-Wire mode", ocNote},
                            Line{"Device connected", ocInfo}));
    EXPECT_EQ(Engine->GetInfo(), Config.infoText);
    EXPECT_FALSE(Engine->GetCOM()->GetEchoMode());
    EXPECT_EQ(Sim->withDevice([](bootsim::Device& D) { return D.wakeUps(); }), 1)
        << "the first answer was taken, not thrown away as an echo";
    // Commands work in two-wire mode.
    uint8_t Buffer[2] = {};
    ASSERT_TRUE(Engine->ReadEeprom(Buffer, 2, 0x10));
    EXPECT_EQ(Buffer[0], 0xA5);
    Engine->Disconnect();
}

TEST_F(PtyConnectionTest, SpoiledEchoOnAOneWireLineEndsInOneWireMode) {
    struct Case {
        const char* What;
        std::function<void(bootsim::Device&)> Spoil;
        bool SilentFirst; // the device answers only once the engine has switched to two-wire
        std::vector<Line> Lines;
    };
    const std::vector<Line> Plain{{"Connecting...", ocInfo}, {"Device connected", ocInfo}};
    const Case Cases[] = {
        {"one byte damaged", [](bootsim::Device& D) { D.damageEcho(1); }, false, Plain},
        {"a whole echo damaged", [](bootsim::Device& D) { D.damageEcho(9); }, false, Plain},
        {"three bytes lost", [](bootsim::Device& D) { D.loseEcho(3); }, false, Plain},
        // No echo at all looks like separate wires, until an echo comes back whole again.
        {"a whole echo lost",
         [](bootsim::Device& D) { D.loseEcho(9); },
         true,
         {{"Connecting...", ocInfo},
          {"Switch to 2-Wire mode", ocNote},
          {"Device connected", ocInfo}}},
    };
    for (const Case& C : Cases) {
        App.Lines.clear();
        Start(bootsim::DeviceConfig::Mega8());
        Sim->withDevice([&C](bootsim::Device& D) {
            C.Spoil(D);
            D.setSilent(C.SilentFirst);
            D.eeprom()[3] = 0x3C;
        });
        App.OnOutput = [this](const std::string& Msg) {
            if (Msg == "Switch to 2-Wire mode") {
                Sim->withDevice([](bootsim::Device& D) { D.setSilent(false); });
            }
        };
        // A connection locked in the wrong mode would try for ever: give up after a while.
        int Served = 0;
        App.OnProcessMessages = [&] {
            if (++Served == 500) {
                Engine->Abort();
            }
        };
        ASSERT_TRUE(Engine->Connect(false)) << C.What;
        EXPECT_EQ(App.Lines, C.Lines) << C.What;
        EXPECT_TRUE(Engine->GetCOM()->GetEchoMode()) << C.What;
        // Commands work, their echo taken off the line.
        App.OnProcessMessages = nullptr;
        uint8_t Buffer[4] = {};
        ASSERT_TRUE(Engine->ReadEeprom(Buffer, 4, 0)) << C.What;
        EXPECT_EQ(Buffer[3], 0x3C) << C.What;
        Engine->Disconnect();
    }
    App.OnOutput = nullptr;
}

TEST_F(PtyConnectionTest, LineThatNeverFallsSilentIsNoConnection) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.neverSilent = true;
    Config.baud = 115200; // a line busy at its full rate
    Start(Config);
    int Served = 0;
    App.OnProcessMessages = [&] {
        ++Served;
        // The loop goes on after the first attempt; then the user gives up. Far more than the
        // longest info text in the first attempt is a fault: give up as well.
        const auto [WakeUps, Sent] = Sim->withDevice(
            [](bootsim::Device& D) { return std::pair(D.wakeUps(), D.bytesToHost()); });
        if (WakeUps >= 2 || Sent > 2 * 4096) {
            Engine->Abort();
        }
    };
    EXPECT_FALSE(Engine->Connect(false));
    EXPECT_THAT(App.Lines, ElementsAre(Line{"Connecting...", ocInfo}, InfoTooLong,
                                       Line{"aborted by User", ocNote}));
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Engine->GetInfo(), "");
    // The window was served while the info text streamed in (more than 4096 characters).
    EXPECT_GT(Served, 10);
    EXPECT_GT(Sim->withDevice([](bootsim::Device& D) { return D.bytesToHost(); }), 4096u);
}

TEST_F(PtyConnectionTest, AbortDuringAnEndlessInfoTextEndsTheAttempt) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.neverSilent = true;
    Config.baud = 2400; // the longest info text would take 17 s
    Start(Config);
    App.Timeouts.Base = 1000000 / 2400;
    uint64_t SentAtAbort = 0;
    App.OnProcessMessages = [&] {
        // The echo (9 bytes), the identification (5) and some of the text have come.
        const uint64_t Sent = Sim->withDevice([](bootsim::Device& D) { return D.bytesToHost(); });
        if (SentAtAbort == 0 && Sent >= 9 + 5 + 40) {
            SentAtAbort = Sent;
            Engine->Abort();
        }
    };
    EXPECT_FALSE(Engine->Connect(false));
    const uint64_t SentAfterAbort =
        Sim->withDevice([](bootsim::Device& D) { return D.bytesToHost(); }) - SentAtAbort;
    ASSERT_GT(SentAtAbort, 0u);
    EXPECT_THAT(App.Lines,
                ElementsAre(Line{"Connecting...", ocInfo}, Line{"aborted by User", ocNote}));
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Engine->GetCOM(), nullptr);
    EXPECT_TRUE(Sim->withDevice([](bootsim::Device& D) { return D.chattering(); }))
        << "the device never stopped talking: the abort ended the attempt";
    // The text was not read on to its longest length.
    EXPECT_LT(SentAfterAbort, 2048u);
}

// The device answers once the whole wake-up text has reached it, which at a slow rate is long
// after the port took the text: the reply's wait starts only then.
TEST_F(PtyConnectionTest, LongSignOnAtASlowRateWakesTheDeviceOnce) {
    for (const bool OneWire : {false, true}) {
        App.Lines.clear();
        bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
        Config.oneWire = OneWire;
        Config.signOn = std::string(120, 'S');
        Config.baud = 9600;
        Start(Config);
        App.Timeouts.Base = 1000000 / 9600;
        Sim->withDevice([](bootsim::Device& D) { D.eeprom()[2] = 0x6B; });
        ASSERT_TRUE(Engine->Connect(false)) << OneWire;
        std::vector<Line> Expected{{"Connecting...", ocInfo}, {"Device connected", ocInfo}};
        if (!OneWire) {
            Expected.insert(Expected.begin() + 1, Line{"Switch to 2-Wire mode", ocNote});
        }
        EXPECT_EQ(App.Lines, Expected) << OneWire;
        EXPECT_EQ(Sim->withDevice([](bootsim::Device& D) { return D.wakeUps(); }), 1) << OneWire;
        // No stale answer waits on the line: a command gets its own.
        uint8_t Buffer[4] = {};
        ASSERT_TRUE(Engine->ReadEeprom(Buffer, 4, 0)) << OneWire;
        EXPECT_EQ(Buffer[2], 0x6B) << OneWire;
        Engine->Disconnect();
    }
}

// On a silent line every attempt waits for its wake-up text to leave the line, which takes
// long with a long sign-on at a slow rate; an abort ends that wait too, and no second attempt
// in two-wire mode follows it.
TEST_F(PtyConnectionTest, AbortWhileALongWakeUpTextLeavesASlowLineEndsWithinBase) {
    for (const size_t SignOn : {size_t{4}, size_t{255}}) {
        App.Lines.clear();
        bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
        Config.oneWire = false;
        Config.signOn = std::string(SignOn, 'S');
        Config.baud = 2400;
        Start(Config, 1000000 / 2400);
        Sim->withDevice([](bootsim::Device& D) { D.setSilent(true); });
        Clock::time_point Requested{};
        App.OnProcessMessages = [&] {
            // Once the wake-up text has started on its way to the device.
            if (Requested == Clock::time_point{} &&
                Sim->withDevice([](bootsim::Device& D) { return D.bytesFromHost(); }) > 0) {
                Requested = Clock::now();
                Engine->Abort();
            }
        };
        EXPECT_FALSE(Engine->Connect(false)) << SignOn;
        const auto Took = Clock::now() - Requested;
        EXPECT_THAT(App.Lines,
                    ElementsAre(Line{"Connecting...", ocInfo}, Line{"aborted by User", ocNote}))
            << SignOn;
        // One Base period, and half of one more for a busy machine.
        EXPECT_LT(Took, std::chrono::milliseconds(App.Timeouts.Base * 3 / 2)) << SignOn;
        App.OnProcessMessages = nullptr;
    }
}

// Bytes of an earlier session still on their way (a program killed in the middle of a
// transfer: its wake-up, an address and part of a data block, and the echo or the answers of
// the device) never make a wake-up succeed: the connection takes the line for what it is, and
// the first commands work.
TEST_F(PtyConnectionTest, LeftOverBytesOfAKilledSessionDoNotDecideTheLineKind) {
    struct Case {
        uint32_t Baud;
        bool OneWire;
    };
    for (const Case C : {Case{2400, true}, Case{2400, false}, Case{115200, true}}) {
        const std::string What =
            std::to_string(C.Baud) + (C.OneWire ? " baud, one wire" : " baud, two wires");
        App.Lines.clear();
        bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
        Config.oneWire = C.OneWire;
        Config.baud = C.Baud;
        Start(Config, static_cast<int32_t>(1000000 / C.Baud));

        TByteArray Stale{0, 0, 0, 0, '\r', 'B', 'O', 'O', 'T'};
        Stale = Concat(Stale, WithCrc({0xFF, 0x00, 0x00, 0x00}));
        Stale = Concat(Stale, WithCrc({0xFE, 0x00, 0x00, 0x40}));
        Stale.resize(100, 0x5A); // the data block, cut short
        {
            const int Fd = ::open(Sim->slavePath().c_str(), O_RDWR | O_NOCTTY);
            ASSERT_GE(Fd, 0);
            ASSERT_EQ(::write(Fd, Stale.data(), Stale.size()), static_cast<ssize_t>(Stale.size()));
            ::close(Fd); // killed: what it wrote is still on the line
        }
        // The new program starts while those bytes are under way.
        ASSERT_TRUE(Sim->waitFor([](const bootsim::Device& D) { return D.bytesFromHost() >= 20; },
                                 std::chrono::seconds(5)));
        ASSERT_TRUE(Engine->Connect(false)) << What;
        std::vector<Line> Expected{{"Connecting...", ocInfo}, {"Device connected", ocInfo}};
        if (!C.OneWire) {
            Expected.insert(Expected.begin() + 1, Line{"Switch to 2-Wire mode", ocNote});
        }
        EXPECT_EQ(App.Lines, Expected) << What;
        EXPECT_EQ(Engine->GetCOM()->GetEchoMode(), C.OneWire) << What;

        const std::vector<uint8_t> Page(64, 0xA7);
        EXPECT_EQ(WriteFirstPage(Page), "") << What;
        EXPECT_EQ(DeviceFlash(Page.size()), Page) << What;
        Engine->Disconnect();
    }
}

// The cap on the info text holds also where the whole text comes with the reply to a wake-up
// text that is longer still (two wires: the reply is read up to the wake-up text's length).
TEST_F(PtyConnectionTest, InfoTextCapHoldsWithinTheReplyToALongSignOn) {
    struct Case {
        size_t InfoLength;
        bool Connects;
    };
    for (const Case C : {Case{4096, true}, Case{4097, false}, Case{9000, false}}) {
        App.Lines.clear();
        bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
        Config.oneWire = false;
        Config.signOn = std::string(10000, 'S');
        Config.infoText = std::string(C.InfoLength, 'i');
        Start(Config);
        App.OnOutput = [this](const std::string& Msg) {
            if (Msg == InfoTooLong.Msg) {
                Engine->Abort();
            }
        };
        EXPECT_EQ(Engine->Connect(false), C.Connects) << C.InfoLength;
        if (C.Connects) {
            EXPECT_THAT(App.Lines, ElementsAre(Line{"Connecting...", ocInfo},
                                               Line{"Switch to 2-Wire mode", ocNote},
                                               Line{"Device connected", ocInfo}));
            EXPECT_TRUE(Engine->GetInfo() == Config.infoText) << Engine->GetInfo().size();
            Engine->Disconnect();
        } else {
            EXPECT_THAT(App.Lines, ElementsAre(Line{"Connecting...", ocInfo}, InfoTooLong,
                                               Line{"aborted by User", ocNote}))
                << C.InfoLength;
            EXPECT_EQ(Engine->GetInfo().size(), 0u) << C.InfoLength;
        }
    }
    App.OnOutput = nullptr;
}

TEST_F(PtyConnectionTest, DisconnectWhileConnectingAbortsWithinAboutBase) {
    Start(bootsim::DeviceConfig::Mega8());
    Sim->withDevice([](bootsim::Device& D) { D.setSilent(true); });
    Clock::time_point Requested{};
    int Waits = 0;
    App.OnProcessMessages = [&] {
        // Let a few attempts pass, then ask once.
        if (++Waits == 20) {
            Requested = Clock::now();
            Engine->Disconnect();
        }
    };
    EXPECT_FALSE(Engine->Connect(false));
    const auto Took = Clock::now() - Requested;
    EXPECT_THAT(App.Lines,
                ElementsAre(Line{"Connecting...", ocInfo}, Line{"aborted by User", ocNote}));
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Engine->GetConnectionCount(), 0);
    EXPECT_EQ(Engine->GetCOM(), nullptr);
    // The attempt under way ends after at most one read timeout; allow for a slow machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Took).count(), 20 * Base);
    EXPECT_GE(Sim->withDevice([](bootsim::Device& D) { return D.bytesFromHost(); }), 9u);

    // The port is free again: a new connection works once the device answers.
    Sim->withDevice([](bootsim::Device& D) { D.setSilent(false); });
    App.OnProcessMessages = nullptr;
    EXPECT_TRUE(Engine->Connect(false));
    Engine->Disconnect();
}

TEST_F(PtyConnectionTest, SupportBitsComeBackAtTheLastDisconnect) {
    Start(bootsim::DeviceConfig::Mega8());
    ASSERT_TRUE(Engine->Connect(false));
    Sim->withDevice([](bootsim::Device& D) { D.refuseOptionalCommands(); });
    uint8_t Buffer[4];
    EXPECT_THROW(Engine->ReadEeprom(Buffer, 4, 0), Exception);
    EXPECT_THROW(Engine->VerifyFlash(1), Exception);
    EXPECT_EQ(Engine->GetSupport(), 0xF00 & ~spReadEeprom & ~spVerifyFlash);
    EXPECT_FALSE(Engine->ReadEeprom(Buffer, 4, 0));
    Engine->Disconnect();
    EXPECT_EQ(Engine->GetSupport(), 0xF00);
}

} // namespace
} // namespace varnos::test
