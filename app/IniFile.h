// A small INI file of our own: section and key names match without regard to letter case,
// values are kept as written (no quoting, no splitting), keys keep their file order, every other
// line and comment stays untouched, and the file is written with CRLF line ends. Saving writes a
// temporary file beside the old one and renames it over it, so the old file is never truncated.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnos {

// A settings file that cannot be read (damaged, unreadable) or cannot be written (read-only file
// or folder). The message names the file.
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Integer syntax of the settings: decimal with an optional sign, or hexadecimal after "0x", "0X"
// or "$". Surrounding blanks are allowed; anything else, or a value outside 32 bits, is no number.
std::optional<int32_t> ParseIniInteger(std::string_view Text);

class TIniFile {
public:
    // A file larger than this is taken as damaged rather than read into memory.
    static constexpr std::size_t MaxFileSize = 4 * 1024 * 1024;

    explicit TIniFile(std::string FileName);

    const std::string& FileName() const { return FFileName; }

    // Reads the file. A missing file gives an empty one and is no error. Names and values that
    // are not valid UTF-8 are read as Windows-1252 (an 8-bit file of the Windows code page); the
    // lines keep their bytes until they are written. A file that exists but cannot be read, is
    // no regular file (a FIFO or device is never waited for), holds NUL bytes or is too large
    // raises EIniFileError; the content then stays empty.
    void Load();

    // Writes the whole content atomically (temporary file, then rename), through the user's own
    // symbolic link, keeping the mode and group of the user's own old file; a new file is the
    // user's alone (0600). Creates the folder when it is missing. A read-only file or folder, a
    // link of another user, or a failed write, raises EIniFileError naming the file and the
    // reason; the old file stays as it was.
    void Save() const;

    bool SectionExists(std::string_view Section) const;
    bool ValueExists(std::string_view Section, std::string_view Key) const;
    // The value of the first matching key of the first matching section, trimmed of blanks.
    std::optional<std::string> Value(std::string_view Section, std::string_view Key) const;
    std::string ReadString(std::string_view Section, std::string_view Key,
                           const std::string& Default) const;
    int32_t ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const;
    bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;
    // Names of the keys of a section, in file order.
    std::vector<std::string> ReadSection(std::string_view Section) const;
    // Values of every key of a section, in file order (an empty value gives an empty entry).
    std::vector<std::string> ReadSectionValues(std::string_view Section) const;
    // As ReadString and ReadSectionValues, but the values' bytes as the file holds them, for
    // file names: a name need not be UTF-8, and a written name must come back as the same bytes.
    std::string ReadRawString(std::string_view Section, std::string_view Key,
                              const std::string& Default) const;
    std::vector<std::string> ReadRawSectionValues(std::string_view Section) const;

    // Replaces the value in place, or appends the key to its section, creating the section at the
    // end when missing. Line breaks in names and values become blanks so that a value cannot
    // start a line of its own.
    void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
    void WriteInteger(std::string_view Section, std::string_view Key, int32_t Value);
    void WriteBool(std::string_view Section, std::string_view Key, bool Value);

    // The whole content as it would be saved (CRLF line ends).
    std::string Text() const;

private:
    struct TLine {
        std::string Text;     // the line's bytes as read or written, without its line end
        std::string Section;  // for section lines: the name in UTF-8; empty otherwise
        std::string Key;      // for key lines: the name, trimmed, in UTF-8; empty otherwise
        std::string Value;    // for key lines: the value, trimmed, in UTF-8
        std::string RawValue; // for key lines: the value, trimmed, as the file's bytes
        bool IsSection = false;
        bool IsKey = false;
    };

    void Parse(std::string_view Content);
    static TLine ParseLine(std::string Text);
    // Index of the section line of the first matching section, or npos.
    std::size_t FindSection(std::string_view Section) const;
    // One past the last line belonging to the section that starts at Index.
    std::size_t SectionEnd(std::size_t Index) const;
    std::size_t FindKey(std::size_t SectionIndex, std::string_view Key) const;
    const TLine* FindLine(std::string_view Section, std::string_view Key) const;
    std::vector<std::string> SectionValues(std::string_view Section, bool Raw) const;

    std::string FFileName;
    std::vector<TLine> FLines;
    bool FHasBOM = false;
};

} // namespace varnos
