/*
 * Hit-tests the chart's control points, bounds panning of the time axis and picks each marker's
 * shape; only HitTestControlPoints uses the two helpers.
 */
#include "glimwave/ChartRules.h"

#include <algorithm>
#include <cmath>

namespace glimwave {

namespace {

bool InMarker(const ScreenPoint& p, int mx, int my) {
    // Strict comparisons make the hit square 15 pixels wide for MarkerHalfSize 8: offsets -7
    // through 7.
    return std::abs(p.x - mx) < MarkerHalfSize && std::abs(p.y - my) < MarkerHalfSize;
}

// Whether the straight line between a and b runs through the pixel (mx, my).
bool LineThroughPixel(const ScreenPoint& a, const ScreenPoint& b, int mx, int my) {
    const double x0 = std::round(a.x), y0 = std::round(a.y);
    const double x1 = std::round(b.x), y1 = std::round(b.y);
    // Pixels outside the segment's bounding box miss even when close to the extended line.
    if (mx < std::min(x0, x1) || mx > std::max(x0, x1) || my < std::min(y0, y1) ||
        my > std::max(y0, y1))
        return false;
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // Both ends on one pixel: only that pixel hits.
    if (length == 0)
        return mx == x0 && my == y0;
    // Perpendicular distance; for a=(0,0), b=(10,0), pixel (5,0) gives 0 and hits, (5,1) gives 1
    // and misses.
    const double distance = std::abs(dy * (mx - x0) - dx * (my - y0)) / length;
    return distance <= 0.5;
}

} // namespace

int HitTestControlPoints(const std::vector<ScreenPoint>& points, int mouseX, int mouseY) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i].inView)
            continue;
        if (InMarker(points[i], mouseX, mouseY))
            return static_cast<int>(i);
        // The marker of i is tested first, so it wins over the line ending at i.
        if (i > 0 && points[i - 1].inView &&
            LineThroughPixel(points[i - 1], points[i], mouseX, mouseY))
            return static_cast<int>(i - 1);
    }
    return -1;
}

bool AllowTimeScroll(double newMin, double newMax) {
    return newMin >= ScrollMinimum && newMax <= ScrollMaximum;
}

MarkerShape PointerStyle(int index, int dragIndex) {
    return index == dragIndex ? MarkerShape::Rectangle : MarkerShape::Circle;
}

} // namespace glimwave
