// Reads arbitrary bytes as Glimwave's wave file. The first byte sets how many bytes each read
// hands out (as a file or pipe may give fewer than asked); the rest is the file. WaveFileError
// is a refused file; anything else (crash, hang, a large allocation for a count the file does
// not hold, points that are not the file's bytes) is a fault.
#include "glimwave/WaveFileReader.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    const std::size_t Piece = Data[0] == 0 ? SIZE_MAX : Data[0];
    const uint8_t* File = Data + 1;
    const std::size_t FileSize = Size - 1;
    std::size_t Position = 0;
    std::vector<int> Points;
    try {
        Points = glimwave::ReadWaveFile([&](std::uint8_t* Buffer, std::size_t Wanted) {
            const std::size_t N = std::min({Wanted, Piece, FileSize - Position});
            std::copy_n(File + Position, N, Buffer);
            Position += N;
            return N;
        });
    } catch (const glimwave::WaveFileError&) {
        // refused: only a file shorter than its count, or than the points it names
        if (FileSize >= 4) {
            const auto Count = static_cast<std::int32_t>(File[0] | File[1] << 8 | File[2] << 16 |
                                                         static_cast<std::uint32_t>(File[3]) << 24);
            if (Count <= 0 || FileSize - 4 >= static_cast<std::size_t>(Count))
                __builtin_trap();
        }
        return 0;
    }
    if (FileSize < 4)
        __builtin_trap();
    const auto Count = static_cast<std::int32_t>(File[0] | File[1] << 8 | File[2] << 16 |
                                                 static_cast<std::uint32_t>(File[3]) << 24);
    const std::size_t Expected = Count <= 0 ? 0 : static_cast<std::size_t>(Count);
    if (Points.size() != Expected || Position != 4 + Expected)
        __builtin_trap(); // no byte after the last point is read
    for (std::size_t I = 0; I < Points.size(); ++I)
        if (Points[I] != File[4 + I])
            __builtin_trap();
    return 0;
}
