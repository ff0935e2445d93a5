// Intel HEX speed and memory: writing and reading a full 256 KiB FLASH image cut into pages, and
// refusing a file that names an address near 2 GiB for a small device. Prints its figures.
#include "engine/HexFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path();
    const std::string path = (dir / "bench_hexfile.hex").string();
    const std::string farPath = (dir / "bench_hexfile_far.hex").string();
    constexpr int32_t kFlash = 256 * 1024;
    constexpr int32_t kPage = 256;
    constexpr int kRounds = 20;

    // Pages of data with erased stretches between them, as a linker leaves them.
    std::mt19937 random(1);
    varnos::TPrgData image;
    for (int32_t at = 0; at < kFlash; at += 8 * kPage) {
        varnos::TPrgSegment segment;
        segment.Address = at;
        segment.Data.resize(6 * kPage);
        for (uint8_t& b : segment.Data) {
            b = static_cast<uint8_t>(random() % 0xFF); // no erased byte: one segment per stretch
        }
        image.push_back(std::move(segment));
    }

    auto start = Clock::now();
    for (int n = 0; n < kRounds; ++n) {
        varnos::SaveHexFile(image, path);
    }
    const double saveMs = MsSince(start) / kRounds;
    const auto fileSize = fs::file_size(path);

    varnos::TPrgData loaded;
    start = Clock::now();
    for (int n = 0; n < kRounds; ++n) {
        varnos::LoadHexFile(loaded, path, kFlash, kPage, true);
    }
    const double loadMs = MsSince(start) / kRounds;

    std::printf("file: %llu bytes for %d KiB of FLASH, %zu segments read back%s\n",
                static_cast<unsigned long long>(fileSize), kFlash / 1024, loaded.size(),
                loaded == image ? "" : " (DIFFERENT)");
    std::printf("SaveHex: %.2f ms  (%.1f MB/s of file)\n", saveMs, fileSize / saveMs / 1000.0);
    std::printf("LoadHex: %.2f ms  (%.1f MB/s of file)\n", loadMs, fileSize / loadMs / 1000.0);

    // A data byte just below 2 GiB for an 8 KiB device.
    std::ofstream(farPath, std::ios::binary)
        << ":020000047FFF7C\r\n:01FFF000010F\r\n:00000001FF\r\n";
    const long before = PeakKiB();
    start = Clock::now();
    try {
        varnos::LoadHexFile(loaded, farPath, 8192, 64, true);
        std::printf("far address: LOADED\n");
    } catch (const varnos::Exception& e) {
        std::printf("far address: %.3f ms, peak memory grew by %ld KiB: %s\n", MsSince(start),
                    PeakKiB() - before, e.what());
    }
    fs::remove(path);
    fs::remove(farPath);
    return 0;
}
