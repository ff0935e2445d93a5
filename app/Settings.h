// Every setting of the programmer, the rules that change them and their INI file. Widget-free:
// the main window mirrors these values into its controls and hands changes back through the
// setters, which are the only way port, baud rate and the two file names change.
#pragma once

#include "engine/VarnosIntf.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnos {

// A rectangle in pixels: a window's outer bounds or a screen's area.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const TRect&) const = default;
};

// True when Window lies wholly on one of the screens (edges may touch).
bool RectOnScreens(const TRect& Window, const std::vector<TRect>& Screens);

// The folder part of a file name: everything up to and including the last "/"; empty without.
std::string FolderPart(const std::string& FileName);

// Removes blanks and control characters from both ends.
std::string TrimText(const std::string& Text);

// Puts Text at the top of History: an entry equal to it without regard to letter case (Unicode
// case folding of UTF-8; only ASCII letters for bytes that are not UTF-8) is moved to the first
// place (keeping its own letter case), otherwise Text is inserted there.
void AddToHistory(std::vector<std::string>& History, const std::string& Text);

// The timeouts handed to the engine: Base is the larger of BaseTimeout and the time 1000 bits
// take at Baudrate (1000000 div Baudrate, unsigned). A baud rate of 0 raises Exception.
TTimeouts MakeTimeouts(int32_t BaseTimeout, const TTimeouts& Timeouts, int32_t Baudrate);

class TSettings {
public:
    static constexpr std::size_t MaxHistory = 12;
    static constexpr int32_t DefaultBaudrate = 9600;
    static constexpr const char* DefaultASMFile = "Varnostelica.asm";

    // FileName: the INI file; empty gives DefaultFileName(). KeyFile: the password key file;
    // empty gives the one beside the INI file ("Varnostelica.key" in the same folder).
    explicit TSettings(std::string FileName = {}, std::string KeyFile = {});

    // $XDG_CONFIG_HOME/Varnostelica/Varnostelica.ini (default ~/.config/Varnostelica/...).
    static std::string DefaultFileName();
    const std::string& FileName() const { return FFileName; }

    // Tests whether a file exists; the default asks the file system for a file that is no folder.
    std::function<bool(const std::string&)> FileExists;

    // --- loading and saving ------------------------------------------------------------------

    // Loads every setting. A missing file gives the defaults and is no error. A file that exists
    // but cannot be read or is damaged leaves the defaults in place, raises EIniFileError, and
    // keeps the settings unloaded, so no later save replaces what the user had.
    void Load();
    // Saves every setting that is written back, with Window as the window's bounds. Does nothing
    // before the first successful Load and while a TLock is held. Atomic: on failure
    // (EIniFileError) the file keeps its old content.
    void Save(const TRect& Window);
    bool Loaded() const { return FLoaded; }

    // The stored window bounds, each missing key taken from Current, when that rectangle lies on
    // one of Screens; otherwise nothing (leave the window as it is).
    std::optional<TRect> RestoredBounds(const TRect& Current,
                                        const std::vector<TRect>& Screens) const;

    // Held while the window mirrors loaded values into its controls: a save asked for by a
    // control's change handler meanwhile does nothing.
    class TLock {
    public:
        explicit TLock(TSettings& Settings) : FSettings(Settings) { ++FSettings.FLockCount; }
        ~TLock() { --FSettings.FLockCount; }
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;

    private:
        TSettings& FSettings;
    };
    bool Locked() const { return FLockCount != 0; }

    // Writes the password for the password maker: sealed for the current user, or an empty value
    // when Password is empty. Raises EIniFileError when the file cannot be written.
    void SavePassword(const std::string& Password);

    // --- the four settings with setters --------------------------------------------------------

    const std::string& Port() const { return FPort; }
    int32_t Baudrate() const { return FBaudrate; }
    const std::string& FlashFile() const { return FFlashFile; }
    const std::string& EepromFile() const { return FEepromFile; }

    // Each returns true when the value changed. The text is trimmed first; an equal value (exact
    // comparison) changes nothing.
    bool SetPort(const std::string& Value);
    bool SetBaudrate(int32_t Value);
    bool SetFlashFile(const std::string& Value);
    bool SetEepromFile(const std::string& Value);

    // The text the port, FLASH and EEPROM boxes show: the name, or the history entry it matched
    // (with the entry's own letter case).
    const std::string& PortText() const { return FPortText; }
    const std::string& FlashFileText() const { return FFlashFileText; }
    const std::string& EepromFileText() const { return FEepromFileText; }
    // Index into Baudrates() of the entry equal to Baudrate() in decimal, or -1.
    int BaudrateIndex() const;

    // Existence of the two files: 0 not yet tested, 1 exists, -1 missing (an empty name is
    // missing). The setters reset a state to 0 and test it at once; ResolveFileStates tests the
    // states that are 0.
    int32_t FlashState() const { return FFlashState; }
    int32_t EepromState() const { return FEepromState; }
    void ResolveFileStates();

    // --- histories (the boxes' lists) ----------------------------------------------------------

    // Loaded ports appear sorted without regard to letter case; the current port stays first.
    const std::vector<std::string>& Ports() const { return FPorts; }
    // Read only; the only source of the baud rate choices.
    const std::vector<std::string>& Baudrates() const { return FBaudrates; }
    const std::vector<std::string>& FlashHistory() const { return FFlashHistory; }
    const std::vector<std::string>& EepromHistory() const { return FEepromHistory; }
    const std::vector<std::string>& Commands() const { return FCommands; }
    // The terminal line box: puts a sent line at the top of its history.
    void AddCommand(const std::string& Line) { AddToHistory(FCommands, Line); }

    // --- check boxes and other values -----------------------------------------------------------

    bool Verify() const { return FVerify; }
    bool Erase() const { return FErase; }
    bool OpenProtocol() const { return FOpenProtocol; }
    void SetVerify(bool Value) { FVerify = Value; }
    void SetErase(bool Value) { FErase = Value; }
    void SetOpenProtocol(bool Value) { FOpenProtocol = Value; }

    const std::string& ASMFile() const { return FASMFile; }
    void SetASMFile(const std::string& Value) { FASMFile = Value; }

    // Load only, never written; as the file holds them (their readers trim them further).
    const std::string& Sign() const { return FSign; }
    // The password as plain hexadecimal text (unsealed). A command-line job lends its key here.
    const std::string& Password() const { return FPassword; }
    // The old value may be a one-time key from the command line: it is wiped, not just dropped.
    void SetPassword(const std::string& Value) {
        explicit_bzero(FPassword.data(), FPassword.size());
        FPassword.clear();
        FPassword.shrink_to_fit();
        FPassword = Value;
    }
    // Why Load could not open the stored password (its key file is missing or refused, see
    // TPasswordStore::Unprotect); empty otherwise.
    const std::string& PasswordNotice() const { return FPasswordNotice; }

    // --- timeouts (load only) --------------------------------------------------------------------

    int32_t BaseTimeout() const { return FBaseTimeout; }
    // Erase to RTSInterval as loaded; Base holds BaseTimeout().
    const TTimeouts& Timeouts() const { return FTimeouts; }
    // The record for IApplication::GetTimeouts at the current baud rate (see MakeTimeouts).
    TTimeouts GetTimeouts() const { return MakeTimeouts(FBaseTimeout, FTimeouts, FBaudrate); }

    // --- dialog start folders ------------------------------------------------------------------

    // Set from the file names on load and by the setters for files that exist; the window sets
    // them again when the user confirms a dialog.
    std::string FlashDialogFolder;
    std::string EepromDialogFolder;
    std::string CompileDialogFolder;
    std::string EepromSaveDialogFolder;
    std::string ASMDialogFolder;

private:
    void ResetToDefaults();
    void SortPorts();

    std::string FFileName;
    std::string FKeyFile;
    bool FLoaded = false;
    int FLockCount = 0;

    std::optional<int32_t> FLeft, FTop, FWidth, FHeight;

    std::string FPort, FPortText;
    int32_t FBaudrate = 0;
    std::string FFlashFile, FFlashFileText;
    std::string FEepromFile, FEepromFileText;
    int32_t FFlashState = 0;
    int32_t FEepromState = 0;

    std::vector<std::string> FPorts, FBaudrates, FFlashHistory, FEepromHistory, FCommands;

    bool FVerify = false;
    bool FErase = true;
    bool FOpenProtocol = false;
    std::string FASMFile = DefaultASMFile;
    std::string FSign;
    std::string FPassword;
    std::string FPasswordNotice;
    int32_t FBaseTimeout = 25;
    TTimeouts FTimeouts;
};

} // namespace varnos
