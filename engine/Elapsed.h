// Millisecond ticks and the "0.00" seconds text of the engine's time lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace varnos {

// A clock of milliseconds in 32 bits; the engine takes TickCount unless a test hands in another.
using TTickClock = std::function<uint32_t()>;

// Milliseconds of a steady clock, kept in 32 bits: differences are taken unsigned, so a wrap
// of the counter does no harm.
inline uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The milliseconds from Start to Now as seconds with two decimals.
inline std::string SecondsBetween(uint32_t Start, uint32_t Now) {
    const uint32_t elapsed = Now - Start;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", elapsed / 1000.0);
    return text;
}

} // namespace varnos
