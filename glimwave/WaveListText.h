#pragma once

#include "glimwave/WaveCompiler.h"

#include <QLocale>
#include <QString>
#include <cstdint>

namespace glimwave {

// A count of hundredths as "#,##0.00" in the locale's separators, e.g. 123456 -> "1,234.56".
QString FormatHundredths(std::int64_t hundredths, const QLocale& locale);

// A position in the sample stream as seconds, rounded half up to hundredths: 23 -> "0.19".
QString SecondsOfSamples(std::int64_t samples, const QLocale& locale);

// "Start: %ss Stop: %ss Time: %ss Energy: %5d" for one wave.
QString WaveLine(const THeader& wave, const QLocale& locale);

// A playback time in milliseconds as "#,##0.00s": 192 -> "0.19s".
QString ElapsedText(std::uint32_t milliseconds, const QLocale& locale);

// "%d waves, %d samples".
QString SummaryLine(std::size_t waveCount, std::size_t sampleCount);

} // namespace glimwave
