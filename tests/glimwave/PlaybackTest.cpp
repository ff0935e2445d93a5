/*
 * Checks PlayWave, which shows a wave's samples on an LED against a millisecond tick clock,
 * together with its helpers SampleDeadlineMs and LedColourOf. Play connects a StepClock to
 * PlayWave's clock callback and a Recorder to its LED callback, so each colour change is logged
 * with the clock's offset at that moment. The clock advances on every reading, so the recorded
 * times follow PlayWave's readings, and the tests pin them to the computed deadlines.
 */
#include "glimwave/Playback.h"

#include <gtest/gtest.h>

namespace glimwave {
namespace {

// A clock that advances one millisecond per reading, from a chosen start.
struct StepClock {
    std::uint32_t now;
    // Returns the current tick and then advances it, so readings from a start S are S, S+1, S+2,
    // and so on.
    std::uint32_t operator()() { return now++; }
};

// Records what the LED showed and the clock's offset from the start at each change.
struct Recorder {
    std::vector<LedColour> colours;
    std::vector<std::uint32_t> times;
};

std::uint32_t Play(const std::vector<std::uint8_t>& samples, const THeader& wave,
                   std::uint32_t clockStart, Recorder& rec) {
    // The clock is held through a shared_ptr so that the copy captured by the clock lambda and the
    // LED lambda read and advance one counter.
    auto clock = std::make_shared<StepClock>(StepClock{clockStart});
    return PlayWave(
        samples, wave, [clock] { return (*clock)(); },
        [&](LedColour c) {
            rec.colours.push_back(c);
            // now has already moved past the last reading, so subtracting 1 gives that reading's
            // offset. Unsigned subtraction keeps the offset right when the counter wraps past
            // 0xFFFFFFFF.
            rec.times.push_back(clock->now - clockStart - 1);
        });
}

TEST(Playback, DeadlinesAreRoundedFromOneStart) {
    // Deadline k is (k+1)*1000/120 ms, rounded. k=0 gives 8.33, so 8; k=1 gives 16.67, so 17; k=22
    // gives 191.67, so 192. Each deadline is computed from the start, so k=1199999 lands exactly
    // on 10000000 instead of drifting.
    const std::uint32_t expected[] = {8, 17, 25, 33, 42, 50, 58, 67, 75, 83, 92, 100};
    for (std::uint32_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(SampleDeadlineMs(k), expected[k]) << k;
    EXPECT_EQ(SampleDeadlineMs(22), 192u);
    EXPECT_EQ(SampleDeadlineMs(119), 1000u);
    EXPECT_EQ(SampleDeadlineMs(1199999), 10000000u); // no drift over a long wave
}

TEST(Playback, LedIsAGreenTintAndBlackAtTheEnd) {
    const struct {
        int v;
        LedColour c;
    } cases[] = {{0, {0, 0, 0}}, {1, {0, 1, 0}}, {9, {4, 9, 4}}, {250, {125, 250, 125}}};
    for (const auto& c : cases)
        EXPECT_EQ(LedColourOf(c.v), c.c) << c.v;
}

TEST(Playback, EachSampleIsShownUntilItsDeadline) {
    // The wave {1,3} plays only 10, 20 and 30. The 0xAA and 0xBB guards would show up in the
    // colours if a neighbouring byte were played, and the final change is to black.
    const std::vector<std::uint8_t> samples{0xAA, 10, 20, 30, 0xBB};
    Recorder rec;
    const std::uint32_t elapsed = Play(samples, {1, 3, 0, 0}, 1000, rec);
    EXPECT_EQ(rec.colours, (std::vector<LedColour>{{5, 10, 5}, {10, 20, 10}, {15, 30, 15}, {}}));
    // Shown at the start, then right after the previous deadline.
    EXPECT_EQ(rec.times, (std::vector<std::uint32_t>{0, 8, 17, 25}));
    // The returned duration, 26, is one past the offset of the final black change, 25.
    EXPECT_EQ(elapsed, 26u);
}

TEST(Playback, DurationsAreExactWithAnExactClock) {
    const struct {
        int count;
        std::uint32_t lastDeadline;
    } cases[] = {{23, 192}, {120, 1000}, {1, 8}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> samples(static_cast<std::size_t>(c.count), 100);
        Recorder rec;
        Play(samples, {0, c.count, 0, 0}, 0, rec);
        EXPECT_EQ(rec.times.back(), c.lastDeadline) << c.count;
        EXPECT_EQ(rec.colours.back(), LedColour{}) << c.count;
    }
}

TEST(Playback, WrappingTickCountNeitherStretchesNorCutsThePlay) {
    const std::vector<std::uint8_t> samples(23, 100);
    Recorder wrapped, plain;
    // 0xFFFFFF00 is 256 ticks before the counter wraps, so the 192 ms play crosses zero. Matching
    // a start of 5 in both times and duration shows the wrap has no effect.
    const std::uint32_t a = Play(samples, {0, 23, 0, 0}, 0xFFFFFF00u, wrapped);
    const std::uint32_t b = Play(samples, {0, 23, 0, 0}, 5, plain);
    EXPECT_EQ(a, b);
    EXPECT_EQ(wrapped.times, plain.times);
}

TEST(Playback, WaveOutsideTheSamplesOnlyTurnsTheLedBlack) {
    Recorder rec;
    // The wave {2,5} would need samples 2 to 6, but only three exist. The only change recorded is
    // to black, so no sample is shown.
    Play({1, 2, 3}, {2, 5, 0, 0}, 0, rec);
    EXPECT_EQ(rec.colours, std::vector<LedColour>{LedColour{}});
}

} // namespace
} // namespace glimwave
