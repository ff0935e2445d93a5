/*
 * Tests the command line runner against a fake engine and a fake host that both append every call
 * to one shared list of strings, so each test checks the exact order of calls a job makes. The
 * engine keeps a stack of the states it left on each Connect, so a Disconnect can return to a
 * connection made by hand. The host lends and stores the password and records the runner's Busy()
 * at every UpdateControls. Optional callbacks on both fakes let a test nest a second job, throw,
 * or sample the password partway through a job.
 */
#include "app/CommandLineRunner.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace varnos;

namespace {

using TLog = std::vector<std::string>;

// An engine that writes every call into the log and answers as told.
class TFakeEngine : public IVarnostelica {
public:
    explicit TFakeEngine(TLog& Log) : FLog(Log) {}

    TConnectionState State = tsDisconnected;
    bool ConnectResult = true;
    std::map<std::string, bool> Results; // "EraseFlash", "Program", "Verify": default true
    std::function<void()> OnAction;      // runs inside every action
    std::string TableNotice;

    TConnectionState GetState() override { return State; }
    // On success pushes the state it leaves, so nested Connect and Disconnect pairs unwind in
    // order; a failed Connect only logs its line.
    bool Connect(bool Working) override {
        FLog.push_back(Working ? "Connect(working)" : "Connect");
        if (!ConnectResult)
            return false;
        FOuter.push_back(State);
        State = Working ? tsWorking : tsConnected;
        return true;
    }
    void Disconnect() override {
        FLog.push_back("Disconnect");
        if (!FOuter.empty()) {
            // Only a connection made by hand before the job is restored; any other earlier state,
            // working included, comes back as disconnected. A Disconnect without a matching
            // Connect changes no state.
            State = FOuter.back() == tsConnected ? tsConnected : tsDisconnected;
            FOuter.pop_back();
        }
    }
    void Abort() override { FLog.push_back("Abort"); }
    bool Program(bool Erase, bool Verify) override {
        // The entry records both flags, e.g. Program(erase,-) for Erase true and Verify false.
        return Action(std::string("Program(") + (Erase ? "erase" : "-") + "," +
                          (Verify ? "verify" : "-") + ")",
                      "Program");
    }
    bool Compile(bool, bool) override { return Action("Compile", "Compile"); }
    bool Verify() override { return Action("Verify", "Verify"); }
    bool EraseFlash() override { return Action("EraseFlash", "EraseFlash"); }
    bool EraseEeprom() override { return Action("EraseEeprom", "EraseEeprom"); }
    ICOMPtr GetCOM() override { return nullptr; }
    std::shared_ptr<IDevice> GetDevice() override { return nullptr; }
    std::shared_ptr<ICommandSet> GetCommandSet() override { return nullptr; }
    std::string GetDeviceTableNotice() override { return TableNotice; }

private:
    // Logs before running OnAction, so a test can sample the host or throw mid-action; any name
    // missing from Results succeeds.
    bool Action(const std::string& Entry, const std::string& Name) {
        FLog.push_back(Entry);
        if (OnAction)
            OnAction();
        const auto It = Results.find(Name);
        return It == Results.end() || It->second;
    }

    TLog& FLog;
    std::vector<TConnectionState> FOuter;
};

class TFakeHost : public TCommandLineHost {
public:
    TFakeHost(TLog& Log, TFakeEngine* Engine) : FLog(Log), FEngine(Engine) {}

    bool Minimized = false;
    std::string StoredPassword = "STORED";
    int32_t Baud = 9600;
    std::function<void()> OnBringToFront;
    TCommandLineRunner* Runner = nullptr;
    std::vector<int32_t> BusySeen; // Busy() at every UpdateControls

    IVarnostelica* Engine() override { return FEngine; }
    bool BringToFront() override {
        FLog.push_back("BringToFront");
        if (OnBringToFront)
            OnBringToFront();
        // Returns whether the window was minimized, which the runner needs to minimize it again at
        // the end.
        const bool Was = Minimized;
        Minimized = false;
        return Was;
    }
    void Minimize() override {
        FLog.push_back("Minimize");
        Minimized = true;
    }
    void UpdateControls() override {
        // Runner is null until the fixture sets it, because the runner is built from the host.
        if (Runner)
            BusySeen.push_back(Runner->Busy());
    }
    void SetPort(const std::string& Value) override { FLog.push_back("SetPort " + Value); }
    void SetBaudrate(int32_t Value) override {
        Baud = Value;
        FLog.push_back("SetBaudrate " + std::to_string(Value));
    }
    void SetFlashFile(const std::string& Value) override { FLog.push_back("SetFlash " + Value); }
    void SetEepromFile(const std::string& Value) override { FLog.push_back("SetEeprom " + Value); }
    std::string Password() override { return StoredPassword; }
    void SetPassword(const std::string& Value) override { StoredPassword = Value; }
    void Output(const std::string& Msg, int32_t Code) override {
        FLog.push_back((Code == ocError ? "Error " : Code == ocInfo ? "Info " : "Other ") + Msg);
    }
    void Close() override { FLog.push_back("Close"); }

private:
    TLog& FLog;
    TFakeEngine* FEngine;
};

class CommandLineJobTest : public ::testing::Test {
protected:
    // Log is declared before Engine and Host, which hold references to it, so it is built first
    // and destroyed last.
    TLog Log;
    TFakeEngine Engine{Log};
    TFakeHost Host{Log, &Engine};
    TCommandLineRunner Runner{Host};

    CommandLineJobTest() { Host.Runner = &Runner; }

    // Clears the log so each call returns only its own entries, and prepends a program path
    // because the parser never scans the first argument.
    TLog Run(std::vector<std::string> Arguments) {
        Log.clear();
        Arguments.insert(Arguments.begin(), "/usr/bin/Varnostelica");
        Runner.Run(Arguments, "/home/me");
        return Log;
    }
};

TEST_F(CommandLineJobTest, RunOrderAndStopAtTheFirstFailure) {
    struct TCase {
        std::vector<std::string> Arguments;
        std::map<std::string, bool> Results;
        TLog Expected;
    };
    const TLog Front{"BringToFront"};
    auto With = [&](TLog Tail) {
        TLog All = Front;
        All.insert(All.end(), Tail.begin(), Tail.end());
        return All;
    };
    // Letter order never matters: erase, program and verify run in that order. Without E,
    // programming erases itself (Program(erase,-)); with E it is a separate EraseFlash and then
    // Program(-,-). A failure skips every later step and the Close, but Disconnect still follows
    // the successful Connect.
    const TCase Cases[] = {
        {{"-Aepvc"},
         {},
         With({"Connect(working)", "Info Process commandline...", "EraseFlash", "Program(-,-)",
               "Verify", "Disconnect", "Close"})},
        {{"-Avpe"},
         {},
         With({"Connect(working)", "Info Process commandline...", "EraseFlash", "Program(-,-)",
               "Verify", "Disconnect"})},
        {{"-AP"},
         {},
         With({"Connect(working)", "Info Process commandline...", "Program(erase,-)",
               "Disconnect"})},
        {{"-Ac"},
         {},
         With({"Connect(working)", "Info Process commandline...", "Disconnect", "Close"})},
        {{"-Aepvc"},
         {{"EraseFlash", false}},
         With({"Connect(working)", "Info Process commandline...", "EraseFlash", "Disconnect"})},
        {{"-Aepvc"},
         {{"Program", false}},
         With({"Connect(working)", "Info Process commandline...", "EraseFlash", "Program(-,-)",
               "Disconnect"})},
        {{"-Apvc"},
         {{"Verify", false}},
         With({"Connect(working)", "Info Process commandline...", "Program(erase,-)", "Verify",
               "Disconnect"})},
        // options only: settings change, nothing runs
        {{"-PttyUSB1", "-B115200", "-Fmain.hex", "-E/ee/d.eep"},
         {},
         With({"SetPort ttyUSB1", "SetBaudrate 115200", "SetFlash /home/me/main.hex",
               "SetEeprom /ee/d.eep"})},
        // options are applied before the connection
        {{"-Av", "-Pp"},
         {},
         With({"SetPort p", "Connect(working)", "Info Process commandline...", "Verify",
               "Disconnect"})},
        // an A value without known letters still makes one connection
        {{"-Axyz"}, {}, With({"Connect(working)", "Info Process commandline...", "Disconnect"})},
    };
    for (const TCase& Case : Cases) {
        Engine.Results = Case.Results;
        EXPECT_EQ(Run(Case.Arguments), Case.Expected) << ::testing::PrintToString(Case.Arguments);
        // The same engine and runner serve every case, so each one must end disconnected with Busy
        // back at 0.
        EXPECT_EQ(Engine.State, tsDisconnected);
        EXPECT_EQ(Runner.Busy(), 0);
    }
}

// With no device in the table the connection can only wait for ever: the job says why first.
TEST_F(CommandLineJobTest, TableWithoutDevicesIsAnErrorLineBeforeConnecting) {
    Engine.TableNotice = "The device table lists no device.";
    // The notice is written as an error line before Connect, with "Error: " in front of the
    // engine's text.
    EXPECT_EQ(Run({"-Av"}),
              (TLog{"BringToFront", "Error Error: The device table lists no device.",
                    "Connect(working)", "Info Process commandline...", "Verify", "Disconnect"}));
    // a job that does not connect has nothing to say about it
    EXPECT_EQ(Run({"-Pp"}), (TLog{"BringToFront", "SetPort p"}));
}

TEST_F(CommandLineJobTest, FailedConnectionRunsNothingAndWritesNothing) {
    Engine.ConnectResult = false;
    // Without a connection neither the Info line nor any action appears, and the stored password
    // is never replaced.
    EXPECT_EQ(Run({"-Aepvc", "-Kkey"}), (TLog{"BringToFront", "Connect(working)"}));
    EXPECT_EQ(Host.StoredPassword, "STORED");
}

TEST_F(CommandLineJobTest, KeyIsLentForTheJobAndRestored) {
    std::vector<std::string> Seen;
    // Samples the lent password inside each action.
    Engine.OnAction = [&] { Seen.push_back(Host.StoredPassword); };
    Run({"-Kabc", "-Aev"});
    EXPECT_EQ(Seen, (std::vector<std::string>{"abc", "abc"}));
    EXPECT_EQ(Host.StoredPassword, "STORED");

    Seen.clear();
    Engine.Results = {{"EraseFlash", false}};
    // The key value is trimmed to "123"; EraseFlash fails, so only one action sees it, yet the
    // stored password is restored.
    Run({"-K 123 ", "-Aepv"});
    EXPECT_EQ(Seen, (std::vector<std::string>{"123"}));
    EXPECT_EQ(Host.StoredPassword, "STORED");

    Seen.clear();
    Engine.Results = {};
    Run({"-Av"}); // no key: the stored password serves
    EXPECT_EQ(Seen, (std::vector<std::string>{"STORED"}));
}

TEST_F(CommandLineJobTest, DroppedWhileConnectingOrWorking) {
    // In these states the job is dropped before BringToFront, and UpdateControls is never called.
    for (const TConnectionState State : {tsConnecting, tsWorking}) {
        Engine.State = State;
        EXPECT_TRUE(Run({"-PttyUSB0", "-Aepvc"}).empty()) << int(State);
        EXPECT_TRUE(Host.BusySeen.empty());
    }
}

TEST_F(CommandLineJobTest, RunsWhileConnectedByHandAndKeepsTheConnection) {
    // Connect pushes tsConnected, so the job's Disconnect returns the engine to it.
    Engine.State = tsConnected;
    Run({"-Avc"});
    EXPECT_EQ(Log, (TLog{"BringToFront", "Connect(working)", "Info Process commandline...",
                         "Verify", "Disconnect", "Close"}));
    EXPECT_EQ(Engine.State, tsConnected);

    // Unlike connecting or working, an aborting engine does not drop the job.
    Engine.State = tsAborting;
    EXPECT_FALSE(Run({"-Pp"}).empty());
}

TEST_F(CommandLineJobTest, NoEngineDropsTheJob) {
    // With no engine the runner logs nothing, not even BringToFront.
    TFakeHost Bare(Log, nullptr);
    TCommandLineRunner BareRunner(Bare);
    BareRunner.Run({"prog", "-PttyUSB0", "-Ac"}, "/");
    EXPECT_TRUE(Log.empty());
}

TEST_F(CommandLineJobTest, MinimizedWindowIsMinimizedAgainUnlessItCloses) {
    Host.Minimized = true;
    Run({"-Pp"});
    EXPECT_TRUE(Host.Minimized);
    EXPECT_EQ(Log.back(), "Minimize");

    Host.Minimized = true;
    Engine.Results = {{"Verify", false}};
    // Verify fails, so C does not close and the window is minimized again; in the next run every
    // step succeeds and Close comes last instead.
    Run({"-Avc"});
    EXPECT_EQ(Log.back(), "Minimize");

    Host.Minimized = true;
    Engine.Results = {};
    Run({"-Avc"});
    EXPECT_EQ(Log.back(), "Close");
}

TEST_F(CommandLineJobTest, BusyCountsNestedJobsAndIsRestored) {
    bool Nested = false;
    // The inner Run starts during the outer BringToFront, so Busy reaches 2 while both jobs are
    // active and must fall back to 0, as BusySeen records.
    Host.OnBringToFront = [&] {
        if (Nested)
            return;
        Nested = true;
        Runner.Run({"prog", "-Pinner"}, "/"); // a hand-over waiting in the event queue
    };
    Run({"-Pouter"});
    EXPECT_EQ(Host.BusySeen, (std::vector<int32_t>{2, 1, 1, 0}));
    EXPECT_EQ(Runner.Busy(), 0);
}

TEST_F(CommandLineJobTest, ErrorsOfTheJobGoToTheProtocol) {
    class TThrowingHost : public TFakeHost {
    public:
        using TFakeHost::TFakeHost;
        bool Abort = false;
        // The runtime_error becomes one Error line and ends the job before Connect, although -Av
        // was given; EAbort produces no line at all.
        void SetFlashFile(const std::string&) override {
            if (Abort)
                throw EAbort("Operation aborted");
            throw std::runtime_error("Cannot write file");
        }
    };
    TThrowingHost Throwing(Log, &Engine);
    TCommandLineRunner ThrowingRunner(Throwing);
    Throwing.Runner = &ThrowingRunner;
    ThrowingRunner.Run({"prog", "-F/x.hex", "-Av"}, "/");
    EXPECT_EQ(Log, (TLog{"BringToFront", "Error Cannot write file"}));
    EXPECT_EQ(ThrowingRunner.Busy(), 0);
    EXPECT_EQ(Throwing.BusySeen.back(), 0);

    Log.clear();
    Throwing.Abort = true;
    ThrowingRunner.Run({"prog", "-F/x.hex"}, "/");
    EXPECT_EQ(Log, (TLog{"BringToFront"})); // the silent abort is dropped
}

TEST_F(CommandLineJobTest, ActionThatRaisesStillDisconnectsAndRestoresTheKey) {
    // The exception leaves the action, yet Disconnect is logged before the error line, and the key
    // is restored.
    Engine.OnAction = [] { throw std::runtime_error("boom"); };
    Run({"-Kkey", "-Av"});
    EXPECT_EQ(Log, (TLog{"BringToFront", "Connect(working)", "Info Process commandline...",
                         "Verify", "Disconnect", "Error boom"}));
    EXPECT_EQ(Host.StoredPassword, "STORED");
    EXPECT_EQ(Engine.State, tsDisconnected);
}

} // namespace
