#pragma once

#include "glimwave/WaveFileReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glimwave {

// Wave file: the count N of control points as a little-endian signed 32-bit integer, then one
// brightness byte per point. Each point is written as BrightnessOf its value (0..250).
std::vector<std::uint8_t> EncodeWaveFile(const std::vector<int>& points);

// Writes the file through a temporary one, so an existing file is replaced whole or not at all.
void SaveWaveFile(const std::string& path, const std::vector<int>& points);

// A wave file of more points than any LED wave needs is refused unread.
inline constexpr std::size_t MaxWaveFileBytes = 16u << 20;

// Reads the file (see ReadWaveFile); throws WaveFileError when it is no regular file, larger
// than MaxWaveFileBytes, cannot be opened or read, or is damaged.
std::vector<int> LoadWaveFile(const std::string& path);

} // namespace glimwave
