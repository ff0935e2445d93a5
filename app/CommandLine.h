// Scanning a command line into a job: which settings it changes, the one-time key and the
// actions. Every argument after the program path that begins with "-" and has a second character
// is one option: its letter is that character (any letter case), its value the rest of the
// argument trimmed, so values may hold blanks, commas, minus signs and semicolons. Other
// arguments are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnos {

// One setting change of a command line, applied in the order the options stand.
struct TCommandLineSetting {
    enum class TKind { Port, Baudrate, FlashFile, EepromFile };

    TKind Kind = TKind::Port;
    std::string Text;     // port or resolved file name (empty clears a file)
    int32_t Baudrate = 0; // for TKind::Baudrate

    bool operator==(const TCommandLineSetting&) const = default;
};

struct TCommandLineJob {
    std::vector<TCommandLineSetting> Settings;
    std::string Key;     // one-time password; empty: none
    std::string Actions; // the last A value in upper case; empty: no actions

    bool HasActions() const { return !Actions.empty(); }
    bool EraseFlash() const { return HasAction('E'); }
    bool Program() const { return HasAction('P'); }
    bool Verify() const { return HasAction('V'); }
    bool Close() const { return HasAction('C'); }
    bool HasAction(char Letter) const { return Actions.find(Letter) != std::string::npos; }
};

// Resolves the value of an E or F option: empty stays empty (clears the setting); an absolute
// name is used as it is; a relative one is joined to Folder (the last D value, already resolved)
// or, without one, to WorkingFolder (the folder the command line was started in).
std::string ResolveJobPath(const std::string& Value, const std::string& Folder,
                           const std::string& WorkingFolder);

// Scans Arguments (Arguments[0], the program path, is not scanned). WorkingFolder resolves
// relative names; for a handed-over command line it is the folder of the start that sent it.
// Options: A actions, B baud rate (integer syntax of the settings; no number changes nothing),
// D folder for later E and F options, E EEPROM file, F FLASH file, K one-time key, P port.
TCommandLineJob ParseCommandLine(const std::vector<std::string>& Arguments,
                                 const std::string& WorkingFolder);

} // namespace varnos
