/*
 * Runs one command-line job against the engine through TCommandLineHost. Run skips the job while
 * the engine connects or works, and counts it in FBusy for its whole length. It parses the job,
 * applies its settings in option order and, when actions were asked for, hands over to
 * ProcessCommands. ProcessCommands holds one connection for all actions and lends the job's key as
 * the host password. It disconnects and restores the previous password on both the normal and the
 * exception path. Two scope guards tie the busy count and the key wipe to scope exit.
 */
#include "app/CommandLineRunner.h"

#include "app/ArgumentMemory.h"

namespace varnos {

namespace {

// The job's copy of the one-time key is wiped however the job ends.
class TKeyWiper {
public:
    explicit TKeyWiper(std::string& Key) : FKey(Key) {}
    ~TKeyWiper() { WipeText(FKey); }
    TKeyWiper(const TKeyWiper&) = delete;
    TKeyWiper& operator=(const TKeyWiper&) = delete;

private:
    std::string& FKey;
};

// Counts a running job and re-evaluates the controls when it ends, however it ends.
class TBusyGuard {
public:
    // Nested jobs each add one, so Busy() can exceed 1.
    TBusyGuard(int32_t& Busy, TCommandLineHost& Host) : FBusy(Busy), FHost(Host) { ++FBusy; }
    ~TBusyGuard() {
        --FBusy;
        try {
            FHost.UpdateControls();
        } catch (...) {
            // Nothing may leave a destructor; the next update shows the state.
        }
    }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    int32_t& FBusy;
    TCommandLineHost& FHost;
};

} // namespace

void TCommandLineRunner::Run(const std::vector<std::string>& Arguments,
                             const std::string& WorkingFolder) {
    IVarnostelica* Engine = FHost.Engine();
    if (!Engine)
        return;
    const TConnectionState State = Engine->GetState();
    if (State == tsConnecting || State == tsWorking)
        return;

    // Built before the try, so the count drops and the controls update after a caught exception
    // too.
    TBusyGuard Guard(FBusy, FHost);
    try {
        const bool WasMinimized = FHost.BringToFront();
        FHost.UpdateControls();
        TCommandLineJob Job = ParseCommandLine(Arguments, WorkingFolder);
        // Declared after Job, so it is destroyed first and zeroes the key on every way out of this
        // block, including the early return and exceptions.
        const TKeyWiper Wiper(Job.Key);
        ApplySettings(Job);
        if (Job.HasActions() && ProcessCommands(*Engine, Job)) {
            FHost.Close();
            return;
        }
        // Reached only when the window is not being closed.
        if (WasMinimized)
            FHost.Minimize();
    } catch (const EAbort&) {
        // the user cancelled: nothing to report
    } catch (const std::exception& E) {
        FHost.Output(E.what(), ocError);
    }
}

void TCommandLineRunner::ApplySettings(const TCommandLineJob& Job) {
    using TKind = TCommandLineSetting::TKind;
    for (const TCommandLineSetting& Setting : Job.Settings) {
        switch (Setting.Kind) {
        case TKind::Port:
            FHost.SetPort(Setting.Text);
            break;
        case TKind::Baudrate:
            FHost.SetBaudrate(Setting.Baudrate);
            break;
        case TKind::FlashFile:
            FHost.SetFlashFile(Setting.Text);
            break;
        case TKind::EepromFile:
            FHost.SetEepromFile(Setting.Text);
            break;
        }
    }
}

bool TCommandLineRunner::ProcessCommands(IVarnostelica& Engine, const TCommandLineJob& Job) {
    const std::string SavedPassword = FHost.Password();
    // The connection would try for ever without a word of why.
    if (const std::string Notice = Engine.GetDeviceTableNotice(); !Notice.empty())
        FHost.Output("Error: " + Notice, ocError);
    if (!Engine.Connect(true))
        return false;

    auto RunActions = [&] {
        FHost.Output("Process commandline...", ocInfo);
        if (!Job.Key.empty())
            FHost.SetPassword(Job.Key);
        if (Job.EraseFlash() && !Engine.EraseFlash())
            return false;
        if (Job.Program() && !Engine.Program(!Job.EraseFlash(), false))
            return false;
        if (Job.Verify() && !Engine.Verify())
            return false;
        // True only when every requested action succeeded and C was asked for; with actions "PVC",
        // a failed verify returns false and the window stays open.
        return Job.Close();
    };

    bool Result = false;
    // Disconnects and restores the password before rethrowing to Run, which reports the error.
    try {
        Result = RunActions();
    } catch (...) {
        Engine.Disconnect();
        FHost.SetPassword(SavedPassword);
        throw;
    }
    Engine.Disconnect();
    FHost.SetPassword(SavedPassword);
    return Result;
}

} // namespace varnos
