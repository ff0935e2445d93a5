/*
 * Reads, edits and writes an INI settings file kept as a vector of parsed lines, each holding its
 * original text so that comments, blank lines and the spelling of keys survive a rewrite. Load
 * reads the file through the regular-file reader and hands the bytes to Parse, which splits them
 * into lines and classifies each with ParseLine. Lookups go through FindSection, SectionEnd and
 * FindKey, which compare names without regard to ASCII case and take the first match. Writes
 * rebuild the affected line with ParseLine, and Text joins the lines for Save to write in one
 * atomic step.
 */
#include "app/IniFile.h"

#include "app/TextEncoding.h"
#include "fileio/RegularFile.h"
#include "fileio/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace varnos {

namespace {

// Only space and tab count as blanks; any other whitespace stays part of a name or value.
bool IsBlank(char C) {
    return C == ' ' || C == '\t';
}

std::string_view TrimBlanks(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

char LowerAscii(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

// Only ASCII letters are folded, so the bytes of multibyte UTF-8 characters must match exactly;
// names of different length never match.
bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (LowerAscii(A[I]) != LowerAscii(B[I]))
            return false;
    return true;
}

// Line breaks inside a name or value would start a line of their own in the file.
std::string OneLine(std::string_view Text) {
    // Each CR or LF becomes its own space, so "a\r\nb" turns into "a  b" with two spaces.
    std::string Result(Text);
    for (char& C : Result)
        if (C == '\r' || C == '\n')
            C = ' ';
    return Result;
}

std::string SystemReason(int Error) {
    return std::strerror(Error);
}

// Closes a file descriptor when the scope ends.
[[noreturn]] void CannotRead(const std::string& FileName, int Error) {
    // The message ends with the system's text for the errno value passed in.
    throw EIniFileError("Cannot read file \"" + FileName + "\": " + SystemReason(Error));
}

} // namespace

// Takes an optional sign, then decimal digits, or hexadecimal digits after "$" or "0x". The text
// is trimmed only at its ends, so "- 5" fails. Any other character, an empty digit run or a value
// beyond 32 bits gives nothing.
std::optional<int32_t> ParseIniInteger(std::string_view Text) {
    Text = TrimBlanks(Text);
    bool Negative = false;
    if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) {
        Negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    int Base = 10;
    if (!Text.empty() && Text.front() == '$') {
        Base = 16;
        Text.remove_prefix(1);
    } else if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        Base = 16;
        Text.remove_prefix(2);
    }
    if (Text.empty())
        return std::nullopt;
    uint64_t Value = 0;
    for (char C : Text) {
        int Digit;
        if (C >= '0' && C <= '9')
            Digit = C - '0';
        else if (Base == 16 && LowerAscii(C) >= 'a' && LowerAscii(C) <= 'f')
            Digit = LowerAscii(C) - 'a' + 10;
        else
            return std::nullopt;
        // The check after each digit keeps the 64-bit sum at or below 0xFFFFFFFF*16+15, so it
        // cannot overflow.
        Value = Value * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
        if (Value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (Base == 16) {
        // Eight hexadecimal digits fill the 32 bits, sign bit included.
        const auto Bits = static_cast<int32_t>(static_cast<uint32_t>(Value));
        // Hexadecimal is taken as a bit pattern: "$FFFFFFFF" gives -1, "-$1" negates to -1, and
        // "-$80000000" wraps back to the lowest int32_t.
        return Negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(Bits)) : Bits;
    }
    if (Negative) {
        // A negative decimal may reach one past the positive limit: "-2147483648" is accepted,
        // "2147483648" is not.
        if (Value > 0x80000000ull)
            return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(Value));
    }
    if (Value > 0x7FFFFFFFull)
        return std::nullopt;
    return static_cast<int32_t>(Value);
}

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

// The lines are cleared first, so a missing file or a missing folder on the path leaves an empty
// settings file in memory rather than raising an error; every other failure throws EIniFileError.
void TIniFile::Load() {
    FLines.clear();
    FHasBOM = false;
    // Only a regular file is read: a FIFO or a device under the file's name must not hang the
    // start.
    using TState = fileio::TRegularFileContent::TState;
    const fileio::TRegularFileContent File = fileio::ReadRegularFile(FFileName, MaxFileSize);
    if (File.State == TState::Failed && (File.Error == ENOENT || File.Error == ENOTDIR))
        return;
    if (File.State == TState::Failed)
        CannotRead(FFileName, File.Error);
    if (File.State == TState::NotRegular && S_ISDIR(File.Mode))
        CannotRead(FFileName, EISDIR);
    if (File.State == TState::NotRegular)
        throw EIniFileError("Cannot read file \"" + FFileName + "\": it is no regular file");
    if (File.State == TState::TooLarge)
        throw EIniFileError("The settings file \"" + FFileName + "\" is damaged (too large)");
    const std::string& Content = File.Bytes;
    // A single NUL byte anywhere in the file rejects it as a whole before any line is kept.
    if (Content.find('\0') != std::string::npos)
        throw EIniFileError("The settings file \"" + FFileName + "\" is damaged (no text file)");
    Parse(Content);
}

void TIniFile::Parse(std::string_view Content) {
    // The BOM is remembered so that Text writes it back.
    if (Content.starts_with("\xEF\xBB\xBF")) {
        FHasBOM = true;
        Content.remove_prefix(3);
    }
    std::size_t Start = 0;
    while (Start < Content.size()) {
        // A break is CR, LF or the pair CRLF: "a\r\rb" yields three lines, the middle one empty. A
        // break at the very end adds no empty last line.
        std::size_t End = Content.find_first_of("\r\n", Start);
        if (End == std::string_view::npos) {
            FLines.push_back(ParseLine(std::string(Content.substr(Start))));
            break;
        }
        FLines.push_back(ParseLine(std::string(Content.substr(Start, End - Start))));
        Start = End + 1;
        if (Content[End] == '\r' && Start < Content.size() && Content[Start] == '\n')
            ++Start;
    }
}

// A line that is neither a comment, a section nor a key, such as "[x" with no closing bracket or
// "=v" with an empty key, keeps only its Text. It is written back unchanged but ignored by every
// lookup.
TIniFile::TLine TIniFile::ParseLine(std::string Text) {
    TLine Line;
    const std::string_view Trimmed = TrimBlanks(Text);
    if (Trimmed.empty() || Trimmed.front() == ';' || Trimmed.front() == '#') {
        // comment or blank line: kept as it is
    } else if (Trimmed.front() == '[') {
        const std::size_t Close = Trimmed.find(']');
        if (Close != std::string_view::npos) {
            Line.IsSection = true;
            // Anything after the closing bracket is dropped, so "[Main] x" names the section Main;
            // "[]" gives an empty name.
            Line.Section = AsUTF8(TrimBlanks(Trimmed.substr(1, Close - 1)));
        }
    } else if (const std::size_t Eq = Trimmed.find('='); Eq != std::string_view::npos) {
        const std::string_view Key = TrimBlanks(Trimmed.substr(0, Eq));
        if (!Key.empty()) {
            Line.IsKey = true;
            Line.Key = AsUTF8(Key);
            // The split is at the first equals sign, so "a=b=c" has the key a and the value "b=c".
            // RawValue keeps the file's bytes, and Value is that text passed through AsUTF8.
            Line.RawValue = std::string(TrimBlanks(Trimmed.substr(Eq + 1)));
            Line.Value = AsUTF8(Line.RawValue);
        }
    }
    Line.Text = std::move(Text);
    return Line;
}

std::size_t TIniFile::FindSection(std::string_view Section) const {
    for (std::size_t I = 0; I < FLines.size(); ++I)
        if (FLines[I].IsSection && SameName(FLines[I].Section, Section))
            return I;
    return std::string::npos;
}

// A section runs up to the next header or the end of the file; lines before the first header
// belong to no section.
std::size_t TIniFile::SectionEnd(std::size_t Index) const {
    std::size_t End = Index + 1;
    while (End < FLines.size() && !FLines[End].IsSection)
        ++End;
    return End;
}

std::size_t TIniFile::FindKey(std::size_t SectionIndex, std::string_view Key) const {
    const std::size_t End = SectionEnd(SectionIndex);
    // Only the first section with a matching name is searched, so keys under a repeated header
    // later in the file are never found.
    for (std::size_t I = SectionIndex + 1; I < End; ++I)
        if (FLines[I].IsKey && SameName(FLines[I].Key, Key))
            return I;
    return std::string::npos;
}

bool TIniFile::SectionExists(std::string_view Section) const {
    return FindSection(Section) != std::string::npos;
}

bool TIniFile::ValueExists(std::string_view Section, std::string_view Key) const {
    return Value(Section, Key).has_value();
}

const TIniFile::TLine* TIniFile::FindLine(std::string_view Section, std::string_view Key) const {
    const std::size_t S = FindSection(Section);
    if (S == std::string::npos)
        return nullptr;
    const std::size_t K = FindKey(S, Key);
    return K == std::string::npos ? nullptr : &FLines[K];
}

std::optional<std::string> TIniFile::Value(std::string_view Section, std::string_view Key) const {
    if (const TLine* Line = FindLine(Section, Key))
        return Line->Value;
    return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 const std::string& Default) const {
    return Value(Section, Key).value_or(Default);
}

std::string TIniFile::ReadRawString(std::string_view Section, std::string_view Key,
                                    const std::string& Default) const {
    const TLine* Line = FindLine(Section, Key);
    return Line ? Line->RawValue : Default;
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Key,
                              int32_t Default) const {
    const auto Text = Value(Section, Key);
    if (!Text)
        return Default;
    return ParseIniInteger(*Text).value_or(Default);
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
    // Any nonzero integer reads as true; a value that does not parse gives the default.
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view Section) const {
    std::vector<std::string> Keys;
    const std::size_t S = FindSection(Section);
    if (S == std::string::npos)
        return Keys;
    const std::size_t End = SectionEnd(S);
    for (std::size_t I = S + 1; I < End; ++I)
        if (FLines[I].IsKey)
            Keys.push_back(FLines[I].Key);
    return Keys;
}

std::vector<std::string> TIniFile::SectionValues(std::string_view Section, bool Raw) const {
    std::vector<std::string> Values;
    const std::size_t S = FindSection(Section);
    if (S == std::string::npos)
        return Values;
    const std::size_t End = SectionEnd(S);
    for (std::size_t I = S + 1; I < End; ++I)
        if (FLines[I].IsKey)
            Values.push_back(Raw ? FLines[I].RawValue : FLines[I].Value);
    return Values;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view Section) const {
    return SectionValues(Section, false);
}

std::vector<std::string> TIniFile::ReadRawSectionValues(std::string_view Section) const {
    return SectionValues(Section, true);
}

// A missing section is appended at the end of the file together with the key. An existing key is
// rewritten in place. A new key goes after the section's last key line, ahead of any trailing
// comments or blank lines, or straight after the header if the section has no keys.
void TIniFile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
    const std::string SectionName = OneLine(Section);
    const std::string KeyName = OneLine(Key);
    const std::string Text = OneLine(Value);
    std::size_t S = FindSection(SectionName);
    if (S == std::string::npos) {
        FLines.push_back(ParseLine("[" + SectionName + "]"));
        FLines.push_back(ParseLine(KeyName + "=" + Text));
        return;
    }
    const std::size_t K = FindKey(S, KeyName);
    if (K != std::string::npos) {
        // Keep the key as spelled in the file, with its spacing before the equals sign.
        const std::string& Old = FLines[K].Text;
        // "Name = old" written with "new" becomes "Name =new"; only the spacing before the equals
        // sign is kept.
        FLines[K] = ParseLine(Old.substr(0, Old.find('=') + 1) + Text);
        return;
    }
    std::size_t After = S;
    const std::size_t End = SectionEnd(S);
    for (std::size_t I = S + 1; I < End; ++I)
        if (FLines[I].IsKey)
            After = I;
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(After + 1),
                  ParseLine(KeyName + "=" + Text));
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Key, int32_t Value) {
    WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
    WriteString(Section, Key, Value ? "1" : "0");
}

std::string TIniFile::Text() const {
    // Every line, the last one included, ends with CRLF, whatever breaks the file had when it was
    // read.
    std::string Result = FHasBOM ? "\xEF\xBB\xBF" : "";
    for (const TLine& Line : FLines) {
        Result += Line.Text;
        Result += "\r\n";
    }
    return Result;
}

// On failure this throws EIniFileError with the writer's reason, and the lines in memory stay as
// they were.
void TIniFile::Save() const {
    // A new settings file is the user's own: it may hold the protected password. Its folders are
    // made on the way, never through another user's link.
    if (const fileio::TWholeFileResult Result =
            fileio::TryWriteFileAtomic(FFileName, Text(), 0600, fileio::TFolders::Make);
        Result.Failed())
        throw EIniFileError("Cannot write file \"" + FFileName + "\": " + Result.Reason());
}

} // namespace varnos
