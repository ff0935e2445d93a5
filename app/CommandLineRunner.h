// Runs a command-line job on the GUI thread: brings the window forward, applies the options
// through the settings setters, and runs the actions E, P, V (in that order) inside one
// connection with the one-time key lent as the password; closes the window only when C was asked
// for and every action succeeded. The window is reached through TCommandLineHost, so the rules
// run without widgets.
#pragma once

#include "app/CommandLine.h"
#include "engine/VarnosIntf.h"

#include <string>
#include <vector>

namespace varnos {

// What the job needs of the main window.
class TCommandLineHost {
public:
    virtual ~TCommandLineHost() = default;

    // The engine, or nullptr when it could not be created.
    virtual IVarnostelica* Engine() = 0;

    // Restores a minimized window, brings it to the front and lets pending events run. Returns
    // whether the window was minimized.
    virtual bool BringToFront() = 0;
    virtual void Minimize() = 0;
    // Re-evaluates the controls (the window reads TCommandLineRunner::Busy()).
    virtual void UpdateControls() = 0;

    // The settings setters and the password the engine is given.
    virtual void SetPort(const std::string& Value) = 0;
    virtual void SetBaudrate(int32_t Value) = 0;
    virtual void SetFlashFile(const std::string& Value) = 0;
    virtual void SetEepromFile(const std::string& Value) = 0;
    virtual std::string Password() = 0;
    virtual void SetPassword(const std::string& Value) = 0;

    // A protocol line (codes of IApplication::Output).
    virtual void Output(const std::string& Msg, int32_t Code) = 0;
    // Closes the window through its normal closing path.
    virtual void Close() = 0;
};

class TCommandLineRunner {
public:
    explicit TCommandLineRunner(TCommandLineHost& Host) : FHost(Host) {}

    // Runs the job of one command line (Arguments[0] is the program path). Dropped without a word
    // when there is no engine or it is connecting or working. Never raises.
    void Run(const std::vector<std::string>& Arguments, const std::string& WorkingFolder);

    // The number of jobs running (a job may nest inside another's event processing); the window
    // is idle only while this is 0.
    int32_t Busy() const { return FBusy; }

private:
    void ApplySettings(const TCommandLineJob& Job);
    // Connects, runs the actions, disconnects; true when C was asked for and all succeeded.
    bool ProcessCommands(IVarnostelica& Engine, const TCommandLineJob& Job);

    TCommandLineHost& FHost;
    int32_t FBusy = 0;
};

} // namespace varnos
