#include "glimwave/ChartRules.h"

#include <gtest/gtest.h>

namespace glimwave {
namespace {

// Points 20 pixels apart on a rising line; the first one is outside the view.
std::vector<ScreenPoint> Row() {
    return {
        {-20, 200, false}, {100, 200, true}, {120, 180, true}, {140, 100, true}, {160, 100, true}};
}

TEST(ChartRules, HitTestTakesMarkersThenHiddenLines) {
    const struct {
        int x, y;
        int expected;
    } cases[] = {
        {100, 200, 1},                  // on a point
        {107, 207, 1},                  // just inside the marker
        {108, 200, -1},                 // the marker's edge is outside; no line passes here
        {120, 186, 2},  {150, 100, 3},  // on the flat line between 3 and 4, outside both markers
        {130, 140, 2},                  // on the steep line from 2 to 3: its left end
        {131, 140, -1}, {-20, 200, -1}, // a point out of view is not hit
        {0, 200, -1},                   // nor the line leading to the first point in view
        {300, 300, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitTestControlPoints(Row(), c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(ChartRules, OverlappingMarkersGiveTheLeftPoint) {
    const std::vector<ScreenPoint> close{{100, 50, true}, {106, 50, true}};
    EXPECT_EQ(HitTestControlPoints(close, 104, 50), 0);
    EXPECT_EQ(HitTestControlPoints(close, 109, 50), 1);
}

TEST(ChartRules, PanningStaysBetweenMinusATenthAndTwentySeconds) {
    const struct {
        double min, max;
        bool allowed;
    } cases[] = {{0, 10, true},  {-0.1, 9.9, true},   {-0.2, 9.8, false},
                 {10, 20, true}, {10.1, 20.1, false}, {5, 15, true}};
    for (const auto& c : cases)
        EXPECT_EQ(AllowTimeScroll(c.min, c.max), c.allowed) << c.min << ".." << c.max;
}

TEST(ChartRules, GrabbedPointIsARectangle) {
    EXPECT_EQ(PointerStyle(4, 4), MarkerShape::Rectangle);
    EXPECT_EQ(PointerStyle(4, 5), MarkerShape::Circle);
    EXPECT_EQ(PointerStyle(0, -1), MarkerShape::Circle);
}

} // namespace
} // namespace glimwave
