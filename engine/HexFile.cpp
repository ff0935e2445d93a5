#include "engine/HexFile.h"

#include "engine/AtomicFile.h"
#include "engine/HexDigit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace varnos {

namespace {

constexpr uint8_t kErased = 0xFF;

[[noreturn]] void RaiseInvalid(const std::string& FileName) {
    throw Exception("Error: Invalid HEX file \"" +
                    std::filesystem::path(FileName).filename().string() + "\"");
}

[[noreturn]] void RaiseTooBig(const std::string& FileName) {
    throw Exception("Error: HEX file \"" + std::filesystem::path(FileName).filename().string() +
                    "\" is to big for device");
}

// Walks the records of a file; every byte read is added to the record's checksum.
class TRecordReader {
public:
    TRecordReader(const std::string& Text, const std::string& FileName)
        : FText(Text), FFileName(FileName) {}

    // Moves past the next ":"; false when the text ends first.
    bool NextRecord() {
        const size_t mark = FText.find(':', FPos);
        if (mark == std::string::npos) {
            return false;
        }
        FPos = mark + 1;
        FSum = 0;
        return true;
    }

    uint8_t Byte() {
        if (FText.size() - FPos < 2) {
            RaiseInvalid(FFileName);
        }
        const int high = HexDigit(FText[FPos]);
        const int low = HexDigit(FText[FPos + 1]);
        if (high < 0 || low < 0) {
            RaiseInvalid(FFileName);
        }
        FPos += 2;
        const auto value = static_cast<uint8_t>(high << 4 | low);
        FSum = static_cast<uint8_t>(FSum + value);
        return value;
    }

    uint16_t Word() {
        const uint8_t high = Byte();
        return static_cast<uint16_t>(high << 8 | Byte());
    }

    // Reads the checksum byte and checks the record.
    void Check() {
        Byte();
        if (FSum != 0) {
            RaiseInvalid(FFileName);
        }
    }

private:
    const std::string& FText;
    const std::string& FFileName;
    size_t FPos = 0;
    uint8_t FSum = 0;
};

// The image by absolute address, $FF where no record wrote. Only the part the target memory can
// hold is kept as a block: a file may name any address up to 2 GiB, and the bytes beyond that
// part only decide whether the file is too big.
class TImage {
public:
    TImage(int32_t MaxSize, int32_t Align, bool SplitFF)
        : FAlign(Align > 1 ? static_cast<uint64_t>(Align) : 1), FKeepBeyond(SplitFF) {
        FCapacity = RoundUp(static_cast<uint64_t>(std::max<int32_t>(MaxSize, 0)));
    }

    void Store(uint64_t Address, const uint8_t* Bytes, size_t Count) {
        const uint64_t end = Address + Count;
        if (FLength < end) {
            FLength = RoundUp(end);
            FBlock.resize(static_cast<size_t>(std::min(FLength, FCapacity)), kErased);
        }
        for (size_t k = 0; k < Count; ++k) {
            const uint64_t at = Address + k;
            if (at < FCapacity) {
                FBlock[static_cast<size_t>(at)] = Bytes[k];
            } else if (FKeepBeyond) {
                FBeyond[at] = Bytes[k];
            }
        }
    }

    // True when data lie beyond the target memory. Without SplitFF the whole image is one
    // segment, so any growth beyond counts; with it, only bytes other than $FF make a segment.
    bool Overflows() const {
        if (FLength <= FCapacity) {
            return false;
        }
        return !FKeepBeyond || std::any_of(FBeyond.begin(), FBeyond.end(),
                                           [](const auto& b) { return b.second != kErased; });
    }

    const std::vector<uint8_t>& Block() const { return FBlock; }
    uint64_t Align() const { return FAlign; }

private:
    uint64_t RoundUp(uint64_t Value) const { return (Value + FAlign - 1) / FAlign * FAlign; }

    uint64_t FAlign;
    bool FKeepBeyond;
    uint64_t FCapacity = 0;
    uint64_t FLength = 0;
    std::vector<uint8_t> FBlock;
    std::map<uint64_t, uint8_t> FBeyond;
};

void ReadRecords(TImage& Image, const std::string& Text, const std::string& FileName) {
    TRecordReader reader(Text, FileName);
    uint64_t base = 0;
    uint8_t data[256];
    for (;;) {
        if (!reader.NextRecord()) {
            RaiseInvalid(FileName); // no end-of-file record
        }
        const uint8_t count = reader.Byte();
        const uint16_t offset = reader.Word();
        const uint8_t type = reader.Byte();
        switch (type) {
        case 0x00:
            for (unsigned k = 0; k < count; ++k) {
                data[k] = reader.Byte();
            }
            reader.Check();
            Image.Store(base + offset, data, count);
            break;
        case 0x01:
            reader.Check();
            return; // what follows is never read
        case 0x02:
            base = static_cast<uint64_t>(reader.Word()) << 4;
            reader.Check();
            break;
        case 0x04:
            base = (static_cast<uint64_t>(reader.Word()) << 16) & 0x7FFFFFFFu;
            reader.Check();
            break;
        default:
            for (unsigned k = 0; k < count; ++k) {
                reader.Byte();
            }
            reader.Check();
            break;
        }
    }
}

TPrgData CutSegments(const TImage& Image, int32_t MaxSize, bool SplitFF,
                     const std::string& FileName) {
    const std::vector<uint8_t>& image = Image.Block();
    const size_t length = image.size();
    const size_t align = static_cast<size_t>(Image.Align());
    TPrgData result;
    size_t i = 0;
    while (i < length) {
        if (SplitFF) {
            while (i < length && image[i] == kErased) {
                ++i;
            }
        }
        const size_t start = i - i % align;
        if (start >= length) {
            break;
        }
        size_t end = length;
        if (SplitFF) {
            // image[i] is data, so the segment reaches at least the next boundary.
            for (size_t j = (i / align + 1) * align; j < length; j += align) {
                if (image[j] == kErased) {
                    end = j;
                    break;
                }
            }
        }
        TPrgSegment segment;
        segment.Address = static_cast<int32_t>(start);
        segment.Data.assign(image.begin() + static_cast<ptrdiff_t>(start),
                            image.begin() + static_cast<ptrdiff_t>(end));
        result.push_back(std::move(segment));
        if (end > static_cast<size_t>(std::max<int32_t>(MaxSize, 0))) {
            RaiseTooBig(FileName);
        }
        i = end;
    }
    return result;
}

std::string SystemText(int Error) {
    return std::strerror(Error);
}

// The whole content of a regular file; "no such file" gets the caller's message.
std::string ReadWholeFile(const std::string& FileName) {
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || FileName.empty()) {
            throw Exception("Error: can not open file \"" + FileName + "\"");
        }
        throw Exception("Error: can not read file \"" + FileName + "\": " + SystemText(errno));
    }
    std::string text;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        error = EINVAL; // a device or a pipe is no HEX file
    } else {
        text.reserve(static_cast<size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    ::close(fd);
    if (error != 0) {
        throw Exception("Error: can not read file \"" + FileName + "\": " + SystemText(error));
    }
    return text;
}

void AppendRecord(std::string& Out, uint8_t Count, uint16_t Offset, uint8_t Type,
                  const uint8_t* Data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    uint8_t sum = 0;
    const auto put = [&](uint8_t b) {
        Out += kDigits[b >> 4];
        Out += kDigits[b & 0xF];
        sum = static_cast<uint8_t>(sum + b);
    };
    Out += ':';
    put(Count);
    put(static_cast<uint8_t>(Offset >> 8));
    put(static_cast<uint8_t>(Offset));
    put(Type);
    for (unsigned k = 0; k < Count; ++k) {
        put(Data[k]);
    }
    put(static_cast<uint8_t>(0x100 - sum));
    Out += "\r\n";
}

void AppendLinearAddress(std::string& Out, uint32_t Address) {
    const uint8_t upper[2] = {static_cast<uint8_t>(Address >> 24),
                              static_cast<uint8_t>(Address >> 16)};
    AppendRecord(Out, 2, static_cast<uint16_t>(Address), 0x04, upper);
}

} // namespace

void LoadHexText(TPrgData& Data, const std::string& Text, const std::string& FileName,
                 int32_t MaxSize, int32_t Align, bool SplitFF) {
    Data.clear();
    TImage image(MaxSize, Align, SplitFF);
    ReadRecords(image, Text, FileName);
    if (image.Overflows()) {
        RaiseTooBig(FileName);
    }
    Data = CutSegments(image, MaxSize, SplitFF, FileName);
}

void LoadHexFile(TPrgData& Data, const std::string& FileName, int32_t MaxSize, int32_t Align,
                 bool SplitFF) {
    Data.clear();
    const std::string text = ReadWholeFile(FileName);
    LoadHexText(Data, text, FileName, MaxSize, Align, SplitFF);
}

std::string HexFileText(const TPrgData& Data) {
    std::string out;
    uint32_t window = 0; // address bits 16-31 of the last extended linear address record
    for (const TPrgSegment& segment : Data) {
        const auto address = static_cast<uint32_t>(segment.Address);
        if (segment.Data.empty()) {
            continue;
        }
        if (address > 0xFFFF) {
            AppendLinearAddress(out, address);
            window = address >> 16;
        }
        for (size_t offset = 0; offset < segment.Data.size(); offset += 16) {
            const uint32_t at = address + static_cast<uint32_t>(offset);
            if (at >> 16 != window) {
                AppendLinearAddress(out, at);
                window = at >> 16;
            }
            const size_t count = std::min<size_t>(16, segment.Data.size() - offset);
            AppendRecord(out, static_cast<uint8_t>(count), static_cast<uint16_t>(at), 0x00,
                         segment.Data.data() + offset);
        }
    }
    if (!out.empty()) {
        out += ":00000001FF\r\n";
    }
    return out;
}

void SaveHexFile(const TPrgData& Data, const std::string& FileName) {
    if (Data.empty()) {
        return;
    }
    const std::string text = HexFileText(Data);
    if (text.empty()) {
        ::unlink(FileName.c_str()); // nothing to keep: the old content goes
        return;
    }
    WriteFileAtomic(FileName, text);
}

} // namespace varnos
