/*
 * Loads one fixed document through TxmlParser in SetUp and checks the path lookups FindNode and
 * GetValue. Paths are steps separated by '/', with the case of A to Z ignored, "." and "..", and
 * bracket conditions on an attribute or on a child's text. The file also checks 1-based child
 * indexing, lookups in documents loaded from 8-bit and UTF-16 files, and reaching an included
 * document through its root name.
 */
#include "XmlTestSupport.h"
#include "xml/lumoxmldata.h"
#include "xml/lumoxmlparser.h"

#include <gtest/gtest.h>

namespace {

// One element name holds a byte above ASCII, which becomes a UTF-8 sequence when read, so the path
// cases spell it in UTF-8.
const char* const kPart = "<AVRPART>"
                          "<ADMIN><PART_NAME>ATmega8</PART_NAME><SIGNATURE><ADDR000>$1E</ADDR000>"
                          "</SIGNATURE></ADMIN>"
                          "<MEMORY size='9'><EEPROM>512</EEPROM><EMPTY></EMPTY><EMPTY2 x='1'/>"
                          "<IO_MEMORY><!-- regs -->"
                          "<PORTB kind='io'><MEM_ADDR>$38</MEM_ADDR></PORTB>"
                          "<PORTB kind='Io' id=\"2\"><MEM_ADDR>$39</MEM_ADDR></PORTB>"
                          "<PORTC><TAG>c </TAG></PORTC>"
                          "</IO_MEMORY><\xC4rger>x</\xC4rger></MEMORY>"
                          "</AVRPART>";

class Query : public ::testing::Test {
protected:
    void SetUp() override {
        TxmlParser p(kPart);
        doc.LoadFromParser(p);
    }
    // Appends "#" and the id attribute so the two PORTB elements can be told apart, and gives
    // "(nil)" when the path finds nothing.
    std::string NameAt(const std::string& path) {
        TxdataNode* n = doc.FindNode(path);
        if (n == nullptr) {
            return "(nil)";
        }
        return n->Name + (n->GetAttribute("id").empty() ? "" : "#" + n->GetAttribute("id"));
    }
    TxdataDocument doc;
};

// Blanks around steps are trimmed. A leading or trailing '/' is ignored, but an empty inner step
// fails, and ".." above the root fails. In conditions the '@' and the quotes are optional, and the
// attribute name folds case while the value must match exactly. A child's text is compared
// untrimmed, "[]" matches and a name without '=' does not. Without a condition the first PORTB is
// returned.
TEST_F(Query, FindNodeWalksStepsFromTheRootElement) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MEMORY/EEPROM", "EEPROM"},
        {"memory/eeprom", "EEPROM"},
        {"  MEMORY /EEPROM ", "EEPROM"},
        {"/MEMORY/EEPROM", "EEPROM"},
        {"MEMORY/EEPROM/", "EEPROM"},
        {"", "AVRPART"},
        {"/", "AVRPART"},
        {"MEMORY//EEPROM", "(nil)"},
        {"..", "(nil)"},
        {"MEMORY/../ADMIN/PART_NAME", "PART_NAME"},
        // "." returns to the start node, not to the node reached so far
        {"MEMORY/./ADMIN", "ADMIN"},
        {"MEMORY/./EEPROM", "(nil)"},
        // only A to Z fold; other letters must match exactly
        {"MEMORY/\xC3\x84rger", "\xC3\x84rger"},
        {"MEMORY/\xC3\xA4rger", "(nil)"},
        {"MEMORY/IO_MEMORY/PORTB", "PORTB"},
        {"MEMORY/IO_MEMORY/PORTB[@kind=Io]", "PORTB#2"},
        {"MEMORY/IO_MEMORY/PORTB[ @KIND = 'Io' ]", "PORTB#2"},
        {"MEMORY/IO_MEMORY/PORTB[kind=\"io\"]", "PORTB"},
        {"MEMORY/IO_MEMORY/PORTB[kind=IO]", "(nil)"},
        {"MEMORY/IO_MEMORY/portb[MEM_ADDR=$39]", "PORTB#2"},
        {"MEMORY/IO_MEMORY/PORTC[TAG='c ']", "PORTC"},
        {"MEMORY/IO_MEMORY/PORTC[TAG=c]", "(nil)"},
        {"MEMORY/IO_MEMORY/PORTC[]", "PORTC"},
        {"MEMORY/IO_MEMORY/PORTC[x]", "(nil)"},
        {"MEMORY/IO_MEMORY/PORTB[@id=2]/MEM_ADDR", "MEM_ADDR"}};
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(NameAt(path), name) << path;
    }
}

// GetValue returns the text of the element the path names. Failing that, it returns the attribute
// named by the last step on the node before it. An "@" step, or a missing step anywhere, gives "".
TEST_F(Query, GetValuePrefersElementsThenAttributes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ADMIN/PART_NAME", "ATmega8"},
        {"ADMIN/SIGNATURE/ADDR000", "$1E"},
        {"MEMORY/size", "9"},
        {"MEMORY/SIZE", "9"},
        {"MEMORY/EMPTY", ""},
        {"MEMORY/EMPTY2/x", "1"},
        {"MEMORY/EMPTY2/@x", ""},
        {"MEMORY/IO_MEMORY/PORTB[@id=2]/kind", "Io"},
        {"MEMORY/missing/x", ""},
        {"MEMORY/IO_MEMORY/PORTC/TAG", "c "},
        {"MEMORY", ""}}; // nested text is not included
    for (const auto& [path, value] : cases) {
        EXPECT_EQ(doc.GetValue(path), value) << path;
    }
}

// Children are numbered from 1 to GetChildCount, and the comment counts as child 1. Index 0 and
// one past the count raise std::out_of_range.
TEST_F(Query, ChildrenAreCountedAndIndexedWithCommentsAndText) {
    TxdataNode* io = doc.FindNode("MEMORY/IO_MEMORY");
    ASSERT_NE(io, nullptr);
    ASSERT_EQ(io->GetChildCount(), 4);
    EXPECT_FALSE(io->GetChild(1)->IsNode());
    EXPECT_EQ(io->GetChild(1)->Kind, xkComment);
    auto* last = dynamic_cast<TxdataNode*>(io->GetChild(io->GetChildCount()));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Name, "PORTC");
    EXPECT_THROW(io->GetChild(0), std::out_of_range);
    EXPECT_THROW(io->GetChild(5), std::out_of_range);
}

// The capitalised attribute is found in either letter case in both file forms, with or without '@'
// and quotes, and element steps fold case too.
TEST(QueryForms, ConditionOnCapitalisedAttributeInBothFileForms) {
    ScratchDir dir;
    const std::string text = "<r><e Name='a'/><e Name='b' v='2'/></r>";
    auto eight = LoadXdataDocument(dir.Write("e.xml", text));
    auto wide = LoadXdataDocument(dir.WriteUtf16("w.xml", Widen(text)));
    for (TxdataDocument* d : {eight.get(), wide.get()}) {
        EXPECT_EQ(d->GetValue("e[@NAME=b]/v"), "2");
        EXPECT_EQ(d->GetValue("E[name='b']/V"), "2");
    }
}

// The included document takes the include element's place as a child of P. So the first ".." from
// EEPROM reaches the included document MEMORY, and the second reaches the loaded document itself.
TEST(QueryForms, TextOfAnIncludedDocumentIsReachedThroughItsRootName) {
    ScratchDir dir;
    dir.Write("inc.xml", "<MEMORY><EEPROM>64</EEPROM></MEMORY>");
    auto doc = LoadXdataDocument(dir.Write("m.xml", "<P><xi:include href='inc.xml'/></P>"));
    EXPECT_EQ(doc->GetValue("MEMORY/EEPROM"), "64");
    EXPECT_EQ(doc->FindNode("MEMORY/EEPROM/../.."), doc.get());
}

} // namespace
