/*
 * Builds TxdataDocument trees, mostly from text through TxmlParser and LoadFromParser. The tests
 * check how content sets Kind, how text and references are decoded, which structural faults raise
 * which messages and where, how top-level nodes fold into the document, and how nesting is
 * bounded. The Includes tests load files through LoadXdataDocument, where an xi:include with an
 * href is replaced by the document it names. They check that cycles are refused and that
 * TxdataLoadLimits bounds include depth, the number of included files, and bytes per file and per
 * document.
 */
#include "XmlTestSupport.h"
#include "xml/lumoxmldata.h"
#include "xml/lumoxmlparser.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TxdataDocument> Parse(const std::string& text) {
    auto doc = std::make_unique<TxdataDocument>();
    TxmlParser p(text);
    doc->LoadFromParser(p);
    return doc;
}

// Returns the message of any std::exception thrown by the parser or the builder, or "(no error)",
// so each case compares a single string.
std::string LoadError(const std::string& text) {
    try {
        Parse(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A node with no content gets xkParsedText and no children. A single text, CDATA or comment child
// gives that kind. Two different children, or any child element, give xkMixed.
TEST(Tree, NodeKindFollowsContent) {
    const std::vector<std::pair<std::string, int>> cases = {{"<a/>", xkParsedText},
                                                            {"<a>t</a>", xkText},
                                                            {"<a><![CDATA[x]]></a>", xkCData},
                                                            {"<a><!--c--></a>", xkComment},
                                                            {"<a>t<!--c--></a>", xkMixed},
                                                            {"<a>t<b/></a>", xkMixed},
                                                            {"<a><b/></a>", xkMixed}};
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(Parse(text)->Kind, kind) << text;
    }
    EXPECT_TRUE(Parse("<a/>")->Children.empty());
}

// Each reference is decoded once, so "&amp;lt;" leaves "&lt;". Entity names and the X of hex
// references are accepted in either case. Attribute values are stored without decoding.
TEST(Tree, TextKeepsTrailingBlanksAndDecodesReferencesButNotInAttributes) {
    auto doc = Parse("<a x=\"&amp;lt;\">  one &amp;lt; &LT; &#x41;&#X42;  </a>");
    EXPECT_EQ(doc->GetText(), "one &lt; < AB  ");
    EXPECT_EQ(doc->GetAttribute("x"), "&amp;lt;");
}

// Each hexadecimal reference becomes one code point in UTF-8, one to four bytes long. Leading
// zeros are allowed, and 10FFFF, the highest code point, is accepted.
TEST(Tree, HexadecimalReferenceIsOneCodePoint) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&#x2019;", "\xE2\x80\x99"},
        {"&#xB5;", "\xC2\xB5"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#x0041;", "A"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"}};
    for (const auto& [ref, utf8] : cases) {
        EXPECT_EQ(Parse("<a>" + ref + "</a>")->GetText(), utf8) << ref;
    }
}

// Decimal references, unknown names, a missing ';', an empty hex number, surrogates, values above
// 10FFFF and non-hex digits all raise. The message quotes the literal in lower case; without a ';'
// it runs to the end of the text.
TEST(Tree, BadReferencesRaiseInsteadOfDroppingText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a>&#65;</a>", "Invalid XML literal &#65"},
        {"<a>&Nbsp;</a>", "Invalid XML literal &nbsp"},
        {"<a>x &amp y</a>", "Invalid XML literal &amp y"},
        {"<a>&#x;</a>", "Invalid XML literal &#x"},
        {"<a>&#xD800;</a>", "Invalid XML literal &#xd800"},
        {"<a>&#x110000;</a>", "Invalid XML literal &#x110000"},
        {"<a>&#x4G;</a>", "Invalid XML literal &#x4g"}};
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(LoadError(text), message) << text;
    }
}

// An end tag must match the innermost open element, and a doctype or declaration inside an element
// is refused.
TEST(Tree, StructuralErrors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a><b></c></a>", "End of element c, expected: b"},
        {"<a><!DOCTYPE x]></a>", "Unexpected element here!"},
        {"<a><?xml version='1.0'?></a>", "Unexpected element here!"},
        // a file cut off inside an element is damaged, not silently shortened
        {"<a><b>text</b>", "Unexpected end of file, element a is not closed"},
        {"<a><b x='1'", "Unexpected end of file, element b is not closed"},
        // the content of a non-empty include lands in the including element
        {"<a><xi:include>t</xi:include></a>", "End of element xi:include, expected: a"}};
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(LoadError(text), message) << text;
    }
}

TEST(Tree, ErrorsOfTheBuilderCarryThePosition) {
    try {
        Parse("<a>\r\n  <b></c>");
        FAIL();
    } catch (const TxmlParserException& e) {
        EXPECT_EQ(e.Line, 1);
        EXPECT_EQ(e.Column, 11);
    }
}

// The doctype token is stored as read. The document takes the name of each top-level element in
// turn, ending with t, and takes attributes only from an element that has some. Top-level comments
// and each element's content become its children: the comment, "x" and "y". Nothing after the
// stray "</u>" is added, and an include without href only names the document.
TEST(Tree, TopLevelNodes) {
    auto doc = Parse("<?xml version='1.0'?><!DOCTYPE r [ ]><!--top--><r a='1'>x</r>"
                     "<s>y</s><t b='2'/></u>ignored <v/>");
    EXPECT_EQ(doc->DocType, " r [ ");
    EXPECT_EQ(doc->Name, "t");
    EXPECT_EQ(doc->GetAttribute("a"), "");
    EXPECT_EQ(doc->GetAttribute("b"), "2");
    // a second element without attributes keeps the old ones
    EXPECT_EQ(Parse("<r a='1'/><s/>")->GetAttribute("a"), "1");
    ASSERT_EQ(doc->GetChildCount(), 3);
    EXPECT_EQ(doc->GetChild(1)->Kind, xkComment);
    EXPECT_EQ(doc->GetText(), "xy");
    EXPECT_EQ(Parse("<xi:include/>")->Name, "xi:include");
}

// kXdataMaxDepth levels load and one more is refused. The row of 100000 '<' fails in the reader
// with "Name expected" and opens no elements. AddChild returns the new child, so each pass of the
// loop goes one level deeper.
TEST(Tree, NestingIsBoundedAndDeepTreesAreFreed) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) {
            s += "<e>";
        }
        for (int i = 0; i < depth; ++i) {
            s += "</e>";
        }
        return s;
    };
    EXPECT_NO_THROW(Parse(nested(kXdataMaxDepth)));
    EXPECT_EQ(LoadError(nested(kXdataMaxDepth + 1)), "Elements nested too deeply");
    EXPECT_EQ(LoadError(std::string(100000, '<') + "e>"), "Name expected");

    // Built by hand far deeper than any file may be: freeing must not recurse.
    auto root = std::make_unique<TxdataNode>();
    TxdataNode* cur = root.get();
    for (int i = 0; i < 200000; ++i) {
        cur = cur->AddChild(std::make_unique<TxdataNode>());
    }
    root.reset();
}

// Flags records the file form: 0 for 8-bit and kXdataWideAttributes for UTF-16. In both forms the
// attribute lookup ignores letter case, and an absent name gives "".
TEST(Tree, AttributesOfBothFormsAreFoundInAnyLetterCase) {
    ScratchDir dir;
    auto eight = LoadXdataDocument(dir.Write("e.xml", "<a Size=\"1\"/>"));
    auto wide = LoadXdataDocument(dir.WriteUtf16("w.xml", u"<a Size='1'/>"));
    EXPECT_EQ(eight->Flags, 0);
    EXPECT_EQ(wide->Flags, kXdataWideAttributes);
    for (TxdataDocument* d : {eight.get(), wide.get()}) {
        EXPECT_EQ(d->GetAttribute("SIZE"), "1");
        EXPECT_EQ(d->GetAttribute("size"), "1");
        EXPECT_EQ(d->GetAttribute("other"), "");
    }
}

// Loads a file with default limits unless a test passes its own, and returns the message of
// whatever is thrown, or "(no error)".
class Includes : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string Error(const std::string& file, const TxdataLoadLimits& limits = {}) {
        try {
            LoadXdataDocument(file, limits);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
};

// An href is resolved against the folder of the file that holds it, so leaf.xml is found in sub/.
// The loaded document becomes a child whose Parent is the including document, and it keeps its own
// Flags. The parse attribute changes nothing, and an include without attributes adds nothing.
TEST_F(Includes, IncludedDocumentTakesThePlaceOfTheElement) {
    std::filesystem::create_directories(dir.Path("sub"));
    dir.WriteUtf16("sub/wide.xml", u"<w k='v'><x>1</x><xi:include href='leaf.xml'/></w>");
    dir.Write("sub/leaf.xml", "<leaf n=\"2\">t</leaf>");
    auto doc = LoadXdataDocument(dir.Write(
        "main.xml", "<m><xi:include href=\"sub/wide.xml\" parse=\"text\"/><xi:include/></m>"));
    ASSERT_EQ(doc->GetChildCount(), 1); // the include without attributes is dropped
    auto* wide = dynamic_cast<TxdataDocument*>(doc->GetChild(1));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->Name, "w");
    EXPECT_EQ(wide->Parent, doc.get());
    EXPECT_EQ(wide->Flags, kXdataWideAttributes);
    EXPECT_EQ(doc->GetValue("w/@k"), "");
    EXPECT_EQ(doc->GetValue("w/k"), "v");
    EXPECT_EQ(doc->GetValue("w/x"), "1");
    EXPECT_EQ(doc->GetValue("w/leaf/n"), "2");
    EXPECT_EQ(doc->GetValue("w/leaf"), "t");
}

// A missing target fails the top-level load with ExmlFileError rather than leaving an empty child.
TEST_F(Includes, MissingTargetFailsTheWholeLoad) {
    const std::string file = dir.Write("m.xml", "<m><xi:include href='nope.xml'/></m>");
    EXPECT_THROW(LoadXdataDocument(file), ExmlFileError);
}

// A file that includes itself is refused. The two-file cycle is refused too, although b.xml spells
// the path "./a.xml", and the message names the path in that spelling.
TEST_F(Includes, CyclesAreRefused) {
    dir.Write("self.xml", "<s><xi:include href='self.xml'/></s>");
    EXPECT_EQ(Error(dir.Path("self.xml")), "Recursive include of " + dir.Path("self.xml"));
    dir.Write("a.xml", "<a><xi:include href='b.xml'/></a>");
    dir.Write("b.xml", "<b><xi:include href='./a.xml'/></b>");
    EXPECT_EQ(Error(dir.Path("a.xml")), "Recursive include of " + dir.Path("./a.xml"));
}

// With N = kXdataMaxIncludeDepth, c0 reaches c(N+1) through N+1 nested includes and is refused,
// while c1 needs exactly N and loads. rfind(..., 0) == 0 only checks that the message starts with
// the text. The fan's 6 levels of 10 would load 10^6 leaves.
TEST_F(Includes, DepthAndCountAreBounded) {
    // A chain one longer than allowed.
    for (int i = 0; i <= kXdataMaxIncludeDepth; ++i) {
        dir.Write("c" + std::to_string(i) + ".xml",
                  "<c><xi:include href='c" + std::to_string(i + 1) + ".xml'/></c>");
    }
    dir.Write("c" + std::to_string(kXdataMaxIncludeDepth + 1) + ".xml", "<end/>");
    EXPECT_EQ(Error(dir.Path("c0.xml")).rfind("Includes nested too deeply", 0), 0u);
    EXPECT_NO_THROW(LoadXdataDocument(dir.Path("c1.xml")));

    // Ten includes of ten includes of ... would be exponential without a total bound.
    dir.Write("leaf.xml", "<l/>");
    std::string prev = "leaf.xml";
    for (int level = 0; level < 6; ++level) {
        std::string body = "<f>";
        for (int i = 0; i < 10; ++i) {
            body += "<xi:include href='" + prev + "'/>";
        }
        prev = "fan" + std::to_string(level) + ".xml";
        dir.Write(prev, body + "</f>");
    }
    EXPECT_EQ(Error(dir.Path(prev)).rfind("Too many included files", 0), 0u);
}

// A file beyond the bound is refused by its size, before it is read: a sparse file of 1 GiB
// costs nothing here. Every included file counts towards the document's bound.
TEST_F(Includes, BytesOfAFileAndOfTheWholeDocumentAreBounded) {
    // resize_file makes huge.xml 1 GiB without writing data, and the size check gives the same
    // message whether that file is loaded directly or included. part.xml is 1001 bytes and
    // bomb.xml 239 (3 + 8 × 29 + 4). A document bound of 8247 therefore loads all eight parts,
    // 8246 refuses one naming part.xml, and a file bound of 1000 refuses part.xml on its own.
    const std::string huge = dir.Write("huge.xml", "<h/>");
    std::filesystem::resize_file(huge, uintmax_t{1} << 30);
    const std::string hugeError = "File \"" + huge + "\" is too large";
    EXPECT_EQ(Error(huge).rfind(hugeError, 0), 0u) << Error(huge);
    dir.Write("m.xml", "<m><xi:include href='huge.xml'/></m>");
    EXPECT_EQ(Error(dir.Path("m.xml")).rfind(hugeError, 0), 0u);

    const std::string part = "<p>" + std::string(994, 'x') + "</p>"; // 1001 bytes
    const std::string partError = "File \"" + dir.Write("part.xml", part) + "\" is too large";
    std::string body = "<b>";
    for (int i = 0; i < 8; ++i) {
        body += "<xi:include href='part.xml'/>";
    }
    body += "</b>";
    const std::string bomb = dir.Write("bomb.xml", body);
    TxdataLoadLimits limits;
    limits.MaxDocumentBytes = static_cast<int64_t>(body.size() + 8 * part.size());
    EXPECT_EQ(LoadXdataDocument(bomb, limits)->GetChildCount(), 8);
    limits.MaxDocumentBytes -= 1;
    EXPECT_EQ(Error(bomb, limits).rfind(partError, 0), 0u) << Error(bomb, limits);

    limits = {};
    limits.MaxFileBytes = 1000;
    EXPECT_EQ(Error(bomb, limits).rfind(partError, 0), 0u) << Error(bomb, limits);
}

// The default bounds keep the tree of an accepted document to a few hundred MiB whatever it
// holds: a file of 4 MiB and a document of 8 MiB with its included files load, one byte more
// is refused naming the file. Blanks fill the files, as they cost no nodes.
TEST_F(Includes, DefaultBoundsTakeTheirSizeAndRefuseOneByteMore) {
    constexpr int64_t kFile = int64_t{4} << 20;
    constexpr int64_t kDocument = int64_t{8} << 20;
    auto write = [this](const std::string& name, int64_t size, const std::string& inner) {
        std::string text = "<r>" + inner;
        text.resize(static_cast<size_t>(size) - 4, ' ');
        return dir.Write(name, text + "</r>");
    };
    const std::string main = dir.Path("main.xml");
    const std::string last = dir.Path("b.xml");
    struct Case {
        const char* what;
        int64_t a, b; // sizes of the two included files; 0: main.xml of kFile includes none
        int64_t mainSize;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"file at the bound", 0, 0, kFile, "(no error)"},
        {"file one byte over", 0, 0, kFile + 1,
         "File \"" + main + "\" is too large: 4194305 bytes, at most 4194304 bytes may be loaded"},
        {"document at the bound", kFile - 100, 100, kFile, "(no error)"},
        {"document one byte over", kFile - 100, 101, kFile,
         "File \"" + last + "\" is too large: 101 bytes, but only 100 more may be loaded into " +
             "the document \"" + main + "\", which holds at most 8388608 bytes with its " +
             "included files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.a == 0) {
            write("main.xml", c.mainSize, "");
        } else {
            write("main.xml", c.mainSize, "<xi:include href='a.xml'/><xi:include href='b.xml'/>");
            write("a.xml", c.a, "");
            write("b.xml", c.b, "");
            ASSERT_EQ(c.mainSize + c.a + c.b, kDocument + (c.error == "(no error)" ? 0 : 1));
        }
        EXPECT_EQ(Error(main), c.error);
    }
}

// Opening failures keep their type: a missing file and an empty path raise ExmlFileError, and a
// one-byte file raises "File is too small".
TEST(LoadXdataDocument, FailuresOfOpeningPassOn) {
    ScratchDir dir;
    EXPECT_THROW(LoadXdataDocument(dir.Path("missing.xml")), ExmlFileError);
    EXPECT_THROW(LoadXdataDocument(dir.Path("")), ExmlFileError);
    try {
        LoadXdataDocument(dir.Write("one.xml", "<"));
        FAIL();
    } catch (const ExmlError& e) {
        EXPECT_STREQ(e.what(), "File is too small");
    }
}

} // namespace
