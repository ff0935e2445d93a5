/*
 * Turns control points into a sampled brightness curve. BuildCurve slides a four-point window
 * along the points, samples CubicInterpolate 12 times per point and passes each value through
 * BrightnessOf.
 */
#include "glimwave/WaveCurve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace glimwave {

int BrightnessOf(double value) {
    // Adds one half, truncates and clamps: 3.4 gives 3, 249.6 gives 250, -0.3 gives 0.
    const double shifted = std::trunc(value + 0.5);
    if (!(shifted > 0)) // also catches NaN
        return 0;
    if (shifted >= MaxBrightness)
        return MaxBrightness;
    return static_cast<int>(shifted);
}

float CubicInterpolate(float p0, float p1, float p2, float p3, float t) {
    const long double a0 = p0, a1 = p1, a2 = p2, a3 = p3, x = t;
    const long double r =
        a1 + x * ((a2 - a0) + x * ((2 * a0 - 2 * a1 + a2 - a3) + x * (a1 - a0 - a2 + a3)));
    return static_cast<float>(r);
}

std::vector<int> BuildCurve(const std::vector<int>& points) {
    const auto n = points.size();
    if (n < 2)
        throw std::out_of_range("Control point index out of range (1)");
    std::vector<int> curve;
    curve.reserve(n * SamplesPerPoint);
    auto y = [&](std::size_t k) { return static_cast<float>(points[k]); };
    // The first point is repeated at the front. Once i + 2 passes the last index, p3 stops
    // advancing, so the final segment starts at the last point with that point also as p2 and p3.
    float p0 = y(0), p1 = y(0), p2 = y(0), p3 = y(1);
    for (std::size_t i = 0; i < n; ++i) {
        p0 = p1;
        p1 = p2;
        p2 = p3;
        if (i + 2 <= n - 1)
            p3 = y(i + 2);
        for (int j = 0; j < SamplesPerPoint; ++j) {
            const float t = static_cast<float>(j) / SamplesPerPoint;
            curve.push_back(BrightnessOf(CubicInterpolate(p0, p1, p2, p3, t)));
        }
    }
    return curve;
}

} // namespace glimwave
