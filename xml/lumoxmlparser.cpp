/*
 * Tokenizes XML text for two parsers that share one scanner: TxmlParser reads 8-bit bytes, classed
 * by Latin-1 value and converted with AnsiToUtf8, and TxmlUnicodeParser reads UTF-16 code units.
 * Each public method builds a short-lived Scanner over the parser's text, and all progress (Pos,
 * Line, token bounds, TagState, attributes) lives in the parser object. ReadNode drives NextToken:
 * a start tag gathers its name and raw attribute tokens, an end tag its name, and comments, CDATA
 * and DOCTYPE run to their terminators. Positions are 1-based and a token covers [TokenStart,
 * TokenEnd). CreateXmlFileParser reads a bounded file and picks the parser by a UTF-16LE
 * byte-order mark.
 */
#include "xml/lumoxmlparser.h"

#include "xml/TextCodec.h"
#include "xml/XdataText.h"
#include "xml/lumoxmlunicode.h"

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace {

// Byte classes of the 8-bit parser, by Latin-1 value.
enum : uint8_t { bcNameStart = 1, bcNameChar = 2, bcValue = 4 };

// Letters A to Z, a to z and Latin-1 0xC0 to 0xFF other than 0xD7 and 0xF7 start and continue
// names and form unquoted values; digits continue names and values but start neither; ':' and '_'
// start names; the range '-' to '.' adds '-' and '.' as name chars.
constexpr std::array<uint8_t, 256> MakeByteClasses() {
    std::array<uint8_t, 256> t{};
    auto letters = [&t](int from, int to, uint8_t bits) {
        for (int c = from; c <= to; ++c) {
            t[c] |= bits;
        }
    };
    const uint8_t all = bcNameStart | bcNameChar | bcValue;
    letters('A', 'Z', all);
    letters('a', 'z', all);
    letters(0xC0, 0xD6, all);
    letters(0xD8, 0xF6, all);
    letters(0xF8, 0xFF, all);
    letters(':', ':', bcNameStart | bcNameChar);
    letters('_', '_', bcNameStart | bcNameChar);
    letters('-', '.', bcNameChar);
    letters('0', '9', bcNameChar | bcValue);
    return t;
}

constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

struct ByteText {
    using Char = unsigned char;
    // Every byte up to 32 is a space, matching XdataIsBlank; the c < 256 tests hold for all bytes
    // and only guard the table index.
    static bool IsSpace(uint16_t c) { return c <= 32; }
    static bool IsNameStart(uint16_t c) { return c < 256 && (kByteClasses[c] & bcNameStart); }
    static bool IsNameChar(uint16_t c) { return c < 256 && (kByteClasses[c] & bcNameChar); }
    static bool IsValueChar(uint16_t c) { return c < 256 && (kByteClasses[c] & bcValue); }
    static std::string ToUtf8(const Char* p, size_t n) {
        return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
    }
};

struct WideText {
    using Char = char16_t;
    static bool IsSpace(uint16_t c) { return IsXmlSpace(c); }
    static bool IsNameStart(uint16_t c) { return IsXmlNameStart(c); }
    static bool IsNameChar(uint16_t c) { return IsXmlNameChar(c); }
    static bool IsValueChar(uint16_t c) { return IsXmlLetter(c); }
    static std::string ToUtf8(const Char* p, size_t n) { return Utf16ToUtf8(p, n); }
};

// The tokenizer, shared by both parsers; it works on the parser's state and text.
template <class Text> class Scanner {
public:
    using Char = typename Text::Char;
    // Holds only a reference to the parser and a pointer to its text, so a Scanner must not
    // outlive the call that built it; the length is narrowed to int32_t, which file loads respect
    // through their cap below INT32_MAX.
    Scanner(TxmlParser& parser, const Char* text, size_t length)
        : p_(parser), text_(text), len_(static_cast<int32_t>(length)) {}

    // text_[Pos - 1] is the current char, and 0 comes back before the start or past the end.
    uint16_t Cur() const { return p_.Pos >= 1 && p_.Pos <= len_ ? text_[p_.Pos - 1] : 0; }
    bool Eof() const { return len_ < p_.Pos; }

    // Line counts a CR (13) when it is stepped onto, so a CRLF pair counts one line, and LineStart
    // marks that position for the column. Returns false once Pos passes the end.
    bool Advance() {
        ++p_.Pos;
        if (p_.Pos <= len_) {
            if (text_[p_.Pos - 1] == 13) {
                ++p_.Line;
                p_.LineStart = p_.Pos;
            }
            return true;
        }
        return false;
    }

    std::string GetToken() const {
        // The range is clamped to the text and half-open: TokenStart 5 and TokenEnd 9 give chars 5
        // to 8.
        const int32_t start = std::max(p_.TokenStart, 1);
        const int32_t end = std::min(p_.TokenEnd, len_ + 1);
        if (end <= start) {
            return {};
        }
        return Text::ToUtf8(text_ + start - 1, static_cast<size_t>(end - start));
    }

    // Moves on while the class holds. Stopping on a char inside the text sets TokenEnd there and
    // gives true; running off the end gives false. A name scan of "ab=" stops at '=' with Pos and
    // TokenEnd 3, but of "ab" returns false.
    template <class InClass> bool Skip(InClass inClass) {
        for (;;) {
            if (!inClass(Cur())) {
                if (p_.Pos <= len_) {
                    p_.TokenEnd = p_.Pos;
                    return true;
                }
                return false;
            }
            if (!Advance()) {
                return false;
            }
        }
    }

    bool SkipSpaces() {
        return Skip([](uint16_t c) { return Text::IsSpace(c); });
    }
    bool SkipNameChars() {
        return Skip([](uint16_t c) { return Text::IsNameChar(c); });
    }
    bool SkipValueChars() {
        return Skip([](uint16_t c) { return Text::IsValueChar(c); });
    }
    bool SkipToChar(uint16_t stop) {
        return Skip([stop](uint16_t c) { return c != stop; });
    }

    bool SkipToString(std::string_view s) {
        // Before each step the l chars just before Pos are compared with S; on a match Pos is
        // already past the terminator and TokenEnd is its start. For "x-->" from Pos 1, Pos 5
        // matches chars 2 to 4, so TokenEnd is 2 and the token is "x".
        const auto l = static_cast<int32_t>(s.size());
        for (;;) {
            const int32_t p = p_.Pos;
            if (p - l >= 1 && p - 1 <= len_ && Matches(p - l, s)) {
                p_.TokenEnd = p - l;
                return true;
            }
            if (p > len_) {
                return false;
            }
            Advance();
        }
    }

    bool ReadName(bool strict) {
        // Leading spaces are skipped first. A strict name needs a name-start char; a non-strict
        // one takes any run of name chars, possibly empty. Text that ends inside the name gives
        // false.
        if (!SkipSpaces()) {
            return false;
        }
        p_.MarkTokenStart();
        if (strict && !Text::IsNameStart(Cur())) {
            return false;
        }
        if (!SkipNameChars()) {
            return false;
        }
        p_.TokenEnd = p_.Pos;
        return true;
    }

    bool ParseAttribute() {
        // The token runs from the name to just past the value, quotes included: for id = "7" it is
        // the whole text id = "7", split at its first '=' later. A quoted value may hold '>' or
        // '/'.
        if (!ReadName(true) || !SkipSpaces() || Cur() != '=') {
            return false;
        }
        Advance();
        if (!SkipSpaces()) {
            return false;
        }
        const uint16_t quote = Cur();
        if (quote == '"' || quote == '\'') {
            Advance();
            if (!SkipToChar(quote)) {
                return false;
            }
            Advance(); // past the closing quote, which may be the last character
        } else if (!SkipValueChars()) {
            return false;
        }
        p_.TokenEnd = p_.Pos;
        return true;
    }

    bool NextToken() {
        // TagState 0 is outside tags, 1 expects the element name and 2 reads attributes inside a
        // tag. Spaces are skipped before the kind is chosen, so a blank run before '<' yields no
        // token.
        p_.MarkTokenStart();
        SkipSpaces();
        if (Eof()) {
            return false;
        }
        uint16_t c = Cur();
        if (p_.TagState != 0) {
            switch (c) {
            // Inside a tag, "/>", ">" and "?>" end it and reset TagState; any other char begins
            // the name (state 1) or an attribute. A '/' or '?' not followed by '>' is an error.
            case '/':
                Advance();
                if (Cur() != '>') {
                    p_.Error("Unexpected char");
                }
                p_.Token = xtEmptyClose;
                p_.TagState = 0;
                Advance();
                return true;
            case '>':
                p_.Token = xtClose;
                p_.TagState = 0;
                Advance();
                return true;
            case '?':
                Advance();
                if (Cur() != '>') {
                    p_.Error("Unexpected char");
                }
                p_.Token = xtDeclarationClose;
                Advance();
                p_.TagState = 0;
                return true;
            default:
                if (p_.TagState == 1) {
                    if (!ReadName(true)) {
                        p_.Error("Name expected");
                    }
                    p_.Token = xtName;
                    return true;
                }
                if (!ParseAttribute()) {
                    p_.Error("Bad attribute");
                }
                p_.Token = xtAttribute;
                return true;
            }
        }
        if (c != '<') {
            // Text starts at its first non-space char and runs to the next '<', which TokenEnd
            // excludes; text running to the end of input is an error.
            p_.MarkTokenStart();
            if (!SkipToChar('<')) {
                p_.Error("Invalid comment");
            }
            p_.Token = xtText;
            return true;
        }
        Advance();
        c = Cur();
        // After "<!", "[CDATA[" opens CDATA (the second '[' is passed by the Advance after the
        // name), a name beginning "--" a comment, DOCTYPE a document type and ENTITY an entity;
        // anything else is an error.
        if (c == '!') {
            p_.MarkTokenStart();
            Advance();
            if (Cur() == '[') {
                Advance();
                if (!ReadName(false) || !TokenIs("CDATA")) {
                    p_.Error("Invalid data");
                }
                Advance();
                p_.Token = xtCData;
                return true;
            }
            const int32_t beforeName = p_.Pos;
            const int32_t line = p_.Line;
            const int32_t lineStart = p_.LineStart;
            const bool named = ReadName(false);
            if (named && TokenStartsWith("--")) {
                // The comment starts right after the dashes, but the name scan may have gone
                // on to a CR: step back with the line count and walk forward again, so the
                // comment's own scan counts that CR once.
                const int32_t afterDashes = p_.TokenStart + 2;
                p_.Pos = beforeName;
                p_.Line = line;
                p_.LineStart = lineStart;
                while (p_.Pos < afterDashes) {
                    Advance();
                }
                p_.Token = xtComment;
                return true;
            }
            if (named && TokenIs("DOCTYPE")) {
                p_.Token = xtDocType;
                return true;
            }
            if (named && TokenIs("ENTITY")) {
                p_.Token = xtEntity;
                return true;
            }
            p_.Error("Invalid comment");
        }
        // "</" gives xtClose with TagState 1; ReadNode then reads the name and expects '>' as a
        // second xtClose.
        if (c == '/') {
            p_.Token = xtClose;
            Advance();
            p_.TagState = 1;
            return true;
        }
        if (c == '?') {
            // Only "<?xml" is accepted; its pseudo-attributes are read in TagState 2 up to "?>".
            Advance();
            if (!ReadName(true) || !TokenIs("xml")) {
                p_.Error("Invalid XML code");
            }
            p_.Token = xtDeclaration;
            p_.TagState = 2;
            return true;
        }
        // The '<' is consumed; the next NextToken, in TagState 1, reads the element name.
        p_.Token = xtStartTag;
        p_.TagState = 1;
        return true;
    }

    bool ReadNode() {
        // Turns tokens into one node: NodeKind, Name and the attribute list describe it until the
        // next call.
        if (Eof() || !NextToken()) {
            return false;
        }
        switch (p_.Token) {
        case xtStartTag:
            p_.EmptyElement = false;
            // Attributes of the previous tag are dropped first.
            p_.ClearAttributes();
            if (!NextToken() || p_.Token != xtName) {
                p_.Error("Name expected");
            }
            p_.Name = GetToken();
            p_.TagState = 2;
            while (NextToken()) {
                if (p_.Token == xtClose) {
                    break;
                }
                if (p_.Token == xtEmptyClose) {
                    p_.EmptyElement = true;
                    break;
                }
                if (p_.Token != xtAttribute) {
                    p_.Error("Unexpected token");
                }
                // Attribute tokens are stored raw; the 8-bit parser splits them in NextAttribute,
                // the UTF-16 one at once in AddAttribute.
                p_.AddAttribute(GetToken());
            }
            p_.NodeKind = xnStartTag;
            return true;
        case xtClose:
            if (!NextToken() || p_.Token != xtName) {
                p_.Error("Unexpected token");
            }
            p_.Name = GetToken();
            if (!NextToken() || p_.Token != xtClose) {
                p_.Error("Unexpected token");
            }
            p_.NodeKind = xnEndTag;
            return true;
        case xtComment:
            ReadUpTo("-->", xnComment);
            return true;
        case xtText:
            // The blank test uses the raw char value, with values up to 32 blank for both texts.
            p_.NodeKind = IsBlankToken() ? xnBlankText : xnText;
            return true;
        case xtDeclaration:
            p_.Name = GetToken();
            p_.ClearAttributes();
            while (NextToken() && p_.Token != xtDeclarationClose) {
                if (p_.Token != xtAttribute) {
                    p_.Error("Unexpected token");
                }
                p_.AddAttribute(GetToken());
            }
            p_.NodeKind = xnDeclaration;
            return true;
        case xtDocType:
            // DOCTYPE content runs up to "]>"; "<!DOCTYPE" is already consumed.
            ReadUpTo("]>", xnDocType);
            return true;
        case xtCData:
            ReadUpTo("]]>", xnCData);
            return true;
        default:
            p_.Error("Unexpected token");
        }
    }

private:
    void ReadUpTo(std::string_view terminator, uint8_t kind) {
        // The token starts at the current Pos and excludes the terminator; a missing terminator is
        // an error.
        p_.MarkTokenStart();
        if (!SkipToString(terminator)) {
            p_.Error("Invalid comment");
        }
        p_.NodeKind = kind;
    }

    // Compares raw code units with the bytes of S; FROM is 1-based.
    bool Matches(int32_t from, std::string_view s) const {
        for (size_t i = 0; i < s.size(); ++i) {
            if (text_[from - 1 + static_cast<int32_t>(i)] != static_cast<unsigned char>(s[i])) {
                return false;
            }
        }
        return true;
    }

    bool TokenIs(std::string_view s) const {
        return p_.TokenEnd - p_.TokenStart == static_cast<int32_t>(s.size()) &&
               Matches(p_.TokenStart, s);
    }

    bool TokenStartsWith(std::string_view s) const {
        // Used for "--": the non-strict name scan of "<!--x" takes "--x", more than the dashes
        // alone.
        return p_.TokenEnd - p_.TokenStart >= static_cast<int32_t>(s.size()) &&
               Matches(p_.TokenStart, s);
    }

    bool IsBlankToken() const {
        for (int32_t i = p_.TokenStart; i < p_.TokenEnd && i <= len_; ++i) {
            if (text_[i - 1] > 32) {
                return false;
            }
        }
        return true;
    }

    TxmlParser& p_;
    const Char* text_;
    int32_t len_;
};

// Each call builds a fresh scanner over the parser's current text; all the state it changes lives
// in the parser.
Scanner<ByteText> Bytes(TxmlParser& p) {
    return {p, reinterpret_cast<const unsigned char*>(p.Source.data()), p.Source.size()};
}

Scanner<WideText> Wide(TxmlUnicodeParser& p) {
    return {p, p.WideSource.data(), p.WideSource.size()};
}

} // namespace

// ---- TxmlParser

TxmlParser::TxmlParser(std::string source) : Source(std::move(source)) {}

TxmlParser::~TxmlParser() = default;

bool TxmlParser::Eof() const {
    return static_cast<int64_t>(Source.size()) < Pos;
}

uint16_t TxmlParser::CurrentChar() const {
    return Pos >= 1 && Pos <= static_cast<int64_t>(Source.size())
               ? static_cast<unsigned char>(Source[Pos - 1])
               : 0;
}

// The scanner needs a non-const parser, but GetToken only reads.
std::string TxmlParser::GetToken() const {
    return Bytes(const_cast<TxmlParser&>(*this)).GetToken();
}

bool TxmlParser::ReadName(bool strict) {
    return Bytes(*this).ReadName(strict);
}

bool TxmlParser::FirstAttribute() {
    // AttrIndex is 1-based; the emptiness test works for both parsers, since the UTF-16 one also
    // keeps each attribute's name in Attributes.
    AttrIndex = 1;
    return !Attributes.empty();
}

std::string TxmlParser::GetAttrText(const std::string& entry) {
    // The value is the text after the first '=', blanks trimmed and matching outer quotes removed,
    // so a = 'x' gives "x"; an entry without '=' gives "".
    const size_t eq = entry.find('=');
    return eq == std::string::npos ? std::string() : UnquoteValue(entry.substr(eq + 1));
}

bool TxmlParser::NextAttribute(std::string& name, std::string& value) {
    if (AttrIndex < 1 || AttrIndex > static_cast<int32_t>(Attributes.size())) {
        return false;
    }
    const std::string& entry = Attributes[AttrIndex - 1];
    // The name is the text before the first '=', trimmed; an entry without '=' is a name on its
    // own.
    name = XdataTrimBlanks(std::string_view(entry).substr(0, entry.find('=')));
    value = GetAttrText(entry);
    ++AttrIndex;
    return true;
}

void TxmlParser::ClearAttributes() {
    Attributes.clear();
}

void TxmlParser::AddAttribute(const std::string& token) {
    Attributes.push_back(token);
}

bool TxmlParser::HasSource() const {
    return !Source.empty();
}
bool TxmlParser::SkipSpaces() {
    return Bytes(*this).SkipSpaces();
}
bool TxmlParser::SkipNameChars() {
    return Bytes(*this).SkipNameChars();
}
bool TxmlParser::SkipValueChars() {
    return Bytes(*this).SkipValueChars();
}
bool TxmlParser::SkipToChar(uint16_t c) {
    return Bytes(*this).SkipToChar(c);
}
bool TxmlParser::SkipToString(const std::string& s) {
    return Bytes(*this).SkipToString(s);
}
bool TxmlParser::Advance() {
    return Bytes(*this).Advance();
}
void TxmlParser::ClearSource() {
    Source.clear();
}
bool TxmlParser::ReadNode() {
    return Bytes(*this).ReadNode();
}
bool TxmlParser::NextToken() {
    return Bytes(*this).NextToken();
}

void TxmlParser::Error(const std::string& msg) const {
    // Always throws, so the code after an Error call is not reached.
    throw TxmlParserException(msg, Line, GetColumn());
}

std::string TxmlParser::ExpandFileName(const std::string& name) const {
    // A drive-qualified or absolute name stands on its own.
    if (name.find(':') != std::string::npos || (!name.empty() && name[0] == '/')) {
        return name;
    }
    return BasePath + name;
}

// ---- TxmlUnicodeParser

TxmlUnicodeParser::TxmlUnicodeParser(std::u16string source)
    : TxmlParser(std::string()), WideSource(std::move(source)) {}

bool TxmlUnicodeParser::Eof() const {
    return static_cast<int64_t>(WideSource.size()) < Pos;
}

uint16_t TxmlUnicodeParser::CurrentChar() const {
    return Pos >= 1 && Pos <= static_cast<int64_t>(WideSource.size()) ? WideSource[Pos - 1] : 0;
}

std::string TxmlUnicodeParser::GetToken() const {
    return Wide(const_cast<TxmlUnicodeParser&>(*this)).GetToken();
}

bool TxmlUnicodeParser::ReadName(bool strict) {
    return Wide(*this).ReadName(strict);
}

bool TxmlUnicodeParser::NextAttribute(std::string& name, std::string& value) {
    // Walks the records split by AddAttribute, not the raw tokens.
    if (AttrIndex < 1 || AttrIndex > static_cast<int32_t>(AttributeRecords.size())) {
        return false;
    }
    const TWideAttribute& a = AttributeRecords[AttrIndex - 1];
    name = a.Name;
    value = a.Value;
    ++AttrIndex;
    return true;
}

void TxmlUnicodeParser::ClearAttributes() {
    AttributeRecords.clear();
    Attributes.clear();
}

void TxmlUnicodeParser::AddAttribute(const std::string& token) {
    // Split at the first '=' with both sides trimmed; an empty value throws. A value starting with
    // a quote loses its first and last chars, so "7" in double quotes gives 7.
    const size_t eq = token.find('=');
    if (eq == std::string::npos) {
        throw ExmlError("Invalid attribute format");
    }
    std::string name(XdataTrimBlanks(std::string_view(token).substr(0, eq)));
    std::string value(XdataTrimBlanks(std::string_view(token).substr(eq + 1)));
    if (value.empty()) {
        throw ExmlError("Invalid attribute format");
    }
    if (value[0] == '"' || value[0] == '\'') {
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
    }
    Attributes.push_back(name);
    AttributeRecords.emplace_back(std::move(name), std::move(value));
}

bool TxmlUnicodeParser::HasSource() const {
    return !WideSource.empty();
}
bool TxmlUnicodeParser::SkipSpaces() {
    return Wide(*this).SkipSpaces();
}
bool TxmlUnicodeParser::SkipNameChars() {
    return Wide(*this).SkipNameChars();
}
bool TxmlUnicodeParser::SkipValueChars() {
    return Wide(*this).SkipValueChars();
}
bool TxmlUnicodeParser::SkipToChar(uint16_t c) {
    return Wide(*this).SkipToChar(c);
}
bool TxmlUnicodeParser::SkipToString(const std::string& s) {
    return Wide(*this).SkipToString(s);
}
bool TxmlUnicodeParser::Advance() {
    return Wide(*this).Advance();
}
void TxmlUnicodeParser::ClearSource() {
    WideSource.clear();
}
bool TxmlUnicodeParser::ReadNode() {
    return Wide(*this).ReadNode();
}
bool TxmlUnicodeParser::NextToken() {
    return Wide(*this).NextToken();
}

// ---- files and helpers

std::unique_ptr<TxmlParser> CreateXmlFileParser(const std::string& fileName, int64_t maxBytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(fileName, ec);
    if (ec) {
        throw ExmlFileError("Cannot open file \"" + fileName + "\". " + ec.message());
    }
    // Only regular files: opening a FIFO would wait for a writer, a folder cannot be read.
    if (!fs::is_regular_file(st)) {
        throw ExmlFileError("Cannot open file \"" + fileName + "\". Not a regular file");
    }
    // The size decides before anything is read: a huge (or sparse) file is refused at once.
    const uintmax_t size = fs::file_size(fileName, ec);
    if (ec) {
        throw ExmlFileError("Cannot read file \"" + fileName + "\". " + ec.message());
    }
    // Positions are 32-bit signed, so the text must leave room for one past its end.
    const int64_t limit = std::min<int64_t>(maxBytes, INT32_MAX - 16);
    if (size > static_cast<uintmax_t>(std::max<int64_t>(limit, 0))) {
        throw ExmlError("File \"" + fileName + "\" is too large: " + std::to_string(size) +
                        " bytes, at most " + std::to_string(limit) + " bytes may be loaded");
    }
    // Two bytes are needed for the byte-order-mark test below.
    if (size < 2) {
        throw ExmlError("File is too small");
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        throw ExmlFileError("Cannot open file \"" + fileName + "\". " +
                            std::make_error_code(std::errc::permission_denied).message());
    }
    // Only the bytes counted above, also when the file has grown since.
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        throw ExmlFileError("Cannot read file \"" + fileName + "\"");
    }
    std::unique_ptr<TxmlParser> parser;
    if (static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // FF FE marks UTF-16LE: the mark is dropped and an odd trailing byte is ignored, so 7
        // bytes give (7 - 2) / 2 = 2 code units.
        std::u16string text((bytes.size() - 2) / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            // Low byte first, as little-endian order needs.
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                            static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        }
        parser = std::make_unique<TxmlUnicodeParser>(std::move(text));
    } else {
        parser = std::make_unique<TxmlParser>(std::move(bytes));
    }
    const size_t slash = fileName.find_last_of('/');
    // BasePath keeps the trailing '/' so ExpandFileName can append to it; only '/' separates
    // directories here.
    parser->BasePath = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    return parser;
}

std::string UnquoteValue(const std::string& s) {
    // Blanks are trimmed; outer quotes come off only when both ends hold the same quote, so 'x"
    // and a lone quote stay as they are.
    const std::string_view r = XdataTrimBlanks(s);
    if (r.size() > 1 && (r.front() == '"' || r.front() == '\'') && r.back() == r.front()) {
        return std::string(r.substr(1, r.size() - 2));
    }
    return std::string(r);
}
