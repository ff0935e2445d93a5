#pragma once

#include <vector>

namespace glimwave {

// Half-size of a control point's marker in pixels.
inline constexpr int MarkerHalfSize = 8;

// Bounds of the time axis that panning must stay inside, in seconds.
inline constexpr double ScrollMinimum = -0.1;
inline constexpr double ScrollMaximum = 20.0;

struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool inView = false; // inside the plot area
};

// Index of the control point under the mouse pixel, or -1. Walking the points in view from left
// to right, the first point whose marker holds the pixel is taken, or the left end of the first
// connecting line (hidden, but still hit) that runs through the pixel; only lines between two
// points in view count, so nothing outside the view is grabbed.
int HitTestControlPoints(const std::vector<ScreenPoint>& points, int mouseX, int mouseY);

// Whether a pan of the time axis to [newMin, newMax] seconds is allowed.
bool AllowTimeScroll(double newMin, double newMax);

enum class MarkerShape { Circle, Rectangle };

// The grabbed control point is drawn as a rectangle, every other as a circle.
MarkerShape PointerStyle(int index, int dragIndex);

} // namespace glimwave
