// The engine object: one object behind IDevice, ICommandSet, IPrgFiles and IVarnostelica.
//
// Its sources are split by what they hold: Varnostelica.cpp (creation, device getters, result
// texts), Connection.cpp (state machine, connect, disconnect, wake-up), CommandSet.cpp (the
// bootloader commands), PrgFiles.cpp (files and command streams) and Operations.cpp (the five
// complete operations).
#pragma once

#include "engine/DeviceTable.h"
#include "engine/Elapsed.h"
#include "engine/VarnosIntf.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace varnos {

class IPacedLine;

// The per-user device table file: $XDG_CONFIG_HOME/Varnostelica/Varnostelica.dev, with
// ~/.config in place of an unset, empty or relative XDG_CONFIG_HOME.
std::string DefaultDeviceTableFile();

class TVarnostelica final : public IDevice,
                            public ICommandSet,
                            public IPrgFiles,
                            public IVarnostelica,
                            public std::enable_shared_from_this<TVarnostelica> {
public:
    // The table is loaded (or built) by CreateVarnostelica; tests hand one in directly.
    TVarnostelica(IApplication& Application, TDeviceTable Devices);
    ~TVarnostelica() override;
    TVarnostelica(const TVarnostelica&) = delete;
    TVarnostelica& operator=(const TVarnostelica&) = delete;

    // IDevice
    int32_t GetSignature() override;
    std::string GetName() override;
    std::string GetInfo() override;
    int32_t GetFlashSize() override;
    int32_t GetAppFlashSize() override;
    int32_t GetEepromSize() override;
    int32_t GetRamSize() override;
    int32_t GetRamStart() override;
    int32_t GetPageSize() override;
    int32_t GetBufferSize() override;
    int32_t GetVersion() override;
    bool GetUseBootSection() override;
    uint8_t GetCaps() override;
    int32_t GetSupport() override;
    std::string GetXMLFileName() override;

    // ICommandSet (CommandSet.cpp)
    bool SetAddr(int32_t Address) override;
    bool SetBuffer(const uint8_t* Buffer, int32_t Size, uint8_t Mode) override;
    bool Run(uint8_t Param) override;
    bool EraseFlash(uint8_t Pages) override;
    bool VerifyFlash(uint8_t Count) override;
    bool WriteFlash(uint8_t Count) override;
    bool WriteEeprom(int32_t Size, uint8_t Count) override;
    bool ReadEeprom(uint8_t* Buffer, int32_t Size, int32_t Address) override;
    bool ReadRam(uint8_t* Buffer, int32_t Size, int32_t Address) override;

    // IPrgFiles (PrgFiles.cpp)
    void LoadHex(TPrgData& Data, const std::string& FileName, int32_t MaxSize, int32_t Align,
                 bool SplitFF) override;
    void SaveHex(const TPrgData& Data, const std::string& FileName) override;
    bool ExecuteCompiled(TStream& Stream, bool Quiet) override;
    void PatchRJMP(TPrgData& Data) override;
    void CompileData(TStream& Stream, const TPrgData& Flash, const TPrgData& Eeprom, bool ProgFlash,
                     bool Erase, bool Verify, bool EepromFull, bool ProgEeprom) override;
    void CompileFiles(TStream& Stream, const std::string& FlashFile, const std::string& EepromFile,
                      bool ProgFlash, bool Erase, bool Verify, bool EepromFull) override;

    // IVarnostelica (Connection.cpp; the five operations in Operations.cpp)
    TConnectionState GetState() override;
    bool Connect(bool Working) override;
    void Disconnect() override;
    void Abort() override;
    bool Program(bool Erase, bool Verify) override;
    bool Compile(bool Erase, bool Verify) override;
    bool Verify() override;
    bool EraseFlash() override;
    bool EraseEeprom() override;
    ICOMPtr GetCOM() override;
    std::shared_ptr<IDevice> GetDevice() override;
    std::shared_ptr<ICommandSet> GetCommandSet() override;
    std::string GetDeviceTableNotice() override { return FDeviceTableNotice; }

    // Internal to the engine.
    void SetState(TConnectionState S);
    bool IsConnected() const;
    static std::string ErrorText(uint8_t Code);
    // Raises Exception(Descr + " " + ErrorText(Response)) unless Response is the success byte.
    void ResCheck(uint8_t Response, const std::string& Descr) const;
    // Takes the cipher key from the application's password unless it is valid already.
    void CheckPassword();
    // Overwrites the cipher key: it is kept for one connection only.
    void ForgetPassword();

    // Successful Connect calls whose Disconnect has not come yet.
    int32_t GetConnectionCount() const { return FConnectionCount; }
    const TDeviceTable& GetDeviceTable() const { return FDevices; }
    void SetDeviceTableNotice(std::string Notice) { FDeviceTableNotice = std::move(Notice); }
    const TDeviceData& GetDeviceData() const { return FDevice; }
    // The timeouts of the current connection, lower bounds applied.
    const TTimeouts& GetEngineTimeouts() const { return FTimeouts; }
    // Replaces the sleep of the RTS pulse (tests).
    void SetSleepFunction(std::function<void(int32_t Ms)> Sleep) { FSleep = std::move(Sleep); }
    // Replaces the clock of the time lines and of the abort's grace period (tests).
    void SetTickClock(TTickClock Clock) { FTickClock = std::move(Clock); }

private:
    // What the wake-up loop carries from one attempt to the next.
    struct TWakeUp {
        int32_t Attempts = 0;       // attempts left before the next RTS pulse
        bool OneWire = true;        // the line's kind as the last reply showed it
        IPacedLine* Line = nullptr; // the link's face for a real line, when it has one
        bool AbortSeen = false;
        uint32_t AbortSeenAt = 0; // tick of the first look at the abort request
    };
    // How the info text ended: the line fell silent, it went on beyond the longest text, or
    // the caller stopped the reading.
    enum class TInfoEnd { Silent, TooLong, Stopped };
    // One attempt of the wake-up loop; true when the device was identified and connected.
    bool WakeUpAttempt(ICOM& COM, const std::string& WakeUpText, TWakeUp& WakeUp, bool Working);
    void PulseRTS(ICOM& COM);
    // Reads the rest of the info text after Text (what came already; Ended: the line has fallen
    // silent after it), its end mark still on. Stop is asked before every character.
    TInfoEnd ReadInfoText(ICOM& COM, std::string& Text, bool Ended,
                          const std::function<bool()>& Stop);
    // True once an abort was asked for and one Base period has passed since the attempt first
    // saw it: an abort ends any read of the attempt by then, yet a device that finishes its
    // answer within that time still connects.
    bool AbortOverdue(TWakeUp& WakeUp);
    // The link of the current connection, or nullptr while not connected.
    ICOMPtr ConnectedCOM() const;
    struct TCommandTexts {
        const char* SetTimeout;
        const char* Write;
        const char* Read;
        const char* ResCheck;
    };
    // Sends a command frame (a word, or a long when LongFrame) until the device stops asking
    // for it again, at most six times, and checks the last answer. OptionalBit names the
    // support bit cleared, with the message Unsupported, when the device lacks the command;
    // AnswerOptional takes a missing answer as success.
    void CommandCycle(ICOM& COM, uint32_t Frame, bool LongFrame, int64_t Timeout,
                      const TCommandTexts& Texts, int32_t OptionalBit, const char* Unsupported,
                      bool AnswerOptional);
    bool ReadMemory(bool Ram, uint8_t* Buffer, int32_t Size, int32_t Address);
    void ClearSupport(int32_t Bit);

    TDeviceTable FDevices;
    std::string FDeviceTableNotice;
    IApplication& FApplication;
    ICOMPtr FCOM;
    TTimeouts FTimeouts;
    TConnectionState FState = tsDisconnected;
    int32_t FConnectionCount = 0;
    int32_t FConnectGuard = 0;
    TDeviceData FDevice; // the last successful identification
    std::string FInfo;
    int32_t FSupport = 0xF00;
    bool FKeyValid = false;                 // FPassword was taken in the current connection
    std::array<uint8_t, 16> FPassword = {}; // the cipher key
    std::function<void(int32_t Ms)> FSleep;
    TTickClock FTickClock = TickCount;
};

} // namespace varnos
