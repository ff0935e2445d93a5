/*
 * Checks that the case-insensitive compare and order fold only the ASCII letters; every other
 * byte, brackets and Latin-1 letters included, compares by its own value.
 */
#include "engine/AsciiCase.h"

#include <gtest/gtest.h>

namespace varnos {
namespace {

TEST(AsciiCase, FoldsOnlyTheAsciiLetters) {
    EXPECT_TRUE(EqualsIgnoringCase("ATmega8.XML", "atmega8.xml"));
    EXPECT_FALSE(EqualsIgnoringCase("ATmega8", "ATmega8 "));
    EXPECT_FALSE(EqualsIgnoringCase("[", "{")) << "brackets are no letters";
    EXPECT_FALSE(EqualsIgnoringCase("\xC9", "\xE9")) << "Latin-1 letters stay as they are";

    EXPECT_TRUE(LessIgnoringCase("a", "B"));
    EXPECT_TRUE(LessIgnoringCase("B", "c"));
    // A prefix sorts before any longer text that begins with it, whatever the case.
    EXPECT_TRUE(LessIgnoringCase("tiny", "TINY13"));
    EXPECT_FALSE(LessIgnoringCase("Mega", "mega"));
    EXPECT_FALSE(LessIgnoringCase("mega", "Mega"));
    // The byte 0xE9 sorts after 'z', so the order compares raw bytes after folding.
    EXPECT_TRUE(LessIgnoringCase("z", "\xE9")) << "bytes above 127 sort after the letters";
}

} // namespace
} // namespace varnos
