/*
 * Exercises the two low-level readers, TxmlParser on 8-bit text and TxmlUnicodeParser on UTF-16.
 * Each test pulls nodes with ReadNode until it returns false, then checks NodeKind, Name or
 * GetToken, and walks attributes with FirstAttribute followed by NextAttribute. A parameterised
 * suite checks that each malformed text raises TxmlParserException with the expected message, line
 * and column in both readers. Further tests cover names and text above ASCII coming out in UTF-8,
 * the helpers UnquoteValue and ExpandFileName, and CreateXmlFileParser picking a reader from the
 * first bytes of a file and refusing files that are too small or not regular.
 */
#include "XmlTestSupport.h"
#include "xml/lumoxmlparser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {

struct NodeSeen {
    int kind;
    std::string token; // the name for tags, the token text otherwise
};

// Records Name for start, end and declaration nodes and GetToken() for every other kind, so a
// whole text can be compared against one list of pairs. A parse error leaves the loop and passes
// to the caller.
std::vector<NodeSeen> ReadAll(TxmlParser& p) {
    std::vector<NodeSeen> nodes;
    while (p.ReadNode()) {
        const bool tag =
            p.NodeKind == xnStartTag || p.NodeKind == xnEndTag || p.NodeKind == xnDeclaration;
        nodes.push_back({p.NodeKind, tag ? p.Name : p.GetToken()});
    }
    return nodes;
}

// One malformed input, with the message, line and column that TxmlParserException is expected to
// carry; lines count from 0.
struct ErrorCase {
    const char* text;
    const char* message;
    int line;
    int column;
    bool utf16 = false; // read the (ASCII) text as UTF-16
};

class ParserErrors : public ::testing::TestWithParam<ErrorCase> {};

// Builds the reader chosen by utf16 and reads to the end. Reaching FAIL means nothing was thrown,
// and an exception of any other type escapes the handler, which also fails the test.
TEST_P(ParserErrors, RaisesWithTextLineAndColumn) {
    const ErrorCase& c = GetParam();
    std::unique_ptr<TxmlParser> p;
    if (c.utf16) {
        p = std::make_unique<TxmlUnicodeParser>(Widen(c.text));
    } else {
        p = std::make_unique<TxmlParser>(c.text);
    }
    try {
        ReadAll(*p);
        FAIL() << "no error for " << c.text;
    } catch (const TxmlParserException& e) {
        EXPECT_STREQ(e.what(), c.message) << c.text;
        EXPECT_EQ(e.Line, c.line) << c.text;
        EXPECT_EQ(e.Column, c.column) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EightBit, ParserErrors,
    ::testing::Values(
        // a bare value ends at "."; what follows must be another attribute
        ErrorCase{"<a b=1.5/>", "Bad attribute", 0, 7}, ErrorCase{"<a b/>", "Bad attribute", 0, 5},
        ErrorCase{"<a b=\"x/>", "Bad attribute", 0, 10},
        ErrorCase{"<?xml-stylesheet href='a'?>", "Invalid XML code", 0, 17},
        ErrorCase{"<?XML version='1.0'?>", "Invalid XML code", 0, 6},
        ErrorCase{"<!ENTITY x 'y'>", "Unexpected token", 0, 9},
        ErrorCase{"<!FOO>", "Invalid comment", 0, 6},
        ErrorCase{"<![CDATX[a]]>", "Invalid data", 0, 9},
        ErrorCase{"<a/ >", "Unexpected char", 0, 4},
        ErrorCase{"<?xml v='1'? >", "Unexpected char", 0, 13},
        ErrorCase{"<1a/>", "Name expected", 0, 2}, ErrorCase{"<", "Name expected", 0, 3},
        ErrorCase{"<abc", "Name expected", 0, 5}, ErrorCase{"<a>text", "Invalid comment", 0, 8},
        ErrorCase{"<a/>tail", "Invalid comment", 0, 9},
        ErrorCase{"<!DOCTYPE x [ <!ELEMENT x ANY> ]", "Invalid comment", 0, 33},
        ErrorCase{"<!-- open", "Invalid comment", 0, 10},
        ErrorCase{"<a><![CDATA[x]]</a>", "Invalid comment", 0, 20},
        ErrorCase{"<a></a b>", "Unexpected token", 0, 9},
        ErrorCase{"<a></a   ", "Unexpected token", 0, 10},
        ErrorCase{"<a x='1' ?>", "Unexpected token", 0, 12},
        // lines count CRs; the column counts from the last CR
        ErrorCase{"<a>\r\n<b>\r\n<c d=.>", "Bad attribute", 2, 7},
        // a comment's first word ending at a CR, or dashes alone: that CR counts once
        ErrorCase{"<a>\r\n<!--x\r\n-->\r\n<c d=.>", "Bad attribute", 3, 7},
        ErrorCase{"<a>\r\n<!------\r\n-->\r\n<c d=.>", "Bad attribute", 3, 7}));

// The same scans on code units: positions agree with the 8-bit parser except where the
// character classes differ (the 8-bit blank test also takes the 0 past the end of the text).
INSTANTIATE_TEST_SUITE_P(
    Utf16, ParserErrors,
    ::testing::Values(ErrorCase{"<a b/>", "Bad attribute", 0, 5, true},
                      ErrorCase{"<?XML?>", "Invalid XML code", 0, 6, true},
                      ErrorCase{"<!FOO>", "Invalid comment", 0, 6, true},
                      ErrorCase{"<a/ >", "Unexpected char", 0, 4, true},
                      ErrorCase{"<1a/>", "Name expected", 0, 2, true},
                      ErrorCase{"<", "Name expected", 0, 2, true},
                      ErrorCase{"<a>text", "Invalid comment", 0, 8, true},
                      ErrorCase{"<a></a   ", "Unexpected token", 0, 10, true},
                      ErrorCase{"<a>\r\n<b>\r\n<c d/>", "Bad attribute", 2, 6, true},
                      ErrorCase{"<a>\r\n<!--x\r\n-->\r\n<c d/>", "Bad attribute", 3, 6, true},
                      ErrorCase{"<a>\r\n<!----\r\n-->\r\n<c d/>", "Bad attribute", 3, 6, true}));

// The doctype token runs from the blank after the keyword up to, but not including, ']'. Text
// loses its leading blanks and keeps its trailing ones. The CR LF between declaration and doctype
// gives no node, while the empty comment after the root still gives a node with an empty token.
TEST(Parser, ReadsEveryNodeKindWithItsText) {
    TxmlParser p("<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [ x ]>"
                 "<r><!-- c --><![CDATA[<&>]]>  some text  </r><!---->");
    const std::vector<NodeSeen> nodes = ReadAll(p);
    const std::vector<std::pair<int, std::string>> expected = {
        {xnDeclaration, "xml"}, {xnDocType, " r [ x "},  {xnStartTag, "r"}, {xnComment, " c "},
        {xnCData, "<&>"},       {xnText, "some text  "}, {xnEndTag, "r"},   {xnComment, ""}};
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].kind, expected[i].first) << i;
        EXPECT_EQ(nodes[i].token, expected[i].second) << i;
    }
}

// Each terminator ends on the last character of the text, and the reader must find it there: one
// node, then a plain false rather than an exception.
TEST(Parser, TerminatorsEndingTheTextAreFound) {
    for (const char* text : {"<!--x-->", "<![CDATA[y]]>", "<!DOCTYPE z]>"}) {
        TxmlParser p(text);
        EXPECT_TRUE(p.ReadNode()) << text;
        EXPECT_FALSE(p.ReadNode()) << text;
    }
}

// Blanks around '=' are allowed and kept in the raw Attributes entry, while NextAttribute returns
// the value without its quotes. This 8-bit reader accepts unquoted values made of letters and
// digits; the UTF-16 reader below refuses them.
TEST(Parser, EightBitAttributesKeepNamesAndUnquotedValues) {
    TxmlParser p("<a  x = 'v 1' y=\"w\" z=abc9 n=12/>");
    ASSERT_TRUE(p.ReadNode());
    EXPECT_EQ(p.NodeKind, xnStartTag);
    EXPECT_TRUE(p.EmptyElement);
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string n;
    std::string v;
    ASSERT_TRUE(p.FirstAttribute());
    while (p.NextAttribute(n, v)) {
        attrs.emplace_back(n, v);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"x", "v 1"}, {"y", "w"}, {"z", "abc9"}, {"n", "12"}};
    EXPECT_EQ(attrs, expected);
    EXPECT_EQ(p.Attributes[0], "x = 'v 1'");
}

// The reader returns the cut-off start tag with its one attribute. The tree builder is what
// refuses the same cut, reporting that element b is not closed.
TEST(Parser, StartTagCutOffAfterAnAttributeIsStillATag) {
    TxmlParser p("<a b='1'");
    ASSERT_TRUE(p.ReadNode());
    EXPECT_EQ(p.NodeKind, xnStartTag);
    EXPECT_EQ(p.Name, "a");
    EXPECT_EQ(p.Attributes.size(), 1u);
}

// Name and text are converted byte by byte from the 8-bit code page to UTF-8, so a single byte
// above ASCII becomes a longer sequence.
TEST(Parser, EightBitBytesAboveAsciiComeOutAsWindows1252) {
    // 0xE9 is a Latin-1 letter (name character), 0x80 the euro sign in text.
    TxmlParser p(std::string("<caf\xE9>\x80 5</caf\xE9>"));
    ASSERT_TRUE(p.ReadNode());
    EXPECT_EQ(p.Name, "caf\xC3\xA9");
    ASSERT_TRUE(p.ReadNode());
    EXPECT_EQ(p.GetToken(), "\xE2\x82\xAC 5");
}

// The 8-bit reader does not take this byte as a name character, so reading throws. The UTF-16
// reader takes the same character and returns the name in UTF-8.
TEST(Parser, MiddleDotIsANameCharacterOnlyInUtf16) {
    TxmlParser bytes(std::string("<a\xB7"
                                 "b/>"));
    EXPECT_THROW(ReadAll(bytes), TxmlParserException);
    TxmlUnicodeParser wide(u"<a\u00B7b/>");
    ASSERT_TRUE(wide.ReadNode());
    EXPECT_EQ(wide.Name, "a\xC2\xB7"
                         "b");
}

// Letters outside ASCII are taken as name characters in both the tag and the attribute, and every
// name, value and text comes back in UTF-8. The text keeps its trailing blank, and exactly three
// nodes are read: start tag, text and end tag.
TEST(UnicodeParser, NonAsciiLettersAreOrdinaryCharacters) {
    TxmlUnicodeParser p(u"<\u03B1\u03B2 \u0436='\u0416 1'>\u4E2D\u6587 </\u03B1\u03B2>");
    std::vector<NodeSeen> nodes;
    while (p.ReadNode()) {
        nodes.push_back({p.NodeKind, p.NodeKind == xnText ? p.GetToken() : p.Name});
        if (p.NodeKind == xnStartTag) {
            std::string n;
            std::string v;
            ASSERT_TRUE(p.FirstAttribute());
            ASSERT_TRUE(p.NextAttribute(n, v));
            EXPECT_EQ(n, "\xD0\xB6");
            EXPECT_EQ(v, "\xD0\x96 1");
        }
    }
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].token, "\xCE\xB1\xCE\xB2");
    EXPECT_EQ(nodes[1].token, "\xE4\xB8\xAD\xE6\x96\x87 ");
}

// The TxmlParserException handler comes first, so the test requires the thrown type to be a
// general ExmlError that is not a TxmlParserException.
TEST(UnicodeParser, BareDigitValueIsAnInvalidAttributeFormat) {
    TxmlUnicodeParser p(u"<a n=12/>");
    try {
        p.ReadNode();
        FAIL();
    } catch (const TxmlParserException&) {
        FAIL() << "expected the general error";
    } catch (const ExmlError& e) {
        EXPECT_STREQ(e.what(), "Invalid attribute format");
    }
}

TEST(UnicodeParser, ErrorPositionsCountCodeUnits) {
    // The surrogate pair counts as two positions.
    TxmlUnicodeParser q(u"<a>\r\n<b \U0001F600/>");
    try {
        ReadAll(q);
        FAIL();
    } catch (const TxmlParserException& e) {
        EXPECT_STREQ(e.what(), "Bad attribute");
        EXPECT_EQ(e.Line, 1);
        EXPECT_EQ(e.Column, 5);
    }
}

// Blanks are trimmed first, then one pair of equal quotes at both ends is removed. Unlike quotes
// and a lone quote stay as they are, the doubled quotes around d lose only the outer pair, and two
// single quotes give an empty string.
TEST(UnquoteValue, TrimsThenRemovesOneMatchingPair) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \"a\" ", "a"}, {"'b'", "b"},           {"\"c'", "\"c'"}, {"\"", "\""},
        {"''", ""},       {"\"\"d\"\"", "\"d\""}, {" e ", "e"}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(UnquoteValue(in), out) << in;
    }
}

// A relative name is appended to BasePath exactly as it stands; this BasePath already ends in '/'.
// A name starting with '/' and one with a "file:" prefix are returned unchanged.
TEST(ExpandFileName, RelativeNamesGoBelowTheBaseFolder) {
    TxmlParser p("");
    p.BasePath = "/data/parts/";
    EXPECT_EQ(p.ExpandFileName("sub/a.xml"), "/data/parts/sub/a.xml");
    EXPECT_EQ(p.ExpandFileName("/abs/b.xml"), "/abs/b.xml");
    EXPECT_EQ(p.ExpandFileName("file:c.xml"), "file:c.xml");
}

// Files of 0 and 1 bytes raise "File is too small". odd.xml is 11 bytes: 2 of mark, 8 forming four
// code units, and 1 left over that is dropped. BasePath becomes the file's folder, and a UTF-8
// mark stays in Source.
TEST(CreateXmlFileParser, PicksTheParserByByteOrderMark) {
    ScratchDir dir;
    for (const std::string& bytes : {std::string(), std::string("<")}) {
        try {
            CreateXmlFileParser(dir.Write("small.xml", bytes));
            FAIL();
        } catch (const ExmlError& e) {
            EXPECT_STREQ(e.what(), "File is too small");
        }
    }
    auto onlyMark = CreateXmlFileParser(dir.Write("mark.xml", "\xFF\xFE"));
    ASSERT_NE(dynamic_cast<TxmlUnicodeParser*>(onlyMark.get()), nullptr);
    EXPECT_FALSE(onlyMark->ReadNode());

    // An odd last byte is not part of the text.
    auto odd = CreateXmlFileParser(dir.Write("odd.xml", std::string("\xFF\xFE<\0a\0/\0>\0X", 11)));
    auto* wide = dynamic_cast<TxmlUnicodeParser*>(odd.get());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->WideSource, u"<a/>");
    EXPECT_EQ(odd->BasePath, dir.Path(""));

    // UTF-8, with or without its mark, is 8-bit text.
    auto utf8 = CreateXmlFileParser(dir.Write("u8.xml", "\xEF\xBB\xBF<a/>"));
    EXPECT_EQ(dynamic_cast<TxmlUnicodeParser*>(utf8.get()), nullptr);
    EXPECT_EQ(utf8->Source, "\xEF\xBB\xBF<a/>");
}

// A folder, a FIFO made with mkfifo and a missing path each raise ExmlFileError instead of being
// read.
TEST(CreateXmlFileParser, OpensOnlyRegularFiles) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path("folder.xml"));
    ASSERT_EQ(mkfifo(dir.Path("fifo.xml").c_str(), 0600), 0);
    for (const char* name : {"folder.xml", "fifo.xml", "missing.xml"}) {
        EXPECT_THROW(CreateXmlFileParser(dir.Path(name)), ExmlFileError) << name;
    }
}

} // namespace
