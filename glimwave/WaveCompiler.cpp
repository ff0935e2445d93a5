/*
 * Turns a brightness curve into a stream of its non-zero samples and a sorted table of waves over
 * that stream. Zero samples cut the curve into simple waves. Every run of neighbouring simple
 * waves whose joined count stays within MaxCombinedCount is added as a combined wave. Such a run
 * is one contiguous stretch of the stream, because zeros are left out of it. Energy is derived
 * from SumSq only after all entries exist, and then the table is sorted.
 */
#include "glimwave/WaveCompiler.h"

#include "glimwave/WaveCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace glimwave {

namespace {

int Sign(std::int64_t d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

std::int32_t EnergyOf(std::int64_t sumSq) {
    // Rounds the root half up: SumSq 125000 gives 353.55, plus 0.5 is 354.05, truncated to 354.
    return static_cast<std::int32_t>(std::trunc(std::sqrt(static_cast<double>(sumSq)) + 0.5));
}

} // namespace

int CompareWaves(const THeader& a, const THeader& b) {
    if (a.Start != b.Start)
        return Sign(std::int64_t{a.Start} - b.Start);
    if (a.Energy != b.Energy)
        return Sign(std::int64_t{a.Energy} - b.Energy);
    return Sign(std::int64_t{a.Count} - b.Count);
}

void SortWaves(THeaderArray& waves, int l, int r) {
    if (l < 0 || r >= static_cast<int>(waves.size()) || l >= r)
        return;
    std::sort(waves.begin() + l, waves.begin() + r + 1,
              [](const THeader& a, const THeader& b) { return CompareWaves(a, b) < 0; });
}

CompiledWaves CompileWaves(const std::vector<int>& curve) {
    CompiledWaves result;
    THeaderArray simple;
    bool inWave = false;
    for (int y : curve) {
        const int v = BrightnessOf(y);
        if (v == 0) {
            inWave = false;
            continue;
        }
        // Stops before the stream reaches INT_MAX samples, so each Start and Count fits its int32
        // field.
        if (result.samples.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
            throw std::length_error("Too many samples in the curve");
        if (!inWave) {
            simple.push_back({static_cast<std::int32_t>(result.samples.size()), 0, 0, 0});
            inWave = true;
        }
        result.samples.push_back(static_cast<std::uint8_t>(v));
        simple.back().Count += 1;
        simple.back().SumSq += v * v;
    }
    if (simple.empty())
        return result;

    THeaderArray& waves = result.waves;
    waves = simple;
    for (std::size_t k = 0; k + 1 < simple.size(); ++k) {
        std::int64_t total = simple[k].Count;
        std::int64_t sum = simple[k].SumSq;
        for (std::size_t m = k + 1; m < simple.size(); ++m) {
            total += simple[m].Count;
            sum += simple[m].SumSq;
            // The total only grows with m, so once it is past the limit no longer run starting at
            // k can qualify.
            if (total > MaxCombinedCount)
                break;
            waves.push_back({simple[k].Start, static_cast<std::int32_t>(total), sum, 0});
        }
    }
    for (THeader& w : waves)
        w.Energy = EnergyOf(w.SumSq);
    SortWaves(waves, 0, static_cast<int>(waves.size()) - 1);
    return result;
}

} // namespace glimwave
