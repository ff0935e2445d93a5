/*
 * Checks typed values and output for TxdataNode and the leaf TxdataValue. The Create factories
 * make a node with one typed child, and the GetAs getters refuse a node of another type. Setters
 * replace children and set Kind, GetXml and GetInnerXml escape and quote, LoadFromString adds to
 * an existing node, and Compare orders nodes by a child's text. XdataStrToDateTime and
 * XdataDateTimeToStr convert between day numbers and two text forms, and refuse values outside the
 * years they can write.
 */
#include "xml/lumoxmldata.h"
#include "xml/lumoxmlparser.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Runs f and returns the message of any std::exception it throws, or "(no error)", so a refusal
// and its message are checked in one comparison.
std::string Error(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// CreateInteger stores "42" in a child of kind xkInteger and gives the node that kind too, so the
// float and date getters refuse it. Clear removes the child but keeps the name, after which the
// integer getter refuses as well.
TEST(TypedValues, IntegerNode) {
    auto n = TxdataNode::CreateInteger("n", 42);
    ASSERT_EQ(n->GetChildCount(), 1);
    EXPECT_EQ(n->GetChild(1)->Kind, xkInteger);
    EXPECT_EQ(n->GetChild(1)->Value, "42");
    EXPECT_EQ(n->Kind, xkInteger);
    EXPECT_EQ(n->GetAsInteger(), 42);
    EXPECT_EQ(Error([&] { n->GetAsFloat(); }), "XML DATA Type mismatch");
    EXPECT_EQ(Error([&] { n->GetAsDateTime(); }), "XML DATA Type mismatch");
    n->Clear();
    EXPECT_EQ(n->GetChildCount(), 0);
    EXPECT_EQ(n->Name, "n");
    EXPECT_EQ(Error([&] { n->GetAsInteger(); }), "XML DATA Type mismatch");
}

// Each float, 1e300 included, must read back exactly equal. The day number's fraction .5 is
// written as 12:00:00.
TEST(TypedValues, FloatAndDateTimeReadBackWhatTheyWrote) {
    for (double x : {0.1, -12.5e-7, 1e300, 3.0}) {
        auto n = TxdataNode::CreateFloat("f", x);
        EXPECT_EQ(n->GetAsFloat(), x);
    }
    const double when = 45000.5; // 2023-03-15 12:00:00
    auto d = TxdataNode::CreateDateTime("d", when);
    EXPECT_EQ(d->GetAsString(), "2023-03-15 12:00:00");
    EXPECT_DOUBLE_EQ(d->GetAsDateTime(), when);
}

// Integer text is trimmed, and a leading '$' makes it hexadecimal ("$1F" gives 31), but a blank
// inside the digits is refused. Text that is no date gives 0 from GetAsDateTime without raising.
TEST(TypedValues, LeafConversions) {
    TxdataValue v(" 17 ", xkText);
    EXPECT_EQ(v.GetAsInteger(), 17);
    v.Value = "$1F";
    EXPECT_EQ(v.GetAsInteger(), 31);
    v.Value = "1 7";
    EXPECT_THROW(v.GetAsInteger(), ExmlConvertError);
    v.Value = " 1.5";
    EXPECT_THROW(v.GetAsFloat(), ExmlConvertError); // the float text is not trimmed
    v.Value = "not a date";
    EXPECT_EQ(v.GetAsDateTime(), 0);
}

// Text read from markup stays plain text, so the typed getter refuses it even though it reads "5".
TEST(TypedValues, LoadedNodesHoldNoTypedValues) {
    TxdataNode n;
    TxmlParser p("<a>5</a>");
    n.LoadFromParser(p);
    EXPECT_EQ(Error([&] { n.GetAsInteger(); }), "XML DATA Type mismatch");
}

// A node without children is written in the short form, and text escapes <, &, " and ' as
// entities. Attributes are rewritten with double quotes, while the doctype, comment and CDATA are
// written as loaded. GetInnerXml gives the content without the element's own tags.
TEST(XmlOutput, MarkupOfNodesAndValues) {
    TxdataNode empty;
    empty.SetName("e");
    EXPECT_EQ(empty.GetXml(), "<e/>");

    auto t = TxdataNode::CreateText("t", "a<b & \"c\" 'd'");
    EXPECT_EQ(t->GetXml(), "<t>a&lt;b &amp; &quot;c&quot; &apos;d&apos;</t>");

    TxdataDocument doc;
    TxmlParser p("<!DOCTYPE r [ x ]><r a='1' b=\"&amp;\">x<!--c<d>--><![CDATA[<&>]]><s/>y</r>");
    doc.LoadFromParser(p);
    EXPECT_EQ(doc.GetXml(),
              "<!DOCTYPE r [ x ]><r a=\"1\" b=\"&amp;\">x<!--c<d>--><![CDATA[<&>]]><s/>y</r>");
    EXPECT_EQ(doc.GetInnerXml(), "x<!--c<d>--><![CDATA[<&>]]><s/>y");
}

// A parent writes an included document (its DOCTYPE too) as the document writes itself.
TEST(XmlOutput, ParentTextIsTheConcatenationOfItsChildren) {
    TxdataNode parent;
    parent.SetName("p");
    parent.AddText("t");
    auto included = std::make_unique<TxdataDocument>();
    TxmlParser p("<!DOCTYPE i [ x ]><i k='v'>in</i>");
    included->LoadFromParser(p);
    parent.AddChild(std::move(included));
    parent.AddChild(TxdataNode::CreateText("n", "x"));

    std::string children;
    // Children are numbered from 1, so the loop runs up to and including GetChildCount.
    for (int32_t i = 1; i <= parent.GetChildCount(); ++i) {
        children += parent.GetChild(i)->GetXml();
    }
    EXPECT_EQ(parent.GetChild(2)->GetXml(), "<!DOCTYPE i [ x ]><i k=\"v\">in</i>");
    EXPECT_EQ(parent.GetInnerXml(), children);
    EXPECT_EQ(parent.GetXml(), "<p>" + children + "</p>");
}

// All three text getters decode references and leave out the comment and the child element's text.
// GetAsXmlText gives the same text escaped again.
TEST(XmlOutput, TextGettersSkipCommentsAndChildElements) {
    TxdataNode n;
    TxmlParser p("<a>x &lt; y<!--c--><b>inner</b></a>");
    n.LoadFromParser(p);
    EXPECT_EQ(n.GetAsString(), "x < y");
    EXPECT_EQ(n.GetAsWideString(), "x < y");
    EXPECT_EQ(n.GetText(), "x < y");
    EXPECT_EQ(n.GetAsXmlText(), "x &lt; y");
}

// With the wide flag set, an added attribute is written as name="value" and is looked up ignoring
// letter case.
TEST(XmlOutput, WideAttributesAreWrittenAsNameEqualsQuotedValue) {
    TxdataNode n;
    n.Flags = kXdataWideAttributes;
    n.SetName("w");
    n.AddAttribute("k", "v");
    EXPECT_EQ(n.GetXml(), "<w k=\"v\"/>");
    EXPECT_EQ(n.GetAttribute("K"), "v");
}

// SetAsCData replaces every child, including the added comment, with a single child. SetAsXmlText
// decodes its argument into one xkParsedText child and sets the node to xkText. On a TxdataValue,
// SetAsXmlText appends the decoded text to the current Value.
TEST(Setters, ReplaceChildrenAndSetKind) {
    auto n = TxdataNode::CreateText("n", "old");
    n->AddComment("c");
    n->SetAsCData("x]");
    EXPECT_EQ(n->GetChildCount(), 1);
    EXPECT_EQ(n->Kind, xkCData);
    n->SetAsXmlText("&lt;");
    EXPECT_EQ(n->Kind, xkText);
    EXPECT_EQ(n->GetChild(1)->Kind, xkParsedText);
    EXPECT_EQ(n->GetText(), "<");
    n->SetAsString("s");
    EXPECT_EQ(n->GetText(), "s");

    TxdataValue v("pre:", xkText);
    v.SetAsXmlText("&amp;");
    EXPECT_EQ(v.Value, "pre:&"); // appended to what was there
    EXPECT_EQ(v.Kind, xkText);
}

// LoadFromString keeps the existing children, so the old "t" comes before the loaded text, and it
// takes the loaded root's name and attributes. A mismatched end tag raises TxmlParserException.
TEST(LoadFromString, AddsToTheNode) {
    auto n = TxdataNode::CreateText("n", "t");
    n->LoadFromString("<r k='v'>caf\xC3\xA9<c/></r>");
    EXPECT_EQ(n->Name, "r");
    EXPECT_EQ(n->GetAttribute("k"), "v");
    EXPECT_EQ(n->GetText(), "tcaf\xC3\xA9");
    EXPECT_NE(n->FindChild("c"), nullptr);
    EXPECT_THROW(n->LoadFromString("<r><s></r>"), TxmlParserException);
}

// Child texts are compared as strings, so "10" sorts before "9". With true and "v" the result is
// -1; with false and "V" the child is still found and the sign flips to 1. A node compared with
// itself, a null node and a missing child all give 0.
TEST(Compare, ComparesTextNotNumbers) {
    TxdataNode a;
    TxdataNode b;
    TxmlParser pa("<x><v>10</v></x>");
    TxmlParser pb("<x><v>9</v></x>");
    a.LoadFromParser(pa);
    b.LoadFromParser(pb);
    EXPECT_EQ(a.Compare(&b, "v", true), -1);
    EXPECT_EQ(a.Compare(&b, "V", false), 1);
    EXPECT_EQ(a.Compare(&a, "v", true), 0);
    EXPECT_EQ(a.Compare(nullptr, "v", true), 0);
    EXPECT_EQ(a.Compare(&b, "w", true), 0);
}

// ok starts opposite to the expected result, so each call must set it. Two forms are read:
// year-month-day with a time, and month/day/year with an optional time and surrounding blanks.
// Text in neither form, a month outside 1 to 12, day 0 or year 0 give false and 0. A day past the
// month's end, hour 25 or a time without seconds raise ExmlConvertError instead.
TEST(DateTime, TextForms) {
    struct Case {
        const char* text;
        bool ok;
        const char* back; // XdataDateTimeToStr of the result
    };
    const Case cases[] = {{"2024-02-29 23:59:58", true, "2024-02-29 23:59:58"},
                          {"0001-01-01 00:00:00", true, "0001-01-01 00:00:00"},
                          {"1899-12-29 06:00:00", true, "1899-12-29 06:00:00"},
                          {"12/31/1999", true, "1999-12-31 00:00:00"},
                          {"1/2/2003  10:20:30 ", true, "2003-01-02 10:20:30"},
                          {"", false, nullptr},
                          {"2024-02-29T23:59:58", false, nullptr},
                          {"2024-13-01 00:00:00", false, nullptr},
                          {"2024-01-00 00:00:00", false, nullptr},
                          {"0000-01-01 00:00:00", false, nullptr},
                          {"13/1/2000", false, nullptr},
                          {"1/2", false, nullptr},
                          {"a/2/2000", false, nullptr},
                          {"2024-1-01 00:00:00 ", false, nullptr}};
    for (const Case& c : cases) {
        bool ok = !c.ok;
        const double d = XdataStrToDateTime(c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(XdataDateTimeToStr(d), c.back) << c.text;
        } else {
            EXPECT_EQ(d, 0) << c.text;
        }
    }
    bool ok = false;
    EXPECT_THROW(XdataStrToDateTime("2023-02-30 00:00:00", ok), ExmlConvertError);
    EXPECT_THROW(XdataStrToDateTime("2023-02-03 25:00:00", ok), ExmlConvertError);
    EXPECT_THROW(XdataStrToDateTime("2/3/2023 1:2", ok), ExmlConvertError);
}

// Only days of the years 1 to 9999 have a text; anything else is refused, and a node that is
// refused a value keeps the one it had.
TEST(DateTime, ValuesWithoutATextAreRefused) {
    const double refused[] = {std::nan(""), HUGE_VAL,  -HUGE_VAL, 1e300,  -1e300,
                              2958466.0,    -693594.0, 9.3e18,    -9.3e18};
    for (double d : refused) {
        EXPECT_THROW(XdataDateTimeToStr(d), ExmlConvertError) << d;
    }
    EXPECT_EQ(XdataDateTimeToStr(2958465.99999999), "9999-12-31 23:59:59");
    EXPECT_EQ(XdataDateTimeToStr(-693593.5), "0001-01-01 12:00:00");

    auto n = TxdataNode::CreateText("d", "old");
    EXPECT_THROW(n->SetAsDateTime(std::nan("")), ExmlConvertError);
    EXPECT_EQ(n->GetText(), "old");
    EXPECT_EQ(n->Kind, xkText);
    TxdataValue v("old", xkText);
    EXPECT_THROW(v.SetAsDateTime(HUGE_VAL), ExmlConvertError);
    EXPECT_EQ(v.Value, "old");
}

// Steps of 12345.678 days from -693593.25 give about 296 samples across the range, each with a
// fraction of a day. Each text must read back with ok set and write out the same text again.
TEST(DateTime, EveryWrittenTextReadsBack) {
    for (double d = -693593.25; d < 2958466; d += 12345.678) { // years 1 to 9999
        const std::string text = XdataDateTimeToStr(d);
        bool ok = false;
        EXPECT_EQ(XdataDateTimeToStr(XdataStrToDateTime(text, ok)), text);
        EXPECT_TRUE(ok) << text;
    }
}

} // namespace
