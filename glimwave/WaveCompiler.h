#pragma once

#include <cstdint>
#include <vector>

namespace glimwave {

// Longest chain of neighbouring simple waves that is still combined into one wave.
inline constexpr int MaxCombinedCount = 359;

// One wave: a stretch of the sample stream. SumSq is 64 bits wide so that a long wave at full
// brightness cannot overflow it.
struct THeader {
    std::int32_t Start = 0;
    std::int32_t Count = 0;
    std::int64_t SumSq = 0;
    std::int32_t Energy = 0;

    friend bool operator==(const THeader&, const THeader&) = default;
};

using THeaderArray = std::vector<THeader>;

// Order of the wave table: by Start, then Energy, then Count (negative, zero, positive).
int CompareWaves(const THeader& a, const THeader& b);

// Sorts entries l to r (inclusive) of the table in place by CompareWaves.
void SortWaves(THeaderArray& waves, int l, int r);

struct CompiledWaves {
    std::vector<std::uint8_t> samples; // the non-zero samples of the curve, in curve order
    THeaderArray waves;                // simple and combined waves, sorted
};

// Compiles a curve of brightness samples (0..250) into the sample stream and the wave table.
// A curve without any non-zero sample gives an empty stream and an empty table.
CompiledWaves CompileWaves(const std::vector<int>& curve);

} // namespace glimwave
