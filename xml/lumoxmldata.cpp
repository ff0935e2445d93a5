/*
 * Builds and frees the document tree and fills it from a parser. XdataLoader walks the parser's
 * node stream: LoadFromParser handles the top level, ReadElement fills one element recursively,
 * and ReadInclude loads each xi:include target through LoadFile as a whole child document. One
 * LoadContext per load carries the byte total, the element and include depths, the include count
 * and the chain of open files, so every bound covers the included files too. AddValue keeps a
 * node's Kind equal to the kind of its values, or xkMixed once kinds differ or an element child is
 * added.
 */
#include "xml/lumoxmldata.h"

#include "xml/XdataReferences.h"
#include "xml/lumoxmlparser.h"

#include <algorithm>
#include <filesystem>

// ---- values and nodes

TxdataValue::~TxdataValue() = default;

TxdataNode::~TxdataNode() {
    // Free the subtree without recursion, so no depth of tree can exhaust the stack.
    std::vector<std::unique_ptr<TxdataValue>> pending = std::move(Children);
    while (!pending.empty()) {
        std::unique_ptr<TxdataValue> item = std::move(pending.back());
        pending.pop_back();
        // A popped node hands its children to the work list before it is freed, so its own
        // destructor then finds Children empty and does no nested work.
        if (item->IsNode()) {
            auto* node = static_cast<TxdataNode*>(item.get());
            for (auto& child : node->Children) {
                pending.push_back(std::move(child));
            }
            node->Children.clear();
        }
    }
}

// The first value sets the node's kind and a value of another kind makes it xkMixed: AddText then
// AddText stays xkText, while AddText then AddCData becomes xkMixed.
void TxdataNode::AddValue(std::unique_ptr<TxdataValue> value, uint8_t kindOfNode) {
    if (Children.empty()) {
        Kind = kindOfNode;
    } else if (Kind != kindOfNode) {
        Kind = xkMixed;
    }
    Children.push_back(std::move(value));
}

void TxdataNode::RemoveChildren() {
    std::vector<std::unique_ptr<TxdataValue>> old = std::move(Children);
    // A moved-from vector is only valid in an unspecified state, so clear makes Children surely
    // empty.
    Children.clear();
    // `old` is freed here; nodes among it free their own subtrees iteratively.
}

TxdataNode* TxdataNode::AddChild(std::unique_ptr<TxdataNode> child) {
    TxdataNode* raw = child.get();
    raw->Parent = this;
    // Any element child makes the node mixed, so the typed getters on it raise a mismatch from
    // then on.
    Kind = xkMixed;
    // An included document keeps the attribute form of its own file.
    if (!raw->IsDocument()) {
        // Other children take this node's Flags, so attributes they receive later use the same
        // stored form as their parent's.
        raw->Flags = Flags;
    }
    Children.push_back(std::move(child));
    return raw;
}

void TxdataNode::AddXmlText(const std::string& text) {
    // The value is made as xkParsedText but the node records xkText; decoding runs only when an
    // '&' is present and appends to the fresh, empty Value.
    auto v = std::make_unique<TxdataValue>(std::string(), xkParsedText);
    if (text.find('&') == std::string::npos) {
        v->Value = text;
    } else {
        v->SetAsXmlText(text);
    }
    AddValue(std::move(v), xkText);
}

void TxdataNode::AddText(const std::string& text) {
    AddValue(std::make_unique<TxdataValue>(text, xkText), xkText);
}

void TxdataNode::AddAnsiText(const std::string& text) {
    AddText(text);
}

void TxdataNode::AddCData(const std::string& text) {
    AddValue(std::make_unique<TxdataValue>(text, xkCData), xkCData);
}

void TxdataNode::AddComment(const std::string& text) {
    AddValue(std::make_unique<TxdataValue>(text, xkComment), xkComment);
}

void TxdataNode::AddAttribute(const std::string& name, const std::string& value) {
    // Bit 0 picks the stored form: a wide node keeps the name as Text plus a TWideAttribute
    // record, any other node the finished name="value" text with the value as given.
    if (Flags & kXdataWideAttributes) {
        Attributes.push_back({name, std::make_unique<TWideAttribute>(name, value)});
    } else {
        Attributes.push_back({name + "=\"" + value + "\"", nullptr});
    }
}

void TxdataNode::ClearAttributes() {
    Attributes.clear();
}

TxdataDocument* TxdataNode::GetDocument() {
    // Parent links lead up to the nearest TxdataDocument, whose override returns itself; a node
    // with no document above it gives null.
    return Parent ? Parent->GetDocument() : nullptr;
}

void TxdataNode::HandleParserNode(TxmlParser& /*parser*/) {}

void TxdataDocument::HandleParserNode(TxmlParser& parser) {
    if (parser.NodeKind == xnDocType) {
        DocType = parser.GetToken();
    }
}

// ---- the entity decoder

void TxdataValue::SetAsXmlText(const std::string& s) {
    // This appends, so callers that want Value replaced must start from an empty one.
    AppendDecodedXmlText(Value, s);
}

// ---- loading

namespace {
struct LoadContext {
    TxdataLoadLimits limits;
    int64_t bytes = 0; // read so far, included files too
    // Open elements, counted across included documents as well.
    int depth = 0;
    // Includes currently open inside one another.
    int includeDepth = 0;
    // Includes started during the whole load.
    int includes = 0;
    std::vector<std::string> openFiles; // files being loaded, outermost first
    std::string document;               // the file named by the caller; empty for a string
};

// The canonical path lets "dir/../a.xml" and "a.xml" count as one file in the recursion check;
// when it cannot be formed, the name as given is used.
std::string FileIdentity(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(fileName, ec);
    return ec ? fileName : p.string();
}
} // namespace

class XdataLoader {
public:
    static std::unique_ptr<TxdataDocument> LoadFile(const std::string& fileName, LoadContext& ctx) {
        // What the document bound still allows; the read is capped at the smaller of this and the
        // per-file bound. With 8,388,608 bytes allowed and 8,000,000 counted, 388,608 are left.
        const int64_t left = ctx.limits.MaxDocumentBytes - ctx.bytes;
        if (left < ctx.limits.MaxFileBytes) {
            RefuseBeyondDocument(fileName, left, ctx);
        }
        std::unique_ptr<TxmlParser> parser =
            CreateXmlFileParser(fileName, std::min(ctx.limits.MaxFileBytes, left));
        auto doc = std::make_unique<TxdataDocument>();
        if (auto* wide = dynamic_cast<TxmlUnicodeParser*>(parser.get())) {
            doc->Flags |= kXdataWideAttributes;
            // A UTF-16 file counts its two-byte mark plus two bytes per code unit: 1,002 bytes
            // give 500 units and count 1,002 again. Counting happens before parsing, so the
            // includes inside this file see it.
            ctx.bytes += 2 + 2 * static_cast<int64_t>(wide->WideSource.size());
        } else {
            ctx.bytes += static_cast<int64_t>(parser->Source.size());
        }
        LoadFromParser(*doc, *parser, ctx);
        return doc;
    }

    // A file that would fit on its own but not in what is left of the document's bound is
    // refused naming both, so the message does not blame a small file alone. Files that
    // cannot be measured are left to the parser's opening, which reports them.
    static void RefuseBeyondDocument(const std::string& fileName, int64_t left,
                                     const LoadContext& ctx) {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(fileName, ec);
        // A negative remainder counts as 0; a size within it returns and leaves the read to
        // CreateXmlFileParser.
        if (ec || size <= static_cast<uintmax_t>(std::max<int64_t>(left, 0))) {
            return;
        }
        const std::string document =
            ctx.document.empty() ? "the document" : "the document \"" + ctx.document + "\"";
        throw ExmlError("File \"" + fileName + "\" is too large: " + std::to_string(size) +
                        " bytes, but only " + std::to_string(std::max<int64_t>(left, 0)) +
                        " more may be loaded into " + document + ", which holds at most " +
                        std::to_string(ctx.limits.MaxDocumentBytes) +
                        " bytes with its included files");
    }

    static void LoadFromParser(TxdataNode& node, TxmlParser& parser, LoadContext& ctx) {
        // Comments and start tags are kept; declarations, DOCTYPE and other nodes go to
        // HandleParserNode, which the document override uses for DOCTYPE. An end tag ends the
        // loop, so a nested call returns at its element's end.
        while (parser.ReadNode()) {
            switch (parser.NodeKind) {
            case xnComment:
                node.AddComment(parser.GetToken());
                break;
            case xnStartTag:
                // The start tag is read into this node itself, so a document is its own root
                // element.
                ReadElement(node, parser, ctx);
                break;
            case xnEndTag:
                return;
            default:
                node.HandleParserNode(parser);
                break;
            }
        }
    }

    static void ReadElement(TxdataNode& node, TxmlParser& parser, LoadContext& ctx) {
        // The check precedes the increment, so 256 levels may open and the 257th nested element is
        // refused; included documents add to the same count.
        if (ctx.depth >= kXdataMaxDepth) {
            parser.Error("Elements nested too deeply");
        }
        ++ctx.depth;
        node.SetName(parser.Name);
        if (parser.FirstAttribute()) {
            node.ClearAttributes();
            std::string name;
            std::string value;
            while (parser.NextAttribute(name, value)) {
                node.AddAttribute(name, value);
            }
        }
        if (parser.EmptyElement) {
            --ctx.depth;
            return;
        }
        while (parser.ReadNode()) {
            switch (parser.NodeKind) {
            case xnCData:
                node.AddCData(parser.GetToken());
                break;
            case xnComment:
                node.AddComment(parser.GetToken());
                break;
            case xnStartTag:
                if (parser.Name == "xi:include") {
                    if (std::unique_ptr<TxdataDocument> included = ReadInclude(parser, ctx)) {
                        node.AddChild(std::move(included));
                    }
                } else {
                    TxdataNode* child = node.AddChild(std::make_unique<TxdataNode>());
                    ReadElement(*child, parser, ctx);
                }
                break;
            case xnEndTag:
                // The end tag must name this element; on a match the depth is given back.
                if (parser.Name != node.Name) {
                    parser.Error("End of element " + parser.Name + ", expected: " + node.Name);
                }
                --ctx.depth;
                return;
            case xnText:
                node.AddXmlText(parser.GetToken());
                break;
            default:
                parser.Error("Unexpected element here!");
            }
        }
        // A file cut off inside an element is damaged: keep nothing of it.
        parser.Error("Unexpected end of file, element " + node.Name + " is not closed");
    }

    static std::unique_ptr<TxdataDocument> ReadInclude(TxmlParser& parser, LoadContext& ctx) {
        // A tag without attributes gives null, and the element is dropped.
        if (!parser.FirstAttribute()) {
            return nullptr;
        }
        std::string href;
        std::string name;
        std::string value;
        // Only href is used, the last one if repeated; a missing href leaves "", which expands to
        // the parser's BasePath.
        while (parser.NextAttribute(name, value)) {
            if (name == "href") {
                href = value;
            }
        }
        const std::string target = parser.ExpandFileName(href);
        // All three checks run before anything is read; an error aborts the whole load, so the
        // counters and openFiles need no rollback.
        if (ctx.includeDepth >= kXdataMaxIncludeDepth) {
            parser.Error("Includes nested too deeply: " + target);
        }
        if (ctx.includes >= kXdataMaxIncludes) {
            parser.Error("Too many included files: " + target);
        }
        const std::string identity = FileIdentity(target);
        // Only the chain of files now open is checked: a file may be included twice side by side,
        // but a including b including a fails on the second a, with openFiles holding [a, b].
        if (std::find(ctx.openFiles.begin(), ctx.openFiles.end(), identity) !=
            ctx.openFiles.end()) {
            parser.Error("Recursive include of " + target);
        }
        ++ctx.includes;
        ++ctx.includeDepth;
        ctx.openFiles.push_back(identity);
        std::unique_ptr<TxdataDocument> doc = LoadFile(target, ctx);
        ctx.openFiles.pop_back();
        --ctx.includeDepth;
        return doc;
    }
};

void TxdataNode::LoadFromParser(TxmlParser& parser) {
    // A fresh context with default bounds: the source text itself is not counted, only the files
    // it includes.
    LoadContext ctx;
    XdataLoader::LoadFromParser(*this, parser, ctx);
}

std::unique_ptr<TxdataDocument> LoadXdataDocument(const std::string& fileName,
                                                  const TxdataLoadLimits& limits) {
    LoadContext ctx;
    ctx.limits = limits;
    ctx.document = fileName;
    // The named file starts the chain, so an include leading back to it is refused as recursive.
    ctx.openFiles.push_back(FileIdentity(fileName));
    return XdataLoader::LoadFile(fileName, ctx);
}
