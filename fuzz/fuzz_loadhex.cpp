// LoadHexFile on a file made of the fuzz input. The first byte picks the alignment and the
// splitting, the second the size of the target memory; the rest is the file. Any Exception is a
// refused file; anything else (crash, hang, leak) is a fault.
#include "engine/HexFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A memory file system when there is one: the file is rewritten for every input.
std::string TempFile() {
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/fuzz_loadhex-" + std::to_string(::getpid()) + ".hex";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2) {
        return 0;
    }
    static const int32_t kAligns[] = {0, 1, 2, 64, 128, 256, 3, 1000};
    const int32_t align = kAligns[Data[0] & 7];
    const bool splitFF = (Data[0] & 8) != 0;
    const int32_t maxSize = static_cast<int32_t>(Data[1]) * 1024 + (Data[0] >> 4);

    static const std::string path = TempFile();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(Data + 2, 1, Size - 2, f);
        std::fclose(f);
    } else {
        return 0;
    }
    varnos::TPrgData data;
    try {
        varnos::LoadHexFile(data, path, maxSize, align, splitFF);
    } catch (const varnos::Exception&) {
        return 0;
    }
    // What loaded must fit the rules every consumer relies on.
    int64_t next = 0;
    for (const varnos::TPrgSegment& s : data) {
        if (s.Address < next || s.Data.empty() ||
            s.Address + static_cast<int64_t>(s.Data.size()) > maxSize ||
            (align > 1 && (s.Address % align != 0 || s.Data.size() % align != 0))) {
            __builtin_trap();
        }
        next = s.Address + static_cast<int64_t>(s.Data.size());
    }
    return 0;
}
