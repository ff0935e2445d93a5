#pragma once

#include "glimwave/WaveCompiler.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace glimwave {

struct LedColour {
    int red = 0;
    int green = 0;
    int blue = 0;

    friend bool operator==(const LedColour&, const LedColour&) = default;
};

// The LED's colour for a sample: a green tint, half as bright in red and blue.
LedColour LedColourOf(int sample);

// Milliseconds after the start at which sample k of a wave stops being lit: (k + 1) * 1000 / 120
// rounded to the nearest whole millisecond (8, 17, 25, 33, ...).
std::uint32_t SampleDeadlineMs(std::int64_t k);

// A millisecond tick count; it may wrap around, only differences count.
using TickClock = std::function<std::uint32_t()>;

// Plays a wave: shows each sample's colour and busy-waits on the clock until the sample's
// deadline (all deadlines counted from one start), then shows black. Returns the milliseconds
// from the start to the end. A wave that does not lie inside the samples plays nothing.
std::uint32_t PlayWave(const std::vector<std::uint8_t>& samples, const THeader& wave,
                       const TickClock& clock, const std::function<void(LedColour)>& show);

// The system's monotonic clock in milliseconds, as an unsigned 32-bit tick count.
std::uint32_t SteadyTickMs();

} // namespace glimwave
