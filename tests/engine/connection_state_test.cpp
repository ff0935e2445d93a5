// The engine's counted connection, wake-up loop, abort and disconnect over the in-memory link.
#include "EngineFixture.h"

#include <gmock/gmock.h>

namespace varnos::test {
namespace {

using ::testing::ElementsAre;
using Kind = TFakeCOM::TKind;
using Line = TRecordingApp::TLine;

const TByteArray WakeUpText = {0, 0, 0, 0, 0x0D, 'B', 'O', 'O', 'T'};
const Line InfoTooLong{"Info text longer than 4096 characters: attempt refused", ocNote};

using ConnectionTest = EngineFixture;

TEST_F(ConnectionTest, ConnectToDeviceThatAnswersAtOnce) {
    App.Timeouts = {40, 1, 2, 3, 0, 0, 0};
    AnswerWakeUp(PartIdent(0x35), "AB\x01");
    ASSERT_TRUE(Engine->Connect(false));

    EXPECT_THAT(App.Lines,
                ElementsAre(Line{"Connecting...", ocInfo}, Line{"Device connected", ocInfo}));
    EXPECT_EQ(Engine->GetState(), tsConnected);
    EXPECT_EQ(Engine->GetConnectionCount(), 1);
    EXPECT_THAT(App.ChangedStates, ElementsAre(tsConnecting, tsConnected));
    EXPECT_EQ(Engine->GetCOM(), COM);

    // Line setup (the wake-up takes its echo off the line itself), then the wake-up text; the
    // echo that came back sets one-wire mode, then the CRCs start afresh.
    const auto Setup = COM->Events;
    ASSERT_GE(Setup.size(), 4u);
    EXPECT_EQ(Setup[0].Kind, Kind::Timeout);
    EXPECT_EQ(Setup[0].Value, 40);
    EXPECT_EQ(Setup[1].Kind, Kind::Echo);
    EXPECT_EQ(Setup[1].Value, 0);
    EXPECT_EQ(Setup[2].Kind, Kind::DTR);
    EXPECT_EQ(Setup[2].Value, 1);
    EXPECT_TRUE(COM->Of(Kind::RTS).empty());
    EXPECT_THAT(COM->Writes(), ElementsAre(WakeUpText));
    ASSERT_EQ(COM->Of(Kind::Echo).size(), 2u);
    EXPECT_EQ(COM->Of(Kind::Echo)[1].Value, 1);
    EXPECT_EQ(COM->Events.back().Kind, Kind::ResetCRC);
    EXPECT_TRUE(COM->GetEchoMode());

    // Device values, info text without its terminator, timeouts raised to their floors.
    EXPECT_EQ(Engine->GetName(), "PARTNAME");
    EXPECT_EQ(Engine->GetInfo(), "AB");
    EXPECT_EQ(Engine->GetCaps(), 0x35);
    EXPECT_EQ(Engine->GetSupport(), 0xF05);
    EXPECT_EQ(Engine->GetEngineTimeouts(), (TTimeouts{40, 5, 10, 5, 1, 0, 0}));
}

TEST_F(ConnectionTest, InfoTextEmptyWhenTheDeviceFallsSilentAfterIdentifying) {
    AnswerWakeUp(PartIdent());
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_EQ(Engine->GetInfo(), "");
}

TEST_F(ConnectionTest, EightBitTextsOnTheWireAreLatin1) {
    App.BootSign = "B\xC3\xA9"; // "Bé" in UTF-8 goes out as the byte $E9
    AnswerWakeUp(PartIdent(), "\xA9 2006\x0D");
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_THAT(COM->Writes(), ElementsAre(TByteArray{0, 0, 0, 0, 0x0D, 'B', 0xE9}));
    EXPECT_EQ(Engine->GetInfo(), "\xC2\xA9 2006");
}

TEST_F(ConnectionTest, LineThatNeverFallsSilentEndsTheAttemptAsAFailedOne) {
    // A text of the longest length and its end mark is still taken.
    AnswerEachWrite({Concat(PartIdent(0x31), TByteArray(4097, 'x'))});
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_EQ(Engine->GetInfo(), std::string(4096, 'x'));
    Engine->Disconnect();

    // One character more, and the line has not fallen silent: no bootloader that answered. The
    // protocol says why the attempt was refused; the wake-up loop goes on, the next answer
    // connects.
    App.Lines.clear();
    COM = std::make_shared<TFakeCOM>(App);
    AnswerEachWrite({Concat(PartIdent(0x35), TByteArray(100000, 'x')), PartIdent(0x32)});
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_THAT(COM->Writes(), ElementsAre(WakeUpText, WakeUpText));
    EXPECT_THAT(App.Lines, ElementsAre(Line{"Connecting...", ocInfo}, InfoTooLong,
                                       Line{"Device connected", ocInfo}));
    EXPECT_EQ(Engine->GetInfo(), "");
    EXPECT_EQ(Engine->GetCaps(), 0x32);
    Engine->Disconnect();

    // A line that streams at every attempt keeps the connection from being made until the
    // user gives up, with one line for each attempt refused. (The clock stands still: the
    // abort's grace period does not cut the last text short.)
    Engine->SetTickClock([] { return 0u; });
    App.Lines.clear();
    COM = std::make_shared<TFakeCOM>(App);
    int Attempts = 0;
    COM->Peer = [&](const TByteArray&) {
        COM->Answer(Concat(PartIdent(), TByteArray(5000, 'x')));
        if (++Attempts == 3) {
            Engine->Abort();
        }
    };
    EXPECT_FALSE(Engine->Connect(false));
    EXPECT_EQ(Attempts, 3);
    EXPECT_THAT(App.Lines, ElementsAre(Line{"Connecting...", ocInfo}, InfoTooLong, InfoTooLong,
                                       InfoTooLong, Line{"aborted by User", ocNote}));
    EXPECT_EQ(Engine->GetCaps(), 0x32) << "the device values of the last connection stay";
}

TEST_F(ConnectionTest, TwoWireLineSwitchesOnceAndConnects) {
    COM->EchoLine = false;
    COM->Peer = [this](const TByteArray&) {
        COM->Answer(PartIdent());
        COM->Peer = nullptr;
    };
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_THAT(App.Lines,
                ElementsAre(Line{"Connecting...", ocInfo}, Line{"Switch to 2-Wire mode", ocNote},
                            Line{"Device connected", ocInfo}));
    EXPECT_FALSE(COM->GetEchoMode());
    EXPECT_EQ(Engine->GetState(), tsConnected);
}

TEST_F(ConnectionTest, RetriesUntilAnAnswerIdentifiesTheDevice) {
    // Silence, a short answer, an answer of an unknown device, then the right one.
    AnswerEachWrite({{}, {0x93, 0x07}, {0x12, 0x34, 0x02, 0x00, 0x30}, PartIdent()});
    ASSERT_TRUE(Engine->Connect(false));
    EXPECT_THAT(COM->Writes(), ElementsAre(WakeUpText, WakeUpText, WakeUpText, WakeUpText));
    EXPECT_THAT(App.Messages(), ElementsAre("Connecting...", "Device connected"));
}

TEST_F(ConnectionTest, DisconnectWhileConnectingAbortsAfterTheAttempt) {
    Engine->Abort(); // nothing to abort yet
    EXPECT_EQ(App.ChangedCount, 0);
    int Waits = 0;
    App.OnProcessMessages = [&] {
        if (++Waits == 3) {
            Engine->Disconnect();
            EXPECT_EQ(Engine->GetState(), tsAborting);
            EXPECT_FALSE(Engine->Connect(true)); // entered again: refused at once
        }
    };
    EXPECT_FALSE(Engine->Connect(false));
    EXPECT_EQ(Waits, 3); // the loop stopped right after the attempt that saw the request
    EXPECT_THAT(App.Lines,
                ElementsAre(Line{"Connecting...", ocInfo}, Line{"aborted by User", ocNote}));
    EXPECT_THAT(App.ChangedStates, ElementsAre(tsConnecting, tsAborting, tsDisconnected));
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Engine->GetConnectionCount(), 0);
    EXPECT_EQ(Engine->GetCOM(), nullptr);
    EXPECT_EQ(COM.use_count(), 1); // the engine let the link go
}

TEST_F(ConnectionTest, AbortDuringTheIdentifyingAttemptStillConnects) {
    COM->Peer = [this](const TByteArray&) {
        Engine->Abort();
        COM->Answer(PartIdent());
        COM->Peer = nullptr;
    };
    EXPECT_TRUE(Engine->Connect(false));
    EXPECT_EQ(Engine->GetState(), tsConnected);
}

TEST_F(ConnectionTest, AbortWhileTheInfoTextComesEndsTheAttemptOneBasePeriodLater) {
    // Every look at the clock takes a millisecond; the engine looks once per character while
    // an abort is pending, so Base (50 ms) lets about 50 characters come after the request.
    uint32_t Ticks = 0;
    Engine->SetTickClock([&Ticks] { return ++Ticks; });
    struct Case {
        const char* What;
        size_t Characters; // info text and end mark, then silence
        bool Connects;
    };
    const Case Cases[] = {
        {"a text that ends within the period", 20, true},
        {"a text that ends after the period", 3000, false},
        {"a text longer than any the engine takes", 100000, false},
    };
    for (const Case& C : Cases) {
        App.Lines.clear();
        COM = std::make_shared<TFakeCOM>(App);
        const size_t Sent = PartIdent().size() + C.Characters;
        COM->Peer = [&](const TByteArray&) {
            Engine->Abort();
            COM->Answer(Concat(PartIdent(), TByteArray(C.Characters, 'x')));
            COM->Peer = nullptr;
        };
        EXPECT_EQ(Engine->Connect(false), C.Connects) << C.What;
        if (C.Connects) {
            EXPECT_EQ(Engine->GetInfo(), std::string(C.Characters - 1, 'x')) << C.What;
            EXPECT_THAT(App.Messages(), ElementsAre("Connecting...", "Device connected")) << C.What;
            Engine->Disconnect();
        } else {
            EXPECT_THAT(App.Lines,
                        ElementsAre(Line{"Connecting...", ocInfo}, Line{"aborted by User", ocNote}))
                << C.What;
            // The reading stopped long before the longest text would have ended it.
            EXPECT_LT(Sent - COM->Rx.size(), 1000u) << C.What;
            EXPECT_EQ(COM->Writes().size(), 1u) << C.What;
        }
    }
}

TEST_F(ConnectionTest, NestedConnectionsCountAndOnlyTheLastDisconnects) {
    ConnectTo();
    ASSERT_TRUE(Engine->Connect(true));
    EXPECT_EQ(Engine->GetState(), tsWorking);
    EXPECT_EQ(Engine->GetConnectionCount(), 2);
    EXPECT_TRUE(App.Lines.empty());
    ASSERT_TRUE(Engine->Connect(false)); // no state change while working
    EXPECT_EQ(Engine->GetState(), tsWorking);
    Engine->Disconnect();
    Engine->Disconnect();
    EXPECT_EQ(Engine->GetState(), tsConnected);
    EXPECT_EQ(Engine->GetConnectionCount(), 1);
    EXPECT_TRUE(COM->Events.empty()); // nothing sent
    EXPECT_TRUE(App.Lines.empty());

    Engine->Abort(); // a connection is no attempt; nothing happens
    EXPECT_EQ(App.ChangedStates, (std::vector<TConnectionState>{tsWorking, tsConnected}));

    COM->Peer = [this](const TByteArray&) { COM->Answer({0x30}); };
    Engine->Disconnect();
    EXPECT_THAT(App.Lines, ElementsAre(Line{"Device disconnected", ocInfo}));
    EXPECT_THAT(COM->Writes(), ElementsAre(WithCrc({cmdRun, 0x01})));
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Engine->GetConnectionCount(), 0);
    EXPECT_EQ(Engine->GetCOM(), nullptr);
    // The device values stay for the pages that show them.
    EXPECT_EQ(Engine->GetName(), "PARTNAME");
}

TEST_F(ConnectionTest, LastDisconnectIgnoresAFailedRunAndRestoresSupportBits) {
    ConnectTo();
    AnswerEachWrite({{rcInvalidCommand}});
    EXPECT_THROW(Engine->VerifyFlash(1), Exception);
    EXPECT_EQ(Engine->GetSupport() & spVerifyFlash, 0);
    COM->Peer = [this](const TByteArray&) { COM->Answer({rcProgrammingFailed}); };
    Engine->Disconnect();
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Engine->GetSupport(), 0xF00);
}

TEST_F(ConnectionTest, FailuresOfTheLinkEndTheAttemptWithAnErrorLine) {
    struct Case {
        const char* What;
        std::function<ICOMPtr()> Open;
        std::string Message;
    };
    const Case Cases[] = {
        {"open raises", []() -> ICOMPtr { throw Exception("Error: can not open port \"x\""); },
         "Error: can not open port \"x\""},
        {"no link", [] { return ICOMPtr(); },
         "Error: Application.OpenCommunication provides no communication interface"},
        {"write fails",
         [this] {
             COM->Peer = [](const TByteArray&) { throw ECOMWriteError("ICOM: write error."); };
             return COM;
         },
         "ICOM: write error."},
    };
    for (const Case& C : Cases) {
        App.Lines.clear();
        App.ChangedStates.clear();
        App.Open = C.Open;
        EXPECT_FALSE(Engine->Connect(false)) << C.What;
        EXPECT_THAT(App.Lines, ElementsAre(Line{"Connecting...", ocInfo}, Line{C.Message, ocError}))
            << C.What;
        EXPECT_THAT(App.ChangedStates, ElementsAre(tsConnecting, tsDisconnected)) << C.What;
        EXPECT_EQ(Engine->GetConnectionCount(), 0) << C.What;
        EXPECT_EQ(Engine->GetCOM(), nullptr) << C.What;
    }
}

TEST_F(ConnectionTest, FailedIdentificationKeepsThePreviousDeviceValues) {
    ConnectTo({0x95, 0x87, 0x02, 0x08, 0x31});
    Engine->Disconnect();
    ASSERT_EQ(Engine->GetName(), "BIGPART, BIGALIAS");

    // Unknown devices answer until the user gives up.
    int Attempts = 0;
    COM->Peer = [&](const TByteArray&) {
        COM->Answer({0x93, 0x07, 0x02, 0x05, 0x30});
        if (++Attempts == 2) {
            Engine->Abort();
        }
    };
    EXPECT_FALSE(Engine->Connect(false));
    EXPECT_EQ(Engine->GetName(), "BIGPART, BIGALIAS");
    EXPECT_EQ(Engine->GetCaps(), 0x31);
    EXPECT_EQ(Engine->GetDeviceData().BootPages, 8);
    EXPECT_EQ(Engine->GetBufferSize(), 2560 - 128);
}

TEST_F(ConnectionTest, RtsPulseLevelsAndIntervals) {
    struct Case {
        int32_t Pulse;
        int32_t Interval;
        int Attempts;
        std::vector<int32_t> Levels; // every RTS change in order
    };
    const Case Cases[] = {
        // Idle on, off for the pulse before attempts 1, 4 and 7.
        {20, 3, 7, {1, 0, 1, 0, 1, 0, 1}},
        {-20, 3, 7, {0, 1, 0, 1, 0, 1, 0}},
        {20, 0, 4, {1, 0, 1}},
        {20, 1, 3, {1, 0, 1, 0, 1, 0, 1}},
        {0, 3, 4, {}},
    };
    for (const Case& C : Cases) {
        SetUp();
        App.Timeouts.RTSPulse = C.Pulse;
        App.Timeouts.RTSInterval = C.Interval;
        std::vector<TByteArray> Answers(static_cast<size_t>(C.Attempts - 1));
        Answers.push_back(PartIdent());
        AnswerEachWrite(Answers);
        ASSERT_TRUE(Engine->Connect(false));
        std::vector<int32_t> Levels;
        for (const auto& E : COM->Of(Kind::RTS)) {
            Levels.push_back(E.Value);
        }
        EXPECT_EQ(Levels, C.Levels) << C.Pulse << "/" << C.Interval;
        EXPECT_EQ(Sleeps.size(), C.Levels.empty() ? 0u : C.Levels.size() - 1);
        for (int32_t Ms : Sleeps) {
            EXPECT_EQ(Ms, 20);
        }
        Sleeps.clear();
        COM = std::make_shared<TFakeCOM>(App);
    }
}

TEST_F(ConnectionTest, RtsPulseComesBeforeTheWakeUpText) {
    App.Timeouts.RTSPulse = 5;
    AnswerWakeUp(PartIdent());
    ASSERT_TRUE(Engine->Connect(false));
    std::vector<Kind> Kinds;
    for (const auto& E : COM->Events) {
        Kinds.push_back(E.Kind);
    }
    EXPECT_THAT(std::vector<Kind>(Kinds.begin(), Kinds.begin() + 8),
                ElementsAre(Kind::Timeout, Kind::Echo, Kind::DTR, Kind::RTS, Kind::RTS, Kind::RTS,
                            Kind::Purge, Kind::Write));
}

TEST_F(ConnectionTest, ConnectAsWorkingAndDisconnectRunsTheApplication) {
    AnswerWakeUp(PartIdent());
    ASSERT_TRUE(Engine->Connect(true));
    EXPECT_EQ(Engine->GetState(), tsWorking);
    COM->Events.clear();
    Engine->Disconnect(); // the device starts its application without answering
    EXPECT_THAT(COM->Writes(), ElementsAre(WithCrc({cmdRun, 0x01})));
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
}

TEST_F(ConnectionTest, GettersBeforeAnyIdentification) {
    EXPECT_EQ(Engine->GetSupport(), 0xF00);
    EXPECT_EQ(Engine->GetName(), "");
    EXPECT_EQ(Engine->GetSignature(), 0);
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Engine->GetCOM(), nullptr);
    EXPECT_EQ(Engine->GetDevice().get(), static_cast<IDevice*>(Engine.get()));
    EXPECT_EQ(Engine->GetCommandSet().get(), static_cast<ICommandSet*>(Engine.get()));
    EXPECT_EQ(std::dynamic_pointer_cast<IPrgFiles>(Engine->GetDevice()).get(),
              static_cast<IPrgFiles*>(Engine.get()));
}

} // namespace
} // namespace varnos::test
