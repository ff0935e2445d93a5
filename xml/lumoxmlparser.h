#pragma once
// Pull parser of the XML dialect of the part description files: it splits the text into nodes
// and checks no more than its scans need. No namespaces, no entity or character decoding (the
// document builder decodes element text), the encoding of the declaration is ignored, and a
// DOCTYPE must end in "]>". Every failure raises; there is no recovery.

#include "xml/lumoxmltypes.h"

#include <memory>
#include <string>
#include <vector>

// Tokens of NextToken.
enum TxmlTokenKind : uint8_t {
    xtStartTag = 1,   // "<" followed by a name
    xtClose = 2,      // "</" in content, ">" inside a tag
    xtEmptyClose = 3, // "/>"
    xtComment = 4,    // "<!--"
    xtName = 6,       // the name of a tag
    xtText = 7,
    xtDeclaration = 10, // "<?xml"
    xtDeclarationClose = 11,
    xtAttribute = 12,
    xtDocType = 13,
    xtEntity = 14,
    xtCData = 15
};

// Nodes of ReadNode.
enum TxmlNodeKind : uint8_t {
    xnCData = 0,
    xnComment = 1,
    xnDocType = 4,
    xnStartTag = 5,
    xnEndTag = 6,
    xnText = 14,
    xnBlankText = 15,
    xnDeclaration = 16
};

// The parser of 8-bit text; bytes are classified by their Latin-1 value and converted to UTF-8
// through Windows-1252 when handed out.
class TxmlParser {
public:
    explicit TxmlParser(std::string source);
    virtual ~TxmlParser();
    TxmlParser(const TxmlParser&) = delete;
    TxmlParser& operator=(const TxmlParser&) = delete;

    std::string Source; // the whole 8-bit text (empty in a TxmlUnicodeParser)
    int32_t Pos = 1;    // 1-based position of the current character
    int32_t TokenStart = 0;
    int32_t TokenEnd = 0; // position after the token's last character
    std::string Name;     // of the start tag, end tag or declaration just read
    uint8_t Token = 0;    // TxmlTokenKind of the last token
    uint8_t TagState = 0; // 0 content, 1 tag before its name, 2 tag after its name
    // Attributes of the tag just read: 8-bit parser: name, "=", value with its quotes, as
    // written; UTF-16 parser: the names (the values are in its records).
    std::vector<std::string> Attributes;
    uint8_t NodeKind = 0; // TxmlNodeKind of the node just read
    bool EmptyElement = false;
    int32_t AttrIndex = 1;
    std::string BasePath; // folder of the parsed file with its trailing separator
    int32_t Line = 0;     // CR characters passed
    int32_t LineStart = 0;

    virtual bool Eof() const;
    int32_t GetColumn() const { return Pos - LineStart; }
    virtual uint16_t CurrentChar() const;
    virtual std::string GetToken() const;
    virtual bool ReadName(bool strict);
    bool FirstAttribute();
    virtual bool NextAttribute(std::string& name, std::string& value);
    virtual void ClearAttributes();
    virtual void AddAttribute(const std::string& token);
    virtual bool HasSource() const;
    virtual bool SkipSpaces();
    virtual bool SkipNameChars();
    virtual bool SkipValueChars();
    virtual bool SkipToChar(uint16_t c);
    virtual bool SkipToString(const std::string& s);
    virtual bool Advance();
    void MarkTokenStart() { TokenStart = Pos; }
    virtual void ClearSource();
    // Reads the next node; false at the end of the text.
    virtual bool ReadNode();
    // Reads the next token; false at the end of the text.
    virtual bool NextToken();
    [[noreturn]] void Error(const std::string& msg) const;

    // A name holding ":" is used as it is, any other is taken relative to BasePath.
    std::string ExpandFileName(const std::string& name) const;
    // The text after the first "=" of an attribute entry, unquoted.
    static std::string GetAttrText(const std::string& entry);
};

// The parser of UTF-16 text; positions count code units, names are classified by the XML 1.0
// character classes.
class TxmlUnicodeParser : public TxmlParser {
public:
    explicit TxmlUnicodeParser(std::u16string source);

    std::u16string WideSource;
    std::vector<TWideAttribute> AttributeRecords; // parallel to Attributes

    bool Eof() const override;
    uint16_t CurrentChar() const override;
    std::string GetToken() const override;
    bool ReadName(bool strict) override;
    bool NextAttribute(std::string& name, std::string& value) override;
    void ClearAttributes() override;
    void AddAttribute(const std::string& token) override;
    bool HasSource() const override;
    bool SkipSpaces() override;
    bool SkipNameChars() override;
    bool SkipValueChars() override;
    bool SkipToChar(uint16_t c) override;
    bool SkipToString(const std::string& s) override;
    bool Advance() override;
    void ClearSource() override;
    bool ReadNode() override;
    bool NextToken() override;
};

// Reads the whole regular file FileName; a file starting with FF FE is UTF-16LE text. A file
// of more than MaxBytes raises ExmlError naming it, before anything of it is read.
std::unique_ptr<TxmlParser> CreateXmlFileParser(const std::string& fileName,
                                                int64_t maxBytes = kXmlMaxFileBytes);

// Removes characters up to 32 at both ends, then one pair of equal enclosing quotes.
std::string UnquoteValue(const std::string& s);
