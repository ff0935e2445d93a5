/*
 * Parses the device table text file and identifies a device from the five bytes a bootloader
 * sends. LoadFromFile reads the file, splits it into lines and rejects any device line whose sizes
 * CheckDeviceSizes refuses; the header line stays first. IdentifyDevice turns the ident bytes into
 * a four-digit hexadecimal ID. For older bootloaders it first searches each line for a signature
 * whose SignatureHash matches. It then finds the first line with that ID and reads its fields
 * through NextField and ParseTableInteger, appending the names of the lines right after it that
 * share the ID.
 */
#include "engine/DeviceTable.h"

#include "engine/AsciiCase.h"
#include "engine/HexDigit.h"
#include "engine/VarnosIntf.h"
#include "fileio/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace varnos {

// Each byte is masked before weighting and the uint8_t cast keeps the sum modulo 256; for 0x010203
// it gives 8*1 + 16*2 + 3 = 43.
uint8_t SignatureHash(int32_t Signature) {
    const uint32_t S = static_cast<uint32_t>(Signature);
    return static_cast<uint8_t>(8 * ((S >> 16) & 0xFF) + 16 * ((S >> 8) & 0xFF) + (S & 0xFF));
}

namespace {

bool IsBlankOrControl(char C) {
    // The unsigned cast keeps bytes from 0x80 up (UTF-8 text) out of the trimmed set, which a
    // signed char would wrongly include.
    return static_cast<unsigned char>(C) <= ' ';
}

std::string Trim(const std::string& Text) {
    size_t First = 0;
    size_t Last = Text.size();
    while (First < Last && IsBlankOrControl(Text[First])) {
        ++First;
    }
    while (Last > First && IsBlankOrControl(Text[Last - 1])) {
        --Last;
    }
    return Text.substr(First, Last - First);
}

// Hexadecimal digits only, at most 32 bits; the value wraps into the signed range.
bool ParseHexDigits(const std::string& Text, size_t Pos, int32_t& Value) {
    // An empty digit run, as after a bare "$", is no number.
    if (Pos >= Text.size()) {
        return false;
    }
    uint64_t V = 0;
    for (; Pos < Text.size(); ++Pos) {
        const int D = HexDigit(Text[Pos]);
        if (D < 0) {
            return false;
        }
        V = V * 16 + static_cast<uint64_t>(D);
        // Checked after every digit, so a long run of digits stops before it could overflow the
        // 64-bit sum.
        if (V > 0xFFFFFFFFu) {
            return false;
        }
    }
    // "FFFFFFFF" becomes -1.
    Value = static_cast<int32_t>(static_cast<uint32_t>(V));
    return true;
}

int32_t SignatureOf(const std::string& Field) {
    int32_t Value = 0;
    // An unparsable signature becomes 0, which every caller treats as "no signature".
    return ParseHexDigits(Field, 0, Value) ? Value : 0;
}

// The text of a line before its first "=", or nothing when it has none.
std::optional<std::string> IdText(const std::string& Line) {
    const size_t Pos = Line.find('=');
    if (Pos == std::string::npos) {
        return std::nullopt;
    }
    return Line.substr(0, Pos);
}

// Reads the fields of a device line after its ID; nullopt when a check fails.
std::optional<TDeviceData> ReadDeviceLine(std::string Line, int32_t BootPages) {
    // Each NextField call consumes a field, so the order of calls below must match the column
    // order of DeviceTableHeader.
    NextField(Line); // ID
    TDeviceData D;
    D.Signature = SignatureOf(NextField(Line));
    D.Name = NextField(Line);
    int32_t Numbers[9];
    for (int32_t& Number : Numbers) {
        if (!ParseTableInteger(NextField(Line), Number)) {
            return std::nullopt;
        }
    }
    D.FlashSize = Numbers[0];
    D.EepromSize = Numbers[1];
    D.RamSize = Numbers[2];
    D.RamStart = Numbers[3];
    D.PageSize = Numbers[4];
    // Sizes below zero in a hand-edited line would turn into nonsense lengths and loops later.
    if (D.Signature == 0 || D.Name.empty() || D.FlashSize <= 0 || D.EepromSize < 0 ||
        D.RamSize <= 0 || D.RamStart <= 0 || D.PageSize <= 0) {
        return std::nullopt;
    }
    bool BootPagesListed = false;
    // Numbers[5] to Numbers[8] are the BZ1 to BZ4 columns. When any of them is set, the page count
    // the bootloader announced must be one of them.
    for (int I = 5; I < 9; ++I) {
        if (Numbers[I] < 0) {
            return std::nullopt;
        }
        if (Numbers[I] != 0) {
            D.UseBootSection = true;
        }
        if (Numbers[I] == BootPages) {
            BootPagesListed = true;
        }
    }
    if (D.UseBootSection && !BootPagesListed) {
        return std::nullopt;
    }
    // The sizes are computed in 64 bits so that BootPages * PageSize cannot overflow. Flash 32768
    // with 4 boot pages of 128 bytes leaves 32768 - 512 = 32256.
    const int64_t AppFlash =
        static_cast<int64_t>(D.FlashSize) - static_cast<int64_t>(BootPages) * D.PageSize;
    // The buffer is the RAM minus one page. With 2048 bytes of RAM and 128-byte pages it is 1920.
    const int64_t Buffer = static_cast<int64_t>(D.RamSize) - D.PageSize;
    if (AppFlash <= 0 || Buffer <= 0) {
        return std::nullopt;
    }
    D.AppFlashSize = static_cast<int32_t>(AppFlash);
    D.BufferSize = static_cast<int32_t>(Buffer);
    D.BootPages = BootPages;
    D.SignatureHash = SignatureHash(D.Signature);
    return D;
}

} // namespace

std::string NextField(std::string& Line) {
    // The "=" takes precedence, so the first call on a line such as "0102=000102, name" cuts
    // "0102". Later calls, with the "=" gone, cut at ",".
    size_t End = Line.find('=');
    if (End == std::string::npos) {
        End = Line.find(',');
    }
    std::string Field;
    if (End == std::string::npos) {
        Field = Line;
        Line.clear();
    } else {
        Field = Line.substr(0, End);
        Line.erase(0, End + 1);
    }
    return Trim(Field);
}

bool ParseTableInteger(const std::string& Text, int32_t& Value) {
    size_t Pos = 0;
    // Only spaces are skipped here. Callers pass fields that NextField has already trimmed.
    while (Pos < Text.size() && Text[Pos] == ' ') {
        ++Pos;
    }
    if (Pos < Text.size() && Text[Pos] == '$') {
        return ParseHexDigits(Text, Pos + 1, Value);
    }
    if (Pos < Text.size() && (Text[Pos] == 'x' || Text[Pos] == 'X')) {
        return ParseHexDigits(Text, Pos + 1, Value);
    }
    if (Pos + 1 < Text.size() && Text[Pos] == '0' &&
        (Text[Pos + 1] == 'x' || Text[Pos + 1] == 'X')) {
        return ParseHexDigits(Text, Pos + 2, Value);
    }
    bool Negative = false;
    if (Pos < Text.size() && (Text[Pos] == '-' || Text[Pos] == '+')) {
        Negative = Text[Pos] == '-';
        ++Pos;
    }
    if (Pos >= Text.size()) {
        return false;
    }
    int64_t V = 0;
    for (; Pos < Text.size(); ++Pos) {
        if (Text[Pos] < '0' || Text[Pos] > '9') {
            return false;
        }
        V = V * 10 + (Text[Pos] - '0');
        if (V > 2147483648LL) {
            return false;
        }
    }
    if (Negative) {
        V = -V;
    }
    if (V > 2147483647LL) {
        return false;
    }
    Value = static_cast<int32_t>(V);
    return true;
}

std::optional<std::string> CheckDeviceSizes(const std::string& Line) {
    struct TBound {
        const char* Field;
        int32_t Max;
    };
    static constexpr TBound Bounds[] = {
        {"Flash", MaxFlashSize}, {"E2P", MaxEepromSize}, {"SRAM", MaxSramSize},
        {"Ofs", MaxSramStart},   {"Page", MaxPageSize},  {"BZ1", MaxBootPages},
        {"BZ2", MaxBootPages},   {"BZ3", MaxBootPages},  {"BZ4", MaxBootPages}};
    std::string Rest = Line;
    NextField(Rest); // ID
    NextField(Rest); // Sign.
    NextField(Rest); // Devicename
    for (const TBound& Bound : Bounds) {
        int32_t Value = 0;
        // A field that is no number is not reported here. Only a parsed value outside 0 to its
        // bound ends the check, naming the first such field.
        if (ParseTableInteger(NextField(Rest), Value) && (Value < 0 || Value > Bound.Max)) {
            return std::string(Bound.Field) + " " + std::to_string(Value) +
                   " is no size of an AVR device (0 to " + std::to_string(Bound.Max) + ")";
        }
    }
    return std::nullopt;
}

namespace {

// The whole file: only a regular file of a bounded size (not a FIFO, not /dev/zero).
std::string ReadTableFile(const std::string& FileName) {
    using TState = fileio::TRegularFileContent::TState;
    // ReadRegularFile is given the size limit, so a huge file ends as TooLarge instead of being
    // read whole.
    fileio::TRegularFileContent File = fileio::ReadRegularFile(FileName, MaxDeviceTableBytes);
    std::string Failure;
    switch (File.State) {
    case TState::Read:
        return std::move(File.Bytes);
    case TState::Failed:
        Failure = std::strerror(File.Error);
        break;
    case TState::NotRegular:
        Failure = "not a regular file";
        break;
    case TState::TooLarge:
        Failure = "larger than " + std::to_string(MaxDeviceTableBytes) + " bytes";
        break;
    }
    throw Exception("Error: can not read device table \"" + FileName + "\": " + Failure);
}

} // namespace

TDeviceTable TDeviceTable::LoadFromFile(const std::string& FileName) {
    const std::string Text = ReadTableFile(FileName);
    std::vector<std::string> Lines;
    size_t Start = 0;
    // A final "\n" adds no empty last line, because the loop ends when Start reaches the size.
    // Empty lines inside the file are kept; they have no number field, so they pass the size
    // check.
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) {
            End = Text.size();
        }
        std::string Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r') {
            Line.pop_back();
        }
        // The header (line 1) is no device line.
        if (!Lines.empty()) {
            if (const std::optional<std::string> Why = CheckDeviceSizes(Line)) {
                // Lines.size() + 1 is the 1-based number of the current line, since it has not
                // been pushed yet.
                throw Exception("Error: device table \"" + FileName + "\", line " +
                                std::to_string(Lines.size() + 1) + ": " + *Why);
            }
        }
        Lines.push_back(std::move(Line));
        Start = End + 1;
    }
    return TDeviceTable(std::move(Lines));
}

bool TDeviceTable::HasDeviceLines() const {
    // min(1, size) skips the header without stepping past the end of an empty table.
    return std::any_of(FLines.begin() + std::min<size_t>(1, FLines.size()), FLines.end(),
                       [](const std::string& Line) { return IdText(Line).has_value(); });
}

bool TDeviceTable::IdentifyDevice(const TBootIdent& B, TDeviceData& Device) const {
    // The high nibble of the success byte must be 3 for the ident to be read at all.
    if ((B[4] >> 4) != 3) {
        return false;
    }
    const int32_t Version = B[2];
    int32_t Id = 0;
    int32_t BootPages = 0;
    if (Version >= 2) {
        Id = B[0] * 256 + B[1];
        BootPages = B[3];
    } else {
        // Before version 2, B[3] must be the bitwise complement of B[0], and B[0] is a signature
        // hash rather than an ID.
        if (B[3] != static_cast<uint8_t>(~B[0])) {
            return false;
        }
        BootPages = B[1];
        std::optional<int32_t> Signature;
        // The first line in table order whose hash matches wins. Different signatures can share a
        // hash, since it has only 256 values.
        for (size_t I = 1; I < FLines.size() && !Signature; ++I) {
            std::string Line = FLines[I];
            NextField(Line);
            const int32_t S = SignatureOf(NextField(Line));
            // A line without a signature can never identify a device; a later line might.
            if (S != 0 && SignatureHash(S) == B[0]) {
                Signature = S;
            }
        }
        if (!Signature) {
            return false;
        }
        Id = *Signature & 0xFFFF;
    }

    char IdText4[8];
    std::snprintf(IdText4, sizeof IdText4, "%04X", static_cast<unsigned>(Id));
    const std::string IdTextUpper = IdText4;

    size_t Found = 0;
    for (size_t I = 1; I < FLines.size() && Found == 0; ++I) {
        const auto Text = IdText(FLines[I]);
        if (Text && EqualsIgnoringCase(*Text, IdTextUpper)) {
            Found = I;
        }
    }
    if (Found == 0) {
        return false;
    }
    std::optional<TDeviceData> D = ReadDeviceLine(FLines[Found], BootPages);
    if (!D) {
        return false;
    }
    // Only the lines directly after the match are scanned, and the first line with another ID ends
    // the scan. Their ID is compared exactly against the upper-case text.
    for (size_t I = Found + 1; I < FLines.size(); ++I) {
        std::string Line = FLines[I];
        if (NextField(Line) != IdTextUpper) {
            break;
        }
        NextField(Line); // Sign.
        D->Name += ", " + NextField(Line);
    }
    D->Version = Version;
    D->Caps = B[4];
    Device = std::move(*D);
    return true;
}

} // namespace varnos
