// Typed values, XML text output, comparison and parsing from a string.
#include "xml/TextCodec.h"
#include "xml/XdataNumbers.h"
#include "xml/XdataReferences.h"
#include "xml/XdataText.h"
#include "xml/lumoxmldata.h"
#include "xml/lumoxmlparser.h"

#include <charconv>
#include <cstdio>

namespace {

// Raises ExmlError for FirstValue when a node's kind is not the one asked for or no value child is
// found; being noreturn lets FirstValue end without a return statement.
[[noreturn]] void TypeMismatch() {
    throw ExmlError("XML DATA Type mismatch");
}

// Without a format std::to_chars writes the shortest text that reads back to the same double, so
// 0.1 becomes "0.1" and TextToFloat returns exactly x.
std::string FloatToText(double x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

// The whole text must parse: empty text, a leading blank as in " 2.5", a trailing "x" as in "2.5x"
// or a value beyond double range all raise ExmlConvertError; unlike GetAsInteger nothing is
// trimmed.
double TextToFloat(const std::string& s) {
    double x = 0;
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, x);
    if (s.empty() || r.ec != std::errc() || r.ptr != end) {
        throw ExmlConvertError("'" + s + "' is not a valid floating point value");
    }
    return x;
}

} // namespace

// ---- leaf values

std::string TxdataValue::GetAsString() const {
    return Value;
}
std::string TxdataValue::GetAsWideString() const {
    return Value;
}

double TxdataValue::GetAsDateTime() const {
    bool ok = false;
    return XdataStrToDateTime(Value, ok);
}

// Value stays raw; references are written only here, so "a<b" is output as "a&lt;b".
std::string TxdataValue::GetAsXmlText() const {
    return EncodeXmlText(Value);
}
double TxdataValue::GetAsFloat() const {
    return TextToFloat(Value);
}

int32_t TxdataValue::GetAsInteger() const {
    // Blanks are trimmed first, so " 42\n" reads 42, and the error message quotes the trimmed
    // text.
    const std::string text(XdataTrimBlanks(Value));
    int32_t v = 0;
    if (!XdataTryStrToInt(text, v)) {
        throw ExmlConvertError("'" + text + "' is not a valid integer value");
    }
    return v;
}

void TxdataValue::SetAsString(const std::string& s) {
    Value = s;
    Kind = xkText;
}

void TxdataValue::SetAsCData(const std::string& s) {
    Value = s;
    Kind = xkCData;
}

// XdataDateTimeToStr runs before the assignment, so a refused value raises ExmlConvertError with
// Value and Kind unchanged.
void TxdataValue::SetAsDateTime(double d) {
    Value = XdataDateTimeToStr(d);
    Kind = xkDateTime;
}

void TxdataValue::SetText(const std::string& s) {
    Value = s;
    Kind = xkText;
}

void TxdataValue::SetAsFloat(double x) {
    Value = FloatToText(x);
    Kind = xkFloat;
}

void TxdataValue::SetAsInteger(int32_t n) {
    Value = std::to_string(n);
    Kind = xkInteger;
}

std::string TxdataValue::GetXml() const {
    return GetInnerXml();
}

void TxdataValue::AppendXml(std::string& out) const {
    out += GetXml();
}
void TxdataValue::LoadFromString(const std::string& /*s*/) {}

// CDATA and comment text is written inside its markup without encoding; every other kind goes
// through GetAsXmlText and is reference-encoded.
std::string TxdataValue::GetInnerXml() const {
    if (Kind == xkCData) {
        return "<![CDATA[" + Value + "]]>";
    }
    if (Kind == xkComment) {
        return "<!--" + Value + "-->";
    }
    return GetAsXmlText();
}

// Only Value is emptied; Kind stays as it was.
void TxdataValue::Clear() {
    Value.clear();
}

// ---- nodes

std::string TxdataNode::GetAsString() const {
    // Only direct value children count: child elements and comments are skipped, so
    // <a>x<b>y</b><![CDATA[z]]></a> gives "xz".
    std::string s;
    for (const auto& c : Children) {
        if (!c->IsNode() && c->Kind != xkComment) {
            s += c->GetAsString();
        }
    }
    return s;
}

std::string TxdataNode::GetAsWideString() const {
    return GetAsString();
}

std::string TxdataNode::GetAsXmlText() const {
    std::string s;
    // The same children as GetAsString, each reference-encoded, CDATA included, since a value's
    // GetAsXmlText encodes whatever its kind.
    for (const auto& c : Children) {
        if (!c->IsNode() && c->Kind != xkComment) {
            s += c->GetAsXmlText();
        }
    }
    return s;
}

namespace {
// The first child that is a value, for the typed getters of a node of that type.
const TxdataValue& FirstValue(const TxdataNode& node, uint8_t kind) {
    // The kind test comes first, so a node made mixed by an element child or by values of
    // different kinds raises a mismatch even when it holds a value of the right form.
    if (node.Kind != kind) {
        TypeMismatch();
    }
    for (const auto& c : node.Children) {
        if (!c->IsNode()) {
            return *c;
        }
    }
    TypeMismatch(); // cleared node: there is no value of that type left
}
} // namespace

double TxdataNode::GetAsDateTime() const {
    return FirstValue(*this, xkDateTime).GetAsDateTime();
}
double TxdataNode::GetAsFloat() const {
    return FirstValue(*this, xkFloat).GetAsFloat();
}
int32_t TxdataNode::GetAsInteger() const {
    return FirstValue(*this, xkInteger).GetAsInteger();
}

void TxdataNode::SetAsString(const std::string& s) {
    // The old children, elements included, are dropped; with Children empty, AddValue then gives
    // the node the kind of the new value.
    RemoveChildren();
    AddText(s);
}

void TxdataNode::SetAsCData(const std::string& s) {
    RemoveChildren();
    AddCData(s);
}

void TxdataNode::SetAsDateTime(double d) {
    std::string text = XdataDateTimeToStr(d); // a refused value leaves the node as it was
    RemoveChildren();
    AddValue(std::make_unique<TxdataValue>(std::move(text), xkDateTime), xkDateTime);
}

void TxdataNode::SetAsXmlText(const std::string& s) {
    // References are decoded on the way in, so "a&amp;b" is stored as "a&b"; an unknown reference
    // raises ExmlError.
    RemoveChildren();
    AddXmlText(s);
}

void TxdataNode::SetText(const std::string& s) {
    RemoveChildren();
    AddText(s);
}

void TxdataNode::SetAsFloat(double x) {
    RemoveChildren();
    AddValue(std::make_unique<TxdataValue>(FloatToText(x), xkFloat), xkFloat);
}

void TxdataNode::SetAsInteger(int32_t n) {
    RemoveChildren();
    AddValue(std::make_unique<TxdataValue>(std::to_string(n), xkInteger), xkInteger);
}

std::string TxdataNode::GetXml() const {
    std::string s;
    AppendXml(s);
    return s;
}

void TxdataNode::AppendXml(std::string& out) const {
    // Attributes are written in their stored form, a wide record through AsString and otherwise
    // the ready name="value" text; children write themselves recursively into the same buffer.
    out += '<';
    out += Name;
    for (const TxdataAttribute& a : Attributes) {
        out += ' ';
        out += a.Record ? a.Record->AsString() : a.Text;
    }
    // No children and an empty Value give the self-closing form, such as "<a/>".
    if (Value.empty() && Children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& c : Children) {
        c->AppendXml(out);
    }
    out += "</";
    out += Name;
    out += '>';
}

// Children only, without this node's own tags.
std::string TxdataNode::GetInnerXml() const {
    std::string s;
    for (const auto& c : Children) {
        c->AppendXml(s);
    }
    return s;
}

void TxdataNode::Clear() {
    RemoveChildren();
}

void TxdataNode::LoadFromString(const std::string& s) {
    // The UTF-8 input goes through Utf8ToAnsi for the 8-bit parser, whose tokens are turned back
    // into UTF-8 as they are read.
    TxmlParser parser(Utf8ToAnsi(s));
    LoadFromParser(parser);
}

int TxdataNode::Compare(const TxdataNode* other, const std::string& name, bool ascending) const {
    if (other == nullptr) {
        return 0;
    }
    const TxdataNode* mine = FindChild(name);
    const TxdataNode* theirs = other->FindChild(name);
    if (mine == nullptr || theirs == nullptr) {
        return 0;
    }
    // Code units decide the order, which differs from UTF-8 byte order above U+FFFF: U+1F600
    // starts with D83D and sorts before U+FF01, though its UTF-8 bytes sort after.
    const std::u16string a = Utf8ToUtf16(mine->GetText());
    const std::u16string b = Utf8ToUtf16(theirs->GetText());
    const int r = a == b ? 0 : (a > b ? 1 : -1);
    return ascending ? r : -r;
}

std::string TxdataDocument::GetDocTypeXml() const {
    return DocType.empty() ? std::string() : "<!DOCTYPE" + DocType + "]>";
}

void TxdataDocument::AppendXml(std::string& out) const {
    out += GetDocTypeXml();
    TxdataNode::AppendXml(out);
}
