// Intel HEX speed and memory: refusing a 40+ MB file made for a large device when the device is
// small (memory must stay bounded by the device's size, not grow with the file), writing and
// reading a full 256 KiB FLASH image cut into pages, and refusing a file that names an address
// near 2 GiB for a small device. Prints its figures.
#include "engine/HexFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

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

// Data records of 16 bytes from address 0 up to Bytes, with extended linear address records,
// written straight to the file so that making it costs no memory.
void WriteLargeHexFile(const std::string& Path, uint32_t Bytes) {
    std::FILE* file = std::fopen(Path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(Path.c_str());
        std::exit(1);
    }
    for (uint32_t at = 0; at < Bytes; at += 16) {
        if (at % 0x10000 == 0) {
            const unsigned upper = at >> 16;
            std::fprintf(file, ":02000004%04X%02X\r\n", upper,
                         (0x100 - ((6 + (upper >> 8) + upper) & 0xFF)) & 0xFF);
        }
        unsigned sum = 16 + ((at >> 8) & 0xFF) + (at & 0xFF);
        std::fprintf(file, ":10%04X00", at & 0xFFFF);
        for (unsigned k = 0; k < 16; ++k) {
            const unsigned b = (at + k) % 251; // never $FF
            sum += b;
            std::fprintf(file, "%02X", b);
        }
        std::fprintf(file, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    std::fputs(":00000001FF\r\n", file);
    std::fclose(file);
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "bench_hexfile-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const std::string path = (dir / "bench_hexfile.hex").string();
    const std::string farPath = (dir / "bench_hexfile_far.hex").string();
    const std::string largePath = (dir / "bench_hexfile_large.hex").string();
    constexpr int32_t kFlash = 256 * 1024;
    constexpr int32_t kPage = 256;
    constexpr int kRounds = 20;

    // First, while the process is still small: 16 MiB of data (a 44 MB file) for a device with
    // 7.5 KiB of application FLASH.
    WriteLargeHexFile(largePath, 16 * 1024 * 1024);
    {
        varnos::TPrgData loaded;
        const long before = PeakKiB();
        const auto start = Clock::now();
        try {
            varnos::LoadHexFile(loaded, largePath, 7680, 64, true);
            std::printf("wrong device: LOADED\n");
        } catch (const varnos::Exception& e) {
            std::printf("wrong device, %.1f MB file: %.0f ms, peak memory grew by %ld KiB: %s\n",
                        static_cast<double>(fs::file_size(largePath)) / 1e6, MsSince(start),
                        PeakKiB() - before, e.what());
        }
        fs::remove(largePath);
    }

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

    // The worst case for memory held by window: a data byte in every 64 KiB window up to 2 GiB,
    // each erased again by a later record, so the file fits the device after all.
    {
        std::FILE* file = std::fopen(farPath.c_str(), "wb");
        for (const unsigned byte : {0x01u, 0xFFu}) {
            for (unsigned upper = 1; upper < 0x8000; ++upper) {
                std::fprintf(file, ":02000004%04X%02X\r\n:01001000%02X%02X\r\n", upper,
                             (0x100 - ((6 + (upper >> 8) + upper) & 0xFF)) & 0xFF, byte,
                             (0x100 - ((1 + 0x10 + byte) & 0xFF)) & 0xFF);
            }
        }
        std::fputs(":00000001FF\r\n", file);
        std::fclose(file);
        const long before = PeakKiB();
        start = Clock::now();
        try {
            varnos::LoadHexFile(loaded, farPath, 8192, 64, true);
            std::printf("data in every window, erased again, %.1f MB file: %.0f ms, peak memory "
                        "grew by %ld KiB, loaded\n",
                        static_cast<double>(fs::file_size(farPath)) / 1e6, MsSince(start),
                        PeakKiB() - before);
        } catch (const varnos::Exception& e) {
            std::printf("data in every window, erased again: %s\n", e.what());
        }
    }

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
    fs::remove_all(dir);
    return 0;
}
