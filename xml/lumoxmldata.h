#pragma once
// The document tree: leaf values, elements with attributes and ordered children, and the
// document (the root element plus its DOCTYPE text); loading from files with xi:include,
// path queries, typed values and XML text output.

#include "xml/lumoxmltypes.h"

#include <memory>
#include <string>
#include <vector>

class TxmlParser;
class TxdataNode;
class TxdataDocument;

// Limits of one load: they keep a hostile or broken file from exhausting stack or memory.
inline constexpr int kXdataMaxDepth = 256;       // elements nested, included documents too
inline constexpr int kXdataMaxIncludeDepth = 16; // includes inside includes
inline constexpr int kXdataMaxIncludes = 1024;   // included documents in one load

// Bytes of a document with all its included files. Its tree costs up to about 50 times the
// bytes it was read from (text between empty elements, "x<a/>x<a/>..."), so this bound keeps
// one load below about 400 MiB; bench_xml_memory measures the costliest shapes.
inline constexpr int64_t kXdataMaxDocumentBytes = int64_t{8} << 20;

// Bytes one load may read: each file, and the document with all its included files together.
struct TxdataLoadLimits {
    int64_t MaxFileBytes = kXmlMaxFileBytes;
    int64_t MaxDocumentBytes = kXdataMaxDocumentBytes;
};

// A leaf value: text, CDATA, comment or a typed value held as text.
class TxdataValue {
public:
    TxdataValue() = default;
    TxdataValue(std::string value, uint8_t kind) : Value(std::move(value)), Kind(kind) {}
    virtual ~TxdataValue();
    TxdataValue(const TxdataValue&) = delete;
    TxdataValue& operator=(const TxdataValue&) = delete;

    // Kind sits beside isNode_ and a node's Flags fill the padding after them: documents have
    // millions of values and nodes, and each byte saved here moves them to a smaller block.
    std::string Value;
    TxdataNode* Parent = nullptr;
    uint8_t Kind = xkParsedText; // TxdataKind

    virtual std::string GetAsString() const;
    virtual std::string GetAsWideString() const;
    virtual double GetAsDateTime() const;
    virtual std::string GetAsXmlText() const;
    virtual std::string GetText() const;
    virtual double GetAsFloat() const;
    virtual int32_t GetAsInteger() const;
    virtual void SetAsString(const std::string& s);
    virtual void SetAsCData(const std::string& s);
    virtual void SetAsDateTime(double d);
    // Decodes the references of S and appends the result to Value.
    virtual void SetAsXmlText(const std::string& s);
    virtual void SetText(const std::string& s);
    virtual void SetAsFloat(double x);
    virtual void SetAsInteger(int32_t n);
    uint8_t GetKind() const { return Kind; }
    virtual std::string GetXml() const;
    virtual void LoadFromString(const std::string& s);
    virtual std::string GetInnerXml() const;
    virtual void Clear();

    // True for TxdataNode and TxdataDocument.
    bool IsNode() const { return isNode_; }
    // Appends the markup of GetXml to Out (one buffer for a whole tree).
    virtual void AppendXml(std::string& out) const;

protected:
    bool isNode_ = false;
};

// One attribute of a node: with Flags bit 0 clear, Text is name="value"; with it set, Text is
// the name and Record holds name and value.
struct TxdataAttribute {
    std::string Text;
    std::unique_ptr<TWideAttribute> Record;
};

inline constexpr uint8_t kXdataWideAttributes = 1; // bit 0 of TxdataNode::Flags

// An element.
class TxdataNode : public TxdataValue {
public:
    TxdataNode() { isNode_ = true; }
    ~TxdataNode() override;

    uint8_t Flags = 0;
    std::vector<std::unique_ptr<TxdataValue>> Children;
    std::vector<TxdataAttribute> Attributes;
    std::string Name;

    // Typed values and output
    std::string GetAsString() const override;
    std::string GetAsWideString() const override;
    double GetAsDateTime() const override;
    std::string GetAsXmlText() const override;
    std::string GetText() const override;
    double GetAsFloat() const override;
    int32_t GetAsInteger() const override;
    void SetAsString(const std::string& s) override;
    void SetAsCData(const std::string& s) override;
    void SetAsDateTime(double d) override;
    void SetAsXmlText(const std::string& s) override;
    void SetText(const std::string& s) override;
    void SetAsFloat(double x) override;
    void SetAsInteger(int32_t n) override;
    std::string GetXml() const override;
    void AppendXml(std::string& out) const override;
    void LoadFromString(const std::string& s) override;
    std::string GetInnerXml() const override;
    void Clear() override;
    // 0 when Other is null or either lacks a child element Name; else the sign of comparing
    // the two children's texts by UTF-16 code units, reversed when not Ascending.
    virtual int Compare(const TxdataNode* other, const std::string& name, bool ascending) const;

    // Building
    virtual TxdataDocument* GetDocument();
    virtual bool IsDocument() const { return false; }
    virtual void HandleParserNode(TxmlParser& parser);
    virtual void LoadFromParser(TxmlParser& parser);
    TxdataNode* AddChild(std::unique_ptr<TxdataNode> child);
    void AddXmlText(const std::string& text);
    void AddText(const std::string& text);
    void AddAnsiText(const std::string& text);
    void AddCData(const std::string& text);
    void AddComment(const std::string& text);
    void AddAttribute(const std::string& name, const std::string& value);
    void ClearAttributes();
    void SetName(const std::string& name) { Name = name; }

    // Queries
    TxdataNode* FindNode(const std::string& path);
    std::string GetValue(const std::string& path);
    std::string GetAttribute(const std::string& name) const;
    TxdataNode* FindChild(const std::string& name) const;
    int32_t GetChildCount() const { return static_cast<int32_t>(Children.size()); }
    // 1-based; an index outside 1..GetChildCount raises std::out_of_range.
    TxdataValue* GetChild(int32_t index) const;

    // Constructors that name the node and give it a first value; T is the class to create.
    template <class T = TxdataNode> static std::unique_ptr<T> CreateNamed(const std::string& name) {
        auto n = std::make_unique<T>();
        n->SetName(name);
        return n;
    }
    template <class T = TxdataNode>
    static std::unique_ptr<T> CreateText(const std::string& name, const std::string& text) {
        auto n = CreateNamed<T>(name);
        n->SetText(text);
        return n;
    }
    template <class T = TxdataNode>
    static std::unique_ptr<T> CreateDateTime(const std::string& name, double d) {
        auto n = CreateNamed<T>(name);
        n->SetAsDateTime(d);
        return n;
    }
    template <class T = TxdataNode>
    static std::unique_ptr<T> CreateFloat(const std::string& name, double x) {
        auto n = CreateNamed<T>(name);
        n->SetAsFloat(x);
        return n;
    }
    template <class T = TxdataNode>
    static std::unique_ptr<T> CreateInteger(const std::string& name, int32_t v) {
        auto n = CreateNamed<T>(name);
        n->SetAsInteger(v);
        return n;
    }

protected:
    friend class XdataLoader;
    void AddValue(std::unique_ptr<TxdataValue> value, uint8_t kindOfNode);
    void RemoveChildren();
};

// The root element of a document plus its DOCTYPE text.
class TxdataDocument : public TxdataNode {
public:
    std::string DocType;

    TxdataDocument* GetDocument() override { return this; }
    bool IsDocument() const override { return true; }
    void HandleParserNode(TxmlParser& parser) override;
    // The DOCTYPE, then the element markup; also when a parent writes an included document.
    void AppendXml(std::string& out) const override;
    std::string GetDocTypeXml() const;
};

// Loads a document from a file (8-bit or UTF-16LE), following its xi:include elements. A file
// beyond Limits raises ExmlError naming it.
std::unique_ptr<TxdataDocument> LoadXdataDocument(const std::string& fileName,
                                                  const TxdataLoadLimits& limits = {});

// Date-times are days since 1899-12-30, the fraction being the time of day. A value outside
// the years 1 to 9999 (NaN and infinities too) raises ExmlConvertError.
std::string XdataDateTimeToStr(double d);
double XdataStrToDateTime(const std::string& s, bool& ok);
