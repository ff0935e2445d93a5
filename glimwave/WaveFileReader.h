// Reading a wave file: the count N of control points as a little-endian signed 32-bit integer,
// then one brightness byte per point. Plain C++ (no Qt), so that it can be tested and fuzzed on
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace glimwave {

// A wave file that cannot be read or written, with a text for the user.
class WaveFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills up to size bytes of buffer and returns how many it gave; 0 at the end of the file.
// Throws WaveFileError when the file cannot be read.
using ReadWaveBytes = std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>;

// The control points of a wave file. A count of 0 or less gives no point. A file shorter than its
// 4-byte count, or holding fewer bytes than the count names, is rejected with WaveFileError; the
// count is bounded only by the bytes the file really holds, and memory grows with the bytes read,
// never with the count. Bytes 251..255 are kept as they are; bytes after the last point are not
// read.
std::vector<int> ReadWaveFile(const ReadWaveBytes& read);

// ReadWaveFile over bytes in memory.
std::vector<int> DecodeWaveFile(const std::vector<std::uint8_t>& bytes);

} // namespace glimwave
