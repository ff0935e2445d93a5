/*
 * Checks BuildCurve, which turns control points into a brightness curve of SamplesPerPoint samples
 * per point by cubic interpolation, along with the helpers BrightnessOf and CubicInterpolate. The
 * sizes in the tests give 12 samples per point: 10 points make 120 samples, 3 make 36 and 201 make
 * 2412. The tests pin exact sample values and the 0 to 250 range. They also check that a point
 * affects only the segments near it and that fewer than two points give no curve.
 */
#include "glimwave/WaveCurve.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace glimwave {
namespace {

// Copies the half-open range [from, to) of v, so one stretch of the curve can be compared.
std::vector<int> Slice(const std::vector<int>& v, std::size_t from, std::size_t to) {
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to)};
}

TEST(WaveCurve, SinglePeakRisesAndFallsSymmetricallyWithOvershootClamped) {
    std::vector<int> points(10, 0);
    points[3] = 100;
    const std::vector<int> curve = BuildCurve(points);
    // The peak value 100 sits at sample 36 = 3 × 12, with 11 samples on each side mirroring each
    // other. The dips a cubic makes beside a peak show up as zeros in 0 to 24 and 48 to 119.
    ASSERT_EQ(curve.size(), 120u);
    EXPECT_EQ(Slice(curve, 0, 25), std::vector<int>(25, 0));
    EXPECT_EQ(Slice(curve, 25, 48),
              (std::vector<int>{9,  19, 30, 41, 52, 63, 73, 81, 89, 95, 99, 100,
                                99, 95, 89, 81, 73, 63, 52, 41, 30, 19, 9}));
    EXPECT_EQ(Slice(curve, 48, 120), std::vector<int>(72, 0));
}

TEST(WaveCurve, ThreePointsReachTheLastAtSample24AndOvershootIt) {
    // Point 1 reaches 100 at sample 12 and point 2 reaches 200 at sample 24. The last segment runs
    // 11 more samples past the last point, rising to 215 before easing back.
    EXPECT_EQ(BuildCurve({0, 100, 200}),
              (std::vector<int>{0,   8,   14,  20,  26,  32,  38,  44,  52,  61,  72,  85,
                                100, 115, 128, 139, 148, 156, 163, 168, 174, 180, 186, 192,
                                200, 207, 212, 214, 215, 214, 213, 210, 207, 205, 202, 201}));
}

TEST(WaveCurve, TwoPointsBothShapeTheCurve) {
    // curve[6] > 0 shows the second point lifts the first segment between the two points.
    const std::vector<int> curve = BuildCurve({0, 120});
    ASSERT_EQ(curve.size(), 24u);
    EXPECT_EQ(curve[0], 0);
    EXPECT_GT(curve[6], 0);
    EXPECT_EQ(curve[12], 120);
}

TEST(WaveCurve, FewerThanTwoPointsFailWithoutACurve) {
    // Fewer than two points throw std::out_of_range instead of returning an empty curve.
    EXPECT_THROW(BuildCurve({}), std::out_of_range);
    EXPECT_THROW(BuildCurve({100}), std::out_of_range);
}

TEST(WaveCurve, AllZeroPointsGiveAnAllZeroCurve) {
    EXPECT_EQ(BuildCurve(std::vector<int>(201, 0)), std::vector<int>(2412, 0));
}

TEST(WaveCurve, FullBrightnessOvershootIsClampedTo250) {
    // Between equal 250 points the cubic would rise above 250, so each sample must be clamped.
    for (int v : BuildCurve({0, 250, 250, 0, 250}))
        EXPECT_LE(v, 250);
}

// Changing point i may change only the samples of segments i-2 to i+1.
TEST(WaveCurve, ChangingOnePointChangesOnlyItsFourSegments) {
    std::vector<int> points{10, 40, 90, 160, 200, 120, 60, 30, 20, 10};
    for (std::size_t i : {0u, 4u, 9u}) {
        std::vector<int> changed = points;
        changed[i] = 250;
        const std::vector<int> a = BuildCurve(points), b = BuildCurve(changed);
        // Segment s covers samples s*12 to s*12+11. Point i may alter segments i-2 to i+1, clipped
        // to the curve: 0 to 1 for i=0, and 7 to 9 for i=9.
        const std::size_t firstSegment = i >= 2 ? i - 2 : 0;
        const std::size_t lastSegment = std::min(i + 1, points.size() - 1);
        for (std::size_t n = 0; n < a.size(); ++n) {
            const std::size_t segment = n / SamplesPerPoint;
            if (segment < firstSegment || segment > lastSegment) {
                EXPECT_EQ(a[n], b[n]) << "point " << i << " sample " << n;
            }
        }
        // Requiring a difference keeps a curve that ignores the point from passing.
        EXPECT_NE(a, b);
    }
}

TEST(WaveCurve, BrightnessOfRoundsHalfUpAndClamps) {
    const struct {
        double value;
        int expected;
    } cases[] = {{-300, 0},    {-0.9, 0},    {0.49, 0},  {0.5, 1},   {99.5, 100},
                 {249.4, 249}, {250.4, 250}, {256, 250}, {1e12, 250}};
    for (const auto& c : cases)
        EXPECT_EQ(BrightnessOf(c.value), c.expected) << c.value;
}

TEST(WaveCurve, CubicInterpolatePassesThroughItsInnerPoints) {
    // With four values and t, t=0 yields the second value and t=1 the third.
    EXPECT_FLOAT_EQ(CubicInterpolate(3, 7, 11, 2, 0), 7);
    EXPECT_FLOAT_EQ(CubicInterpolate(3, 7, 11, 2, 1), 11);
}

} // namespace
} // namespace glimwave
