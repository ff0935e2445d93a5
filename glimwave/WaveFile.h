#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace glimwave {

// A wave file that cannot be read or written, with a text for the user.
class WaveFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most control points a wave file may hold (10000 s of curve); a larger count is damage.
inline constexpr std::int32_t MaxWaveFilePoints = 100000;

// Wave file: the count N of control points as a little-endian signed 32-bit integer, then one
// brightness byte per point. Each point is written as BrightnessOf its value (0..250).
std::vector<std::uint8_t> EncodeWaveFile(const std::vector<int>& points);

// The control points of a wave file's bytes. A negative or too large count, or fewer bytes than the
// count says, is rejected with WaveFileError; bytes 251..255 are kept as they are; bytes after the
// last point are ignored.
std::vector<int> DecodeWaveFile(const std::vector<std::uint8_t>& bytes);

// Writes the file through a temporary one, so an existing file is replaced whole or not at all.
void SaveWaveFile(const std::string& path, const std::vector<int>& points);

// Reads and decodes the file; throws WaveFileError when it cannot be opened or is damaged.
std::vector<int> LoadWaveFile(const std::string& path);

} // namespace glimwave
