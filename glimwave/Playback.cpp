/*
 * Plays a wave by busy-waiting on a millisecond tick clock, showing one colour per sample and
 * ending on black.
 */
#include "glimwave/Playback.h"

#include <chrono>

namespace glimwave {

LedColour LedColourOf(int sample) {
    // Sample 200 gives (100, 200, 100); in red and blue, odd values round down.
    return {sample / 2, sample, sample / 2};
}

std::uint32_t SampleDeadlineMs(std::int64_t k) {
    // (k + 1) * 25 / 3 ms, rounded half up; the fractions are thirds so no tie arises.
    return static_cast<std::uint32_t>((50 * (k + 1) + 3) / 6);
}

std::uint32_t PlayWave(const std::vector<std::uint8_t>& samples, const THeader& wave,
                       const TickClock& clock, const std::function<void(LedColour)>& show) {
    const std::int64_t start = wave.Start;
    const std::int64_t count = wave.Count;
    // Done in 64 bits so Start + Count cannot overflow; a wave outside the samples still shows
    // black.
    const bool inside =
        start >= 0 && count >= 0 && start + count <= static_cast<std::int64_t>(samples.size());
    const std::uint32_t t0 = clock();
    if (inside) {
        for (std::int64_t k = 0; k < count; ++k) {
            show(LedColourOf(samples[static_cast<std::size_t>(start + k)]));
            const std::uint32_t deadline = SampleDeadlineMs(k);
            // Deadlines count from t0, so delays do not add up; unsigned subtraction stays right
            // across a clock wrap.
            while (static_cast<std::uint32_t>(clock() - t0) < deadline) {
            }
        }
    }
    show(LedColour{});
    return static_cast<std::uint32_t>(clock() - t0);
}

std::uint32_t SteadyTickMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace glimwave
