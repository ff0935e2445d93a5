// Scanning a command line into a job: which settings it changes, the one-time key and the
// actions. Only arguments after the program path that begin with "-" are scanned; each is scanned
// by the command line's own rules: a blank, comma, minus sign or semicolon ends the pending
// option, and a minus sign starts the next one, whose letter follows it (any letter case). The
// values of D, E, F, K and P (folders, file names, ports, keys) run to the end of their argument,
// so they may hold blanks, commas, minus signs and semicolons; the values of A and B end at the
// next separator, and the scan goes on behind it ("-Ap-Fcode.hex" holds two options). Values are
// trimmed of blanks and control characters. Other arguments and other letters are ignored.
#pragma once

#include <cstddef>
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
// or, without one, to WorkingFolder (the folder the command line was started in). Names are
// bytes: nothing is decoded, so a name that is not UTF-8 reaches the engine unchanged.
std::string ResolveJobPath(const std::string& Value, const std::string& Folder,
                           const std::string& WorkingFolder);

// Scans Arguments (Arguments[0], the program path, is not scanned). WorkingFolder resolves
// relative names; for a handed-over command line it is the folder of the start that sent it.
// Options: A actions, B baud rate (integer syntax of the settings; no number changes nothing),
// D folder for later E and F options, E EEPROM file, F FLASH file, K one-time key, P port.
TCommandLineJob ParseCommandLine(const std::vector<std::string>& Arguments,
                                 const std::string& WorkingFolder);

// The arguments a job reads: the program path and every argument that begins with "-". A later
// start hands over only these.
std::vector<std::string> JobArguments(std::vector<std::string> Arguments);

// Where a K value stands: the argument's index and the offset of the value's first byte; the
// value runs to the end of the argument.
struct TArgumentPlace {
    std::size_t Argument = 0;
    std::size_t Offset = 0;

    bool operator==(const TArgumentPlace&) const = default;
};

// The places of every K value in Arguments (scanned as ParseCommandLine does), so the keys can
// be overwritten where the process keeps its arguments. A K without a value ("-K" and then the
// key as an argument of its own) gives the job no key and the argument after it is not scanned,
// but that argument is almost surely the key meant: its place (offset 0) is listed too, unless it
// begins with "-" and so is scanned itself.
std::vector<TArgumentPlace> KeyValuePlaces(const std::vector<std::string>& Arguments);

} // namespace varnos
