// Generated documents that libxml2 and this library both read: the trees must be the same.
#include "XmlTestSupport.h"
#include "xml/lumoxmldata.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <random>

namespace {

// Canonical text of a tree: elements with attributes in order, text, CDATA and comments.
std::string Canonical(const TxdataNode& n) {
    // Writes the library's tree in the same notation as the libxml2 version below, so the two
    // trees compare as strings.
    std::string s = "<" + n.Name;
    for (const TxdataAttribute& a : n.Attributes) {
        // An attribute with a Record takes its name from it. Otherwise the name is the text before
        // the first '=', and the value is then looked up by that name.
        const std::string name = a.Record ? a.Record->Name : a.Text.substr(0, a.Text.find('='));
        s += " " + name + "=[" + n.GetAttribute(name) + "]";
    }
    s += ">";
    for (const auto& c : n.Children) {
        if (c->IsNode()) {
            // IsNode marks element children. The rest are told apart by Kind, with text as the
            // fallback.
            s += Canonical(static_cast<const TxdataNode&>(*c));
        } else if (c->Kind == xkCData) {
            s += "C[" + c->Value + "]";
        } else if (c->Kind == xkComment) {
            s += "M[" + c->Value + "]";
        } else {
            s += "T[" + c->Value + "]";
        }
    }
    return s + "</>";
}

// libxml2 joins adjacent CDATA sections; so does the comparison (no generated text holds "]").
std::string JoinAdjacentCData(std::string s) {
    // Removing each "]C[" merges "C[ab]C[cd]" into "C[abcd]". The search resumes at the same
    // position, so three sections in a row also merge.
    for (size_t at = s.find("]C["); at != std::string::npos; at = s.find("]C[", at)) {
        s.erase(at, 3);
    }
    return s;
}

std::string Text(const xmlChar* t) {
    // A null pointer becomes an empty string, so a missing name or content compares as empty.
    return t ? reinterpret_cast<const char*>(t) : "";
}

std::string Canonical(const xmlNode* n) {
    std::string s = "<" + Text(n->name);
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        // With inLine 1, xmlNodeListGetString joins the attribute's child nodes into one string
        // with entities substituted. The result must be released with xmlFree.
        xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
        s += " " + Text(a->name) + "=[" + Text(v) + "]";
        xmlFree(v);
    }
    s += ">";
    for (const xmlNode* c = n->children; c; c = c->next) {
        switch (c->type) {
        case XML_ELEMENT_NODE:
            s += Canonical(c);
            break;
        case XML_CDATA_SECTION_NODE:
            s += "C[" + Text(c->content) + "]";
            break;
        case XML_COMMENT_NODE:
            s += "M[" + Text(c->content) + "]";
            break;
        case XML_TEXT_NODE:
            s += "T[" + Text(c->content) + "]";
            break;
        // Any other node kind is written as '?', so an unexpected node shows up in the compared
        // string.
        default:
            s += "?";
        }
    }
    return s + "</>";
}

// Writes documents inside the common ground of both readers: no blank-only text, text that
// starts with a non-blank, LF line ends, no references in attribute values, no top-level
// comments.
class Generator {
public:
    // The same seed and mode give the same document, so a failing seed can be rerun.
    Generator(uint32_t seed, bool wide) : rng_(seed), wide_(wide) {}

    // Narrow documents are Latin-1 and declare it. Wide ones are UTF-16 with a byte order mark,
    // which libxml2 detects by itself.
    std::u32string Document() {
        std::u32string s;
        if (!wide_) { // without it libxml2 would take the bytes as UTF-8
            s += U"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
        }
        Element(s, 0);
        return s;
    }

private:
    // True with probability 1/n; for example, Chance(4) is true one time in four.
    bool Chance(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_) == 0; }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Picks a uniformly random character of set, which must not be empty.
    char32_t Pick(std::u32string_view set) { return set[Int(0, static_cast<int>(set.size()) - 1)]; }

    std::u32string Letters() const {
        std::u32string s =
            U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\u00C0\u00E9\u00F8";
        // Wide mode adds letters beyond Latin-1, which only the UTF-16 documents can carry.
        if (wide_) {
            s += U"\u03B1\u03A9\u0436\u05D0\u4E2D\uAC00";
        }
        return s;
    }

    std::u32string Name() {
        // A letter or underscore first, then 0 to 6 more that may also be digits, '.', '_' or '-',
        // so names are 1 to 7 characters long.
        std::u32string n(1, Pick(Letters() + U"_"));
        const int len = Int(0, 6);
        for (int i = 0; i < len; ++i) {
            n += Pick(Letters() + U"0123456789._-");
        }
        return n;
    }

    std::u32string TextChars() {
        // The set has no '<' or '&', so plain text never needs escaping. Those characters enter
        // only through the references in Run.
        std::u32string s = Letters() + U"0123456789 !#$%()*+,./:;=?@^_{|}~\"'>\u00A0\u00FF";
        if (wide_) {
            // Adds a character above U+FFFF, which Encode writes as a surrogate pair.
            s += U"\u2019\u20AC\U0001F600";
        }
        return s;
    }

    std::u32string Run(int maxLen, bool references) {
        std::u32string s;
        // The length is 0 to maxLen, so a run may be empty.
        const int len = Int(0, maxLen);
        for (int i = 0; i < len; ++i) {
            // When references are allowed, about one position in eight is an entity or numeric
            // character reference instead of a character.
            if (references && Chance(8)) {
                static const char32_t* const kRefs[] = {
                    U"&amp;",  U"&lt;",   U"&gt;",     U"&quot;",    U"&apos;",
                    U"&#x41;", U"&#xe9;", U"&#x2019;", U"&#x1F600;", U"&#x20AC;"};
                s += kRefs[Int(0, 9)];
            } else {
                s += Pick(TextChars());
            }
        }
        return s;
    }

    void Element(std::u32string& s, int depth) {
        const std::u32string name = Name();
        s += U"<" + name;
        std::vector<std::u32string> used;
        const int attrs = Int(0, 3);
        for (int i = 0; i < attrs; ++i) {
            std::u32string an = Name();
            // Duplicate names are skipped, not redrawn, so an element may get fewer attributes
            // than drawn.
            if (std::find(used.begin(), used.end(), an) != used.end()) {
                continue;
            }
            used.push_back(an);
            // Values never hold references. Double quotes are erased because the value is
            // delimited by them.
            std::u32string v = Run(8, false);
            std::erase(v, U'"');
            // Half the attributes put spaces around '='.
            s += U" " + an + (Chance(2) ? U"=" : U" = ") + U"\"" + v + U"\"";
        }
        // One element in four uses the empty-tag form and has no children.
        if (Chance(4)) {
            s += U"/>";
            return;
        }
        s += U">";
        // Elements up to depth 4 get 0 to 4 children and deeper ones none, which caps the nesting.
        const int children = depth > 4 ? 0 : Int(0, 4);
        for (int i = 0; i < children; ++i) {
            switch (Int(0, 3)) {
            case 0:
                Element(s, depth + 1);
                break;
            case 1:
                // Text starts with a letter, so it is never blank-only. Half the time a newline
                // and two spaces are appended to it.
                s += Pick(Letters()) + Run(12, true) + (Chance(2) ? U"\n  " : U"");
                break;
            case 2: {
                std::u32string c = Run(10, false);
                // Hyphens are erased so the comment can neither contain "--" nor end in '-'.
                std::erase(c, U'-');
                s += U"<!--" + c + U"-->";
                break;
            }
            default:
                // The fixed "<&" tail puts markup characters inside CDATA, where they must be read
                // as plain text.
                s += U"<![CDATA[" + Run(10, false) + U"<&]]>";
            }
        }
        s += U"</" + name + U">";
    }

    std::mt19937 rng_;
    bool wide_;
};

std::string Encode(const std::u32string& text, bool wide) {
    std::string bytes;
    if (wide) {
        bytes = "\xFF\xFE";
        // Appends one UTF-16 code unit, low byte first.
        auto unit = [&bytes](uint32_t u) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        };
        for (char32_t c : text) {
            if (c >= 0x10000) {
                // U+1F600 minus 0x10000 is 0xF600. That gives 0xD800 + 0x3D = 0xD83D and 0xDC00 +
                // 0x200 = 0xDE00.
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
    } else {
        for (char32_t c : text) {
            // Narrow documents hold only characters up to U+00FF, so each fits one byte.
            bytes += static_cast<char>(c); // Latin-1
        }
    }
    return bytes;
}

TEST(Differential, SameTreeAsLibxml2) {
    ScratchDir dir;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // Seeds alternate between modes: even seeds are UTF-16, odd seeds are Latin-1.
        const bool wide = seed % 2 == 0;
        const std::string bytes = Encode(Generator(seed, wide).Document(), wide);
        // The library reads the file while libxml2 reads the same bytes from memory. The file is
        // overwritten for each seed.
        const std::string file = dir.Write("d.xml", bytes);

        xmlDocPtr ref =
            xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "d.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_NE(ref, nullptr) << "libxml2 refuses seed " << seed << ": " << bytes;
        const std::string expected = JoinAdjacentCData(Canonical(xmlDocGetRootElement(ref)));
        xmlFreeDoc(ref);

        std::string got;
        try {
            // A throw from the loader becomes an error string, so the comparison fails with the
            // seed reported.
            got = JoinAdjacentCData(Canonical(*LoadXdataDocument(file)));
        } catch (const std::exception& e) {
            got = std::string("error: ") + e.what();
        }
        // ASSERT stops at the first seed whose trees differ.
        ASSERT_EQ(got, expected) << "seed " << seed;
    }
}

} // namespace
