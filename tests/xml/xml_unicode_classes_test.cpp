// The XML 1.0 character classes against libxml2's own tables, over every UTF-16 code unit.
#include "xml/lumoxmlunicode.h"

#include <gtest/gtest.h>
#include <libxml/chvalid.h>

namespace {

// Checks all 65536 code units and compares each of the nine predicates with an expectation built
// from libxml2's chvalid tests.
TEST(UnicodeClasses, AgreeWithLibxml2OnAllCodeUnits) {
    int mismatches = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const auto c = static_cast<uint16_t>(u);
        const bool base = xmlIsBaseChar(u);
        const bool ideo = xmlIsIdeographic(u);
        const bool comb = xmlIsCombining(u);
        const bool digit = xmlIsDigit(u);
        const bool ext = xmlIsExtender(u);
        // XML whitespace is exactly space, tab, LF and CR.
        const bool blank = u == 0x20 || u == 0x09 || u == 0x0A || u == 0x0D;
        const bool got[] = {IsXmlBaseChar(c), IsXmlIdeographic(c), IsXmlCombiningChar(c),
                            IsXmlDigit(c),    IsXmlExtender(c),    IsXmlSpace(c),
                            IsXmlLetter(c),   IsXmlNameStart(c),   IsXmlNameChar(c)};
        // The expectations are in the same order as got. The letter, name-start and name-char
        // classes are composed from the base classes plus literal punctuation.
        const bool want[] = {base,
                             ideo,
                             comb,
                             digit,
                             ext,
                             blank,
                             base || ideo,
                             base || ideo || u == '_' || u == ':',
                             base || ideo || digit || comb || ext || u == '.' || u == '-' ||
                                 u == '_' || u == ':'};
        for (size_t k = 0; k < std::size(got); ++k) {
            // Every mismatch is counted, but only the first 19 produce a message. k indexes the
            // class in got.
            if (got[k] != want[k] && ++mismatches < 20) {
                ADD_FAILURE() << "class " << k << " differs at U+" << std::hex << u;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
