/*
 * Writes and reads wave files. EncodeWaveFile builds the bytes that SaveWaveFile hands to
 * SaveWholeFile, and LoadWaveFile reads a bounded file and parses it with DecodeWaveFile. Each
 * error text becomes a WaveFileError.
 */
#include "glimwave/WaveFile.h"

#include "glimwave/WaveCurve.h"
#include "glimwave/WholeFile.h"
#include "glimwave/WholeFileRead.h"

#include <limits>

namespace glimwave {

namespace {

constexpr std::size_t CountSize = 4;

} // namespace

std::vector<std::uint8_t> EncodeWaveFile(const std::vector<int>& points) {
    // A count above INT32_MAX would read back as negative, which the reader turns into no points.
    if (points.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw WaveFileError("Too many control points for a wave file");
    const auto n = static_cast<std::uint32_t>(points.size());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(CountSize + points.size());
    // Writes the count little-endian: 300 points give the bytes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(n >> shift));
    for (int y : points)
        bytes.push_back(static_cast<std::uint8_t>(BrightnessOf(y)));
    return bytes;
}

void SaveWaveFile(const std::string& path, const std::vector<int>& points) {
    const std::vector<std::uint8_t> bytes = EncodeWaveFile(points);
    const std::string error =
        SaveWholeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!error.empty())
        throw WaveFileError(error);
}

std::vector<int> LoadWaveFile(const std::string& path) {
    const WholeFileContent file = ReadWholeFile(path, MaxWaveFileBytes);
    if (!file.error.empty())
        throw WaveFileError(file.error);
    // The read text is copied into a byte vector for the in-memory decoder.
    return DecodeWaveFile({file.bytes.begin(), file.bytes.end()});
}

} // namespace glimwave
