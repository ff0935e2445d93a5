// Path queries: the input is a path, a line feed, and an optional document; without a usable
// document the queries run on a fixed part description.
#include "xml/lumoxmldata.h"
#include "xml/lumoxmlparser.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// The fallback document, used when the input has no line feed or its document fails to parse; it
// holds a comment, attributes and a node with both text and a child, so the queries meet each kind
// of value.
const char* const kPart =
    "<AVRPART><ADMIN><PART_NAME>ATmega8</PART_NAME><SIGNATURE><ADDR000>$1E</ADDR000>"
    "<ADDR001>$93</ADDR001></SIGNATURE></ADMIN><MEMORY size='1'><EEPROM>512</EEPROM>"
    "<IO_MEMORY><!-- registers --><PORTB kind='io'><MEM_ADDR>$38</MEM_ADDR></PORTB>"
    "<PORTC><MEM_ADDR>$35</MEM_ADDR>text</PORTC></IO_MEMORY></MEMORY></AVRPART>";

void Walk(TxdataNode& node) {
    // Children are numbered from 1 through GetChildCount, and only direct children are visited,
    // each node child being asked for its MEM_ADDR value.
    for (int32_t i = 1; i <= node.GetChildCount(); ++i) {
        TxdataValue* child = node.GetChild(i);
        if (child->IsNode()) {
            auto* n = static_cast<TxdataNode*>(child);
            (void)n->GetValue("MEM_ADDR");
            (void)n->Name;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lf = input.find('\n');
    // With no line feed, substr up to npos makes the whole input the path.
    const std::string path = input.substr(0, lf);
    TxdataDocument doc;
    bool loaded = false;
    if (lf != std::string::npos) {
        TxmlParser parser(input.substr(lf + 1));
        // Includes resolve below a folder that does not exist, so no input reaches real files.
        parser.BasePath = "/nonexistent-fuzz-folder/";
        try {
            doc.LoadFromParser(parser);
            loaded = true;
        } catch (const ExmlError&) {
        }
    }
    TxdataDocument fixed;
    // The fixed text is parsed only when the input gave no document; its ExmlError is not caught
    // here, so kPart must always parse.
    if (!loaded) {
        TxmlParser parser(kPart);
        fixed.LoadFromParser(parser);
    }
    TxdataDocument& target = loaded ? doc : fixed;
    if (TxdataNode* node = target.FindNode(path)) {
        Walk(*node);
        (void)node->GetText();
    }
    (void)target.GetValue(path);
    (void)target.GetAttribute(path);
    (void)target.FindChild(path);
    return 0;
}
