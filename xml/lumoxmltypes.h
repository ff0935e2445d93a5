#pragma once
// Shared types of the XML document library.
//
// Text representation: every "wide string" and every "8-bit string" of the library is a
// std::string holding UTF-8. Text read from a UTF-16LE file is converted code unit by code unit
// (a surrogate pair becomes one 4-byte sequence, a lone surrogate becomes U+FFFD); text read from
// an 8-bit file is converted through the Windows-1252 code page, every byte giving exactly one
// character. Positions, lines and columns of the parsers count bytes (8-bit files) or UTF-16 code
// units (UTF-16 files) of the original text.

#include <cstdint>
#include <stdexcept>
#include <string>

// The largest file one parser reads; the largest part description file is about 1.2 MB.
inline constexpr int64_t kXmlMaxFileBytes = int64_t{4} << 20;

// The general error of the library: file, format and conversion failures.
class ExmlError : public std::runtime_error {
public:
    explicit ExmlError(const std::string& msg) : std::runtime_error(msg) {}
};

// A file that cannot be opened or read (missing, a folder, a FIFO, ...).
class ExmlFileError : public ExmlError {
public:
    explicit ExmlFileError(const std::string& msg) : ExmlError(msg) {}
};

// A text that is not a number or not a date where one is needed.
class ExmlConvertError : public ExmlError {
public:
    explicit ExmlConvertError(const std::string& msg) : ExmlError(msg) {}
};

// A parse error; the message holds the text alone, the position is in Line (0-based) and Column.
class TxmlParserException : public ExmlError {
public:
    TxmlParserException(const std::string& msg, int32_t line, int32_t column)
        : ExmlError(msg), Line(line), Column(column) {}
    int32_t Line;
    int32_t Column;
};

// One attribute of a document read from a UTF-16 file.
class TWideAttribute {
public:
    TWideAttribute(std::string name, std::string value)
        : Value(std::move(value)), Name(std::move(name)) {}
    std::string Value;
    std::string Name;
    // name="value", the value written as it is, without escaping.
    std::string AsString() const { return Name + "=\"" + Value + "\""; }
};

// Kinds of the values and nodes of a document tree.
enum TxdataKind : uint8_t {
    xkParsedText = 0, // element text read from a file, references decoded
    xkText = 1,
    xkInteger = 2,
    xkFloat = 3,
    xkDateTime = 4,
    xkCData = 5,
    xkComment = 6,
    xkMixed = 7 // nodes only: content of several kinds, or child elements
};
