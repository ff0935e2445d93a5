/*
 * Checks CompileWaves, which turns a brightness curve into a packed list of its non-zero samples
 * plus a table of waves (Start, Count, SumSq, Energy) that index into that list. Simple waves are
 * runs of non-zero samples, and chained waves join neighbouring runs up to a length limit. The
 * tests also cover how waves compare and sort, and the text lines shown for them, with numbers
 * following the locale. Throughout the test data, Energy is the rounded square root of SumSq; for
 * example 1342 gives 37.
 */
#include "glimwave/WaveCompiler.h"

#include "glimwave/WaveCurve.h"
#include "glimwave/WaveListText.h"

#include <gtest/gtest.h>

namespace glimwave {
namespace {

// A curve made of runs: each run of `length` samples of `value`, separated by one zero sample.
std::vector<int> Runs(std::initializer_list<std::pair<int, int>> runs) {
    // The leading zero and the zero after every run keep runs from touching, so each run becomes
    // its own simple wave. For example, Runs({{2,9}}) gives {0,9,9,0}.
    std::vector<int> curve{0};
    for (const auto& [length, value] : runs) {
        curve.insert(curve.end(), static_cast<std::size_t>(length), value);
        curve.push_back(0);
    }
    return curve;
}

// Drops SumSq and Energy, so expected wave lists can be written as start and count pairs.
std::vector<std::pair<int, int>> StartsAndCounts(const THeaderArray& waves) {
    std::vector<std::pair<int, int>> out;
    for (const THeader& w : waves)
        out.emplace_back(w.Start, w.Count);
    return out;
}

TEST(WaveCompiler, TwoPeaksGiveTwoSimpleWavesAndOneCombined) {
    // Each peak yields 23 non-zero samples in the 240-sample curve, so 46 samples remain once the
    // zeros are dropped. The combined wave's energy 729 is about the root of 327²+652².
    std::vector<int> points(20, 0);
    points[3] = 100;
    points[10] = 200;
    const CompiledWaves c = CompileWaves(BuildCurve(points));
    ASSERT_EQ(c.samples.size(), 46u);
    ASSERT_EQ(c.waves.size(), 3u);
    // The rows are Start, Count and Energy. The waves are ordered by Start and then by Energy, so
    // {0,23} with energy 327 comes before {0,46} with energy 729.
    const int expected[3][3] = {{0, 23, 327}, {0, 46, 729}, {23, 23, 652}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.waves[i].Start, expected[i][0]) << i;
        EXPECT_EQ(c.waves[i].Count, expected[i][1]) << i;
        EXPECT_EQ(c.waves[i].Energy, expected[i][2]) << i;
    }
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // Times use 120 samples per second: 23/120 = 0.1917 shows as 0.19s, and 46/120 = 0.383 shows
    // as 0.38s. Energy is right-aligned in five characters.
    EXPECT_EQ(WaveLine(c.waves[0], locale),
              QStringLiteral("Start: 0.00s Stop: 0.19s Time: 0.19s Energy:   327"));
    EXPECT_EQ(WaveLine(c.waves[1], locale),
              QStringLiteral("Start: 0.00s Stop: 0.38s Time: 0.38s Energy:   729"));
    EXPECT_EQ(WaveLine(c.waves[2], locale),
              QStringLiteral("Start: 0.19s Stop: 0.38s Time: 0.19s Energy:   652"));
    EXPECT_EQ(SummaryLine(c.waves.size(), c.samples.size()), QStringLiteral("3 waves, 46 samples"));
}

TEST(WaveCompiler, SamplesLeaveOutZerosAndWavesPointIntoThem) {
    // With the zeros dropped, starts index the packed list: the run 3,4 starts at packed index 1,
    // and 250 sits at index 3. Chains reach across the zero gaps, so chain 0+1+2 covers all four
    // samples.
    const CompiledWaves c = CompileWaves({7, 0, 0, 3, 4, 0, 250});
    EXPECT_EQ(c.samples, (std::vector<std::uint8_t>{7, 3, 4, 250}));
    // Simple waves {0,1}, {1,2}, {3,1} and the chains 0+1, 0+1+2, 1+2.
    EXPECT_EQ(StartsAndCounts(c.waves),
              (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {3, 1}}));
    EXPECT_EQ(c.waves.front().Energy, 7); // an isolated sample's energy is its value
    EXPECT_EQ(c.waves.back().Energy, 250);
    // 62500 is 250², so a lone sample's SumSq is its value squared and its energy is the value
    // itself.
    EXPECT_EQ(c.waves.back().SumSq, 62500);
}

TEST(WaveCompiler, ChainsStopOnceTheyExceed359Samples) {
    const struct {
        const char* name;
        std::vector<int> curve;
        std::vector<std::pair<int, int>> waves;
    } cases[] = {
        {"200+100+100",
         Runs({{200, 9}, {100, 9}, {100, 9}}),
         {{0, 200}, {0, 300}, {200, 100}, {200, 200}, {300, 100}}},
        {"exactly 359", Runs({{300, 9}, {59, 9}}), {{0, 300}, {0, 359}, {300, 59}}},
        {"360 ends the chain",
         Runs({{300, 9}, {60, 9}, {1, 9}}),
         {{0, 300}, {300, 60}, {300, 61}, {360, 1}}},
        {"long wave alone", Runs({{400, 9}, {1, 9}}), {{0, 400}, {400, 1}}},
    };
    // A chain is kept only while its total stays at or below 359 samples. 300+59 is kept but
    // 300+60 is not, and 200+100 stays while 200+100+100 = 400 is dropped. A single run of 400 is
    // still a simple wave, but it starts no chain.
    for (const auto& c : cases)
        EXPECT_EQ(StartsAndCounts(CompileWaves(c.curve).waves), c.waves) << c.name;
}

TEST(WaveCompiler, AllZeroOrEmptyCurveGivesNoWaves) {
    // 2412 zeros is the curve of 201 zero points at 12 samples each.
    for (const std::vector<int>& curve : {std::vector<int>{}, std::vector<int>(2412, 0)}) {
        const CompiledWaves c = CompileWaves(curve);
        EXPECT_TRUE(c.samples.empty());
        EXPECT_TRUE(c.waves.empty());
    }
}

TEST(WaveCompiler, FirstSampleNonZeroStartsAtZero) {
    // The first sample has no zero before it, yet its wave still starts at packed index 0 and
    // covers both 5s.
    const CompiledWaves c = CompileWaves({5, 5, 0});
    ASSERT_EQ(c.waves.size(), 1u);
    EXPECT_EQ(c.waves[0].Start, 0);
    EXPECT_EQ(c.waves[0].Count, 2);
}

// 40000 samples at 250 sum to 2.5e9 squares, more than 32 bits hold.
TEST(WaveCompiler, LongFullBrightnessWaveDoesNotOverflowItsSum) {
    // With no zero anywhere, all 40000 samples form one wave. Its SumSq of 2.5e9 only fits because
    // the sum is wider than 32 bits.
    const CompiledWaves c = CompileWaves(std::vector<int>(40000, 250));
    ASSERT_EQ(c.waves.size(), 1u);
    EXPECT_EQ(c.waves[0].SumSq, 2'500'000'000LL);
    EXPECT_EQ(c.waves[0].Energy, 50000);
}

TEST(WaveCompiler, CompareAndSortOrderByStartEnergyCount) {
    // Start decides first, then Energy, then Count. {2,1,_,5} sorts after {2,9,_,4} because 5 > 4
    // despite having fewer samples. With equal energy, Count 1 < 9 decides.
    EXPECT_LT(CompareWaves({1, 9, 0, 900}, {2, 1, 0, 1}), 0);
    EXPECT_GT(CompareWaves({2, 1, 0, 5}, {2, 9, 0, 4}), 0);
    EXPECT_LT(CompareWaves({2, 1, 0, 5}, {2, 9, 0, 5}), 0);
    EXPECT_EQ(CompareWaves({2, 1, 0, 5}, {2, 1, 0, 5}), 0);
    THeaderArray waves{{5, 1, 0, 1}, {0, 2, 0, 9}, {0, 1, 0, 9}, {0, 3, 0, 2}};
    // The bounds are inclusive indices. (0,3) sorts all four elements, giving energy 2 before 9,
    // then Count 1 before 2. (1,2) sorts only elements 1 and 2 and leaves Start 9 in place.
    SortWaves(waves, 0, 3);
    EXPECT_EQ(StartsAndCounts(waves),
              (std::vector<std::pair<int, int>>{{0, 3}, {0, 1}, {0, 2}, {5, 1}}));
    THeaderArray partial{{9, 1, 0, 1}, {5, 1, 0, 1}, {1, 1, 0, 1}};
    SortWaves(partial, 1, 2);
    EXPECT_EQ(partial[0].Start, 9);
    EXPECT_EQ(partial[1].Start, 1);
}

TEST(WaveCompiler, CompilingTwiceGivesEqualResults) {
    const std::vector<int> curve = BuildCurve({0, 50, 0, 200, 30, 0, 90, 0});
    // Both calls on one curve must agree in samples and in every THeader field, which THeader's ==
    // compares.
    const CompiledWaves a = CompileWaves(curve), b = CompileWaves(curve);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.waves, b.waves);
}

TEST(WaveListText, NumbersFollowTheLocale) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const struct {
        std::int64_t hundredths;
        const QLocale& locale;
        const char* expected;
    } cases[] = {{0, us, "0.00"},          {19, us, "0.19"},         {5, us, "0.05"},
                 {123456, us, "1,234.56"}, {123456, de, "1.234,56"}, {100, de, "1,00"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatHundredths(c.hundredths, c.locale), QString::fromUtf8(c.expected));
}

TEST(WaveListText, SampleTimesRoundHalfUpFromTheExactQuotient) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // 3/120 = 0.025 and 9/120 = 0.075 lie exactly on a half.
    const struct {
        std::int64_t samples;
        const char* expected;
    } cases[] = {{0, "0.00"},  {3, "0.03"},   {9, "0.08"},         {23, "0.19"},
                 {46, "0.38"}, {120, "1.00"}, {150000, "1,250.00"}};
    // Conversion rounds half up from the exact quotient of samples and 120, so 9/120 = 0.075
    // becomes 0.08 and 3/120 = 0.025 becomes 0.03.
    for (const auto& c : cases)
        EXPECT_EQ(SecondsOfSamples(c.samples, us), QString::fromUtf8(c.expected)) << c.samples;
    // ElapsedText takes milliseconds: 1005 is 1.005 s, which rounds half up to 1.01s.
    EXPECT_EQ(ElapsedText(192, us), QStringLiteral("0.19s"));
    EXPECT_EQ(ElapsedText(1005, us), QStringLiteral("1.01s"));
}

TEST(WaveListText, EnergyIsRightAlignedInFive) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The field is a minimum width: 1 is padded with four spaces, while 123456 is wider and prints
    // whole.
    EXPECT_TRUE(WaveLine({0, 1, 1, 1}, us).endsWith(QStringLiteral("Energy:     1")));
    EXPECT_TRUE(WaveLine({0, 1, 0, 123456}, us).endsWith(QStringLiteral("Energy: 123456")));
}

} // namespace
} // namespace glimwave
