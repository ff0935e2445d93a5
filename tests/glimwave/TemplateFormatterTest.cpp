#include "glimwave/TemplateFormatter.h"

#include <gtest/gtest.h>

namespace glimwave {
namespace {

// The export's five arguments: two integers, a text, an integer, a text.
const std::vector<TemplateArg> Args{std::int32_t{3}, std::int32_t{46}, std::string("BYTES"),
                                    std::int32_t{255}, std::string("ENTRIES")};

TEST(TemplateFormatter, FillsSpecifiers) {
    const struct {
        const char* tmpl;
        const char* expected;
    } good[] = {
        {"plain text\r\n", "plain text\r\n"},
        {"", ""},
        {"%d %d %s %d %s", "3 46 BYTES 255 ENTRIES"},
        {"100%% of %d", "100% of 3"},
        {"%%d", "%d"},
        {"[%4d][%-4d]", "[   3][46  ]"},
        {"[%.4d][%6.4d][%3:-6.3d]", "[0003][  0046][255   ]"},
        {"%3:x %3:.4x %0:.2X", "FF 00FF 03"},
        {"%2:s|%d", "BYTES|255"}, // an index sets where the next ones go on
        {"%4:s %0:d", "ENTRIES 3"},
        {"[%2:8s][%2:-8s][%2:.3s]", "[   BYTES][BYTES   ][BYT]"},
        {"%2:.0s|", "|"},
        {"%D %X", "3 2E"},
        {"\x01\xFF%d\x80", "\x01\xFF"
                           "3\x80"},
    };
    for (const auto& c : good)
        EXPECT_EQ(FormatTemplate(c.tmpl, Args), c.expected) << c.tmpl;
}

TEST(TemplateFormatter, RejectsWhatDoesNotFit) {
    const char* bad[] = {
        "%s",           // a text specifier on an integer
        "%2:d",         // an integer specifier on a text
        "%2:x",         //
        "%5:d",         // a sixth argument
        "%d%d%s%d%s%d", // the sixth in turn
        "%f",           // a type that fits nothing here
        "%n",
        "%p",
        "%u",
        "%e",
        "%",                       // the template ends inside a specifier
        "abc %4",                  //
        "%-",                      //
        "%*d",                     // widths from arguments are not offered
        "%:d",                     // an index without digits
        "%5000d",                  // absurd width
        "%.99999999999999999999d", // absurd precision, also beyond any integer
        "%99999999999999999999:d", // absurd index
        "%4-d",                    // a minus after the width
        "% d",
    };
    for (const char* tmpl : bad)
        EXPECT_THROW(FormatTemplate(tmpl, Args), TemplateFormatError) << tmpl;
}

TEST(TemplateFormatter, TheLargestAllowedWidthWorks) {
    const std::string out = FormatTemplate("%4096d", Args);
    EXPECT_EQ(out.size(), 4096u);
    EXPECT_EQ(out.back(), '3');
}

TEST(TemplateFormatter, NegativeIntegersKeepTheirSignBeforeTheZeros) {
    const std::vector<TemplateArg> args{std::int32_t{-5}, std::int32_t{-1}};
    EXPECT_EQ(FormatTemplate("%.3d %x", args), "-005 FFFFFFFF");
}

} // namespace
} // namespace glimwave
