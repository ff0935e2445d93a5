#pragma once

#include <vector>

namespace glimwave {

// Time base of the editor: one control point every 1/10 s, 120 samples per second.
inline constexpr int SamplesPerSecond = 120;
inline constexpr int SamplesPerPoint = 12;
inline constexpr int PointsPerSecond = 10;
inline constexpr int MaxBrightness = 250;
inline constexpr int StartPointCount = 201;

// A chart value as a stored brightness: plus 0.5, truncated toward zero, clamped to 0..250.
int BrightnessOf(double value);

// Catmull-Rom style cubic through P1 (T = 0) and P2 (T = 1), evaluated in extended precision
// and rounded to single precision.
float CubicInterpolate(float p0, float p1, float p2, float p3, float t);

// The curve of a set of control points: 12 samples per point, each 0..250. Throws
// std::out_of_range when there are fewer than two points, because the first segment needs both.
std::vector<int> BuildCurve(const std::vector<int>& points);

} // namespace glimwave
