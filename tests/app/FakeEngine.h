// An engine without a device: it moves through the states as the real one does, tells the
// window through IApplication, and records the operations it was asked for.
#pragma once

#include "engine/VarnosIntf.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnos::test {

// Pretends to be the engine and its device, command set and file helpers in one object, so
// GetDevice and GetCommandSet hand out this same object through shared_from_this, which needs the
// engine to be owned by a shared_ptr. Public script fields decide how connects and operations turn
// out, and Calls logs connects, disconnects, aborts and operation names in order. State changes go
// through SetState, which calls IApplication::Changed only on a real change. Count models nested
// connections: each successful Connect adds one, each Disconnect drops one, and the link goes down
// only at zero.
class TFakeEngine : public IVarnostelica,
                    public IDevice,
                    public ICommandSet,
                    public IPrgFiles,
                    public std::enable_shared_from_this<TFakeEngine> {
public:
    explicit TFakeEngine(IApplication& App) : FApp(App) {}

    // Script
    int32_t Support = 0xF00;
    int32_t EepromSize = 0;
    // When false, Connect passes through tsConnecting back to tsDisconnected and reports an error
    // instead of connecting.
    bool ConnectSucceeds = true;
    bool OperationsSucceed = true;
    // Runs inside every operation while the engine is working.
    std::function<void(const std::string&)> DuringOperation;

    // Record
    std::vector<std::string> Calls;
    int32_t Count = 0;

    // Moves to a state and tells the window, like the engine's own state changes.
    void SetState(TConnectionState S) {
        // Repeated states are skipped so the window is not told twice, e.g. Connect(true) while
        // already working sends no Changed.
        if (S == FState)
            return;
        FState = S;
        FApp.Changed();
    }
    // Assigning Support directly does not notify the window; this setter does.
    void SetSupport(int32_t Value) {
        Support = Value;
        FApp.Changed();
    }

    // IVarnostelica
    TConnectionState GetState() override { return FState; }
    bool Connect(bool Working) override {
        Calls.push_back(Working ? "Connect(true)" : "Connect(false)");
        // An open link is reused: the count goes up and a plain connection is raised to working,
        // but Connect(false) never lowers a working one.
        if (FState == tsConnected || FState == tsWorking) {
            ++Count;
            if (Working)
                SetState(tsWorking);
            return true;
        }
        // The window is told about tsConnecting first, so it sees the intermediate state even when
        // the attempt fails.
        SetState(tsConnecting);
        if (!ConnectSucceeds) {
            SetState(tsDisconnected);
            FApp.Output("Error: can not open port \"x\"", ocError);
            return false;
        }
        ++Count;
        SetState(Working ? tsWorking : tsConnected);
        return true;
    }
    void Disconnect() override {
        Calls.push_back("Disconnect");
        // During a connect attempt or an abort, Disconnect only moves to tsAborting and leaves
        // Count unchanged.
        if (FState == tsConnecting || FState == tsAborting) {
            SetState(tsAborting);
            return;
        }
        // Trace: Connect(false) then an operation's Connect(true) gives Count 2 in tsWorking; the
        // operation's Disconnect drops Count to 1 and returns to tsConnected; a final Disconnect
        // reaches 0 and tsDisconnected.
        if (Count > 0)
            --Count;
        if (Count == 0)
            SetState(tsDisconnected);
        else if (FState == tsWorking)
            SetState(tsConnected);
    }
    void Abort() override {
        Calls.push_back("Abort");
        // On an open or closed link Abort is only logged and changes nothing.
        if (FState == tsConnecting || FState == tsAborting)
            SetState(tsAborting);
    }
    bool Program(bool Erase, bool Verify) override {
        return Operation(std::string("Program(") + (Erase ? "1" : "0") + "," +
                         (Verify ? "1" : "0") + ")");
    }
    bool Compile(bool Erase, bool Verify) override {
        return Operation(std::string("Compile(") + (Erase ? "1" : "0") + "," +
                         (Verify ? "1" : "0") + ")");
    }
    bool Verify() override { return Operation("Verify"); }
    bool EraseFlash() override { return Operation("EraseFlash"); }
    bool EraseEeprom() override { return Operation("EraseEeprom"); }
    ICOMPtr GetCOM() override { return nullptr; }
    std::shared_ptr<IDevice> GetDevice() override { return shared_from_this(); }
    std::shared_ptr<ICommandSet> GetCommandSet() override { return shared_from_this(); }

    // IDevice
    int32_t GetSignature() override { return 0; }
    std::string GetName() override { return {}; }
    std::string GetInfo() override { return {}; }
    int32_t GetFlashSize() override { return 0; }
    int32_t GetAppFlashSize() override { return 0; }
    // EepromSize is the only scriptable size; every other size reads zero.
    int32_t GetEepromSize() override { return EepromSize; }
    int32_t GetRamSize() override { return 0; }
    int32_t GetRamStart() override { return 0; }
    int32_t GetPageSize() override { return 0; }
    int32_t GetBufferSize() override { return 0; }
    int32_t GetVersion() override { return 0; }
    bool GetUseBootSection() override { return true; }
    uint8_t GetCaps() override { return 0x30; }
    int32_t GetSupport() override { return Support; }
    std::string GetXMLFileName() override { return {}; }

    // ICommandSet
    bool SetAddr(int32_t) override { return false; }
    bool SetBuffer(const uint8_t*, int32_t, uint8_t) override { return false; }
    bool Run(uint8_t) override { return false; }
    bool EraseFlash(uint8_t) override { return false; }
    bool VerifyFlash(uint8_t) override { return false; }
    bool WriteFlash(uint8_t) override { return false; }
    bool WriteEeprom(int32_t, uint8_t) override { return false; }
    bool ReadEeprom(uint8_t*, int32_t, int32_t) override { return false; }
    bool ReadRam(uint8_t*, int32_t, int32_t) override { return false; }

    // IPrgFiles
    void LoadHex(TPrgData&, const std::string&, int32_t, int32_t, bool) override {}
    void SaveHex(const TPrgData&, const std::string&) override {}
    bool ExecuteCompiled(TStream&, bool) override { return false; }
    void PatchRJMP(TPrgData&) override {}
    void CompileData(TStream&, const TPrgData&, const TPrgData&, bool, bool, bool, bool,
                     bool) override {}
    void CompileFiles(TStream&, const std::string&, const std::string&, bool, bool, bool,
                      bool) override {}

private:
    // Each operation wraps itself in its own Connect(true)/Disconnect pair, so on an open link it
    // nests and afterwards returns to the previous state; if the connect fails the operation name
    // is not logged.
    bool Operation(const std::string& Name) {
        if (!Connect(true))
            return false;
        Calls.push_back(Name);
        // The hook runs while the state is tsWorking, so a test can inspect or act on the window
        // in the middle of an operation.
        if (DuringOperation)
            DuringOperation(Name);
        const bool Ok = OperationsSucceed;
        if (!Ok)
            FApp.Output(Name + " failed", ocError);
        // Disconnect runs on failure too, keeping Count balanced.
        Disconnect();
        return Ok;
    }

    IApplication& FApp;
    TConnectionState FState = tsDisconnected;
};

} // namespace varnos::test
