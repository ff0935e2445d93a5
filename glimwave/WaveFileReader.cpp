/*
 * Parses a wave file from any byte source. ReadWaveFile reads the 4-byte count, then the points in
 * chunks through ReadFully. ReadFully keeps calling the source until it has the bytes asked for or
 * the source returns 0. DecodeWaveFile supplies such a source over a byte vector.
 */
#include "glimwave/WaveFileReader.h"

#include <algorithm>
#include <string>

namespace glimwave {

namespace {

constexpr std::size_t CountSize = 4;
// Bytes asked for at a time, so that a count larger than the file allocates nothing for it.
constexpr std::size_t Chunk = 64 * 1024;

// Reads until size bytes came or the file ended; returns how many came.
std::size_t ReadFully(const ReadWaveBytes& read, std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = read(buffer + done, size - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

std::vector<int> ReadWaveFile(const ReadWaveBytes& read) {
    std::uint8_t head[CountSize];
    if (ReadFully(read, head, CountSize) < CountSize)
        throw WaveFileError("The wave file is damaged: it is shorter than its 4-byte count");
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < CountSize; ++i)
        raw |= std::uint32_t{head[i]} << (8 * i);
    // A set top bit makes the count negative, which gives an empty result.
    const auto count = static_cast<std::int32_t>(raw);
    std::vector<int> points;
    if (count <= 0)
        return points;

    const auto wanted = static_cast<std::size_t>(count);
    std::vector<std::uint8_t> buffer(std::min(wanted, Chunk));
    while (points.size() < wanted) {
        const std::size_t ask = std::min(wanted - points.size(), buffer.size());
        const std::size_t got = ReadFully(read, buffer.data(), ask);
        points.insert(points.end(), buffer.begin(),
                      buffer.begin() + static_cast<std::ptrdiff_t>(got));
        // Example: a count of 100000 over 70000 bytes. The first chunk gets 65536, the second asks
        // 34464 and gets 4464, and the error names 70000.
        if (got < ask)
            throw WaveFileError("The wave file is damaged: it names " + std::to_string(count) +
                                " control points but holds only " + std::to_string(points.size()));
    }
    return points;
}

std::vector<int> DecodeWaveFile(const std::vector<std::uint8_t>& bytes) {
    std::size_t position = 0;
    return ReadWaveFile([&](std::uint8_t* buffer, std::size_t size) {
        // Once position reaches the end, n is 0, which ReadFully takes as the end of the file.
        const std::size_t n = std::min(size, bytes.size() - position);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, buffer);
        position += n;
        return n;
    });
}

} // namespace glimwave
