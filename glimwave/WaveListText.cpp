/*
 * Formats waves, times and counts for the wave list. Each time goes through FormatHundredths,
 * which writes whole units with the locale's group and decimal separators, then two-digit
 * hundredths.
 */
#include "glimwave/WaveListText.h"

#include "glimwave/WaveCurve.h"

namespace glimwave {

QString FormatHundredths(std::int64_t hundredths, const QLocale& locale) {
    const bool negative = hundredths < 0;
    // Negates as unsigned, so even INT64_MIN has a magnitude; -5 gives "-0.05".
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths)
                                             : static_cast<std::uint64_t>(hundredths);
    const auto whole = static_cast<qulonglong>(magnitude / 100);
    const auto cents = static_cast<int>(magnitude % 100);
    QString text = negative ? locale.negativeSign() : QString();
    text += locale.toString(whole);
    text += locale.decimalPoint();
    text += QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    return text;
}

QString SecondsOfSamples(std::int64_t samples, const QLocale& locale) {
    // samples / 120 s in hundredths, half up: (100 * samples + 60) / 120.
    return FormatHundredths((5 * samples + 3) / 6, locale);
}

QString WaveLine(const THeader& wave, const QLocale& locale) {
    const std::int64_t start = wave.Start;
    // Summed in 64 bits, so Start plus Count cannot overflow int32.
    const std::int64_t stop = start + wave.Count;
    return QStringLiteral("Start: %1s Stop: %2s Time: %3s Energy: %4")
        .arg(SecondsOfSamples(start, locale), SecondsOfSamples(stop, locale),
             SecondsOfSamples(wave.Count, locale))
        .arg(wave.Energy, 5);
}

QString ElapsedText(std::uint32_t milliseconds, const QLocale& locale) {
    // Converts milliseconds to hundredths, rounding half up: 192 + 5 is 197, divided by 10 is 19.
    return FormatHundredths((std::int64_t{milliseconds} + 5) / 10, locale) + QLatin1Char('s');
}

QString SummaryLine(std::size_t waveCount, std::size_t sampleCount) {
    // The sizes are cast because arg takes qulonglong, not size_t.
    return QStringLiteral("%1 waves, %2 samples")
        .arg(static_cast<qulonglong>(waveCount))
        .arg(static_cast<qulonglong>(sampleCount));
}

} // namespace glimwave
