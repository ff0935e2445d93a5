#include "engine/HexFile.h"

#include "engine/AtomicFile.h"
#include "engine/HexDigit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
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

// Where the records come from: a file read in chunks, or text in memory. A further pass over
// the records starts again from the first byte.
class TRecordSource {
public:
    virtual ~TRecordSource() = default;
    // Up to Size bytes into Buffer; 0 at the end.
    virtual size_t Read(char* Buffer, size_t Size) = 0;
    virtual void Rewind() = 0;
};

class TTextSource : public TRecordSource {
public:
    explicit TTextSource(std::string_view Text) : FText(Text) {}

    size_t Read(char* Buffer, size_t Size) override {
        const size_t n = std::min(Size, FText.size() - FPos);
        std::memcpy(Buffer, FText.data() + FPos, n);
        FPos += n;
        return n;
    }
    void Rewind() override { FPos = 0; }

private:
    std::string_view FText;
    size_t FPos = 0;
};

[[noreturn]] void RaiseCanNotRead(const std::string& FileName, int Error) {
    throw Exception("Error: can not read file \"" + FileName + "\": " + std::strerror(Error));
}

// A regular file, read in chunks so that memory does not grow with the file.
class TFileSource : public TRecordSource {
public:
    // "No such file" gets the caller's message; anything but a regular file is refused.
    explicit TFileSource(const std::string& FileName) : FFileName(FileName) {
        FFd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (FFd < 0) {
            if (errno == ENOENT || errno == ENOTDIR || FileName.empty()) {
                throw Exception("Error: can not open file \"" + FileName + "\"");
            }
            RaiseCanNotRead(FileName, errno);
        }
        struct stat info {};
        int error = 0;
        if (::fstat(FFd, &info) != 0) {
            error = errno;
        } else if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
        } else if (!S_ISREG(info.st_mode)) {
            error = EINVAL; // a device or a pipe is no HEX file
        }
        if (error != 0) {
            ::close(FFd);
            RaiseCanNotRead(FileName, error);
        }
    }
    ~TFileSource() override { ::close(FFd); }
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    size_t Read(char* Buffer, size_t Size) override {
        for (;;) {
            const ssize_t n = ::read(FFd, Buffer, Size);
            if (n >= 0) {
                return static_cast<size_t>(n);
            }
            if (errno != EINTR) {
                RaiseCanNotRead(FFileName, errno);
            }
        }
    }
    void Rewind() override {
        if (::lseek(FFd, 0, SEEK_SET) != 0) {
            RaiseCanNotRead(FFileName, errno);
        }
    }

private:
    const std::string& FFileName;
    int FFd = -1;
};

// Walks the records of a source; every byte read is added to the record's checksum.
class TRecordReader {
public:
    TRecordReader(TRecordSource& Source, const std::string& FileName)
        : FSource(Source), FFileName(FileName), FBuffer(kChunk) {}

    // Moves past the next ":"; false when the text ends first.
    bool NextRecord() {
        for (;;) {
            const void* mark = std::memchr(FBuffer.data() + FPos, ':', FLength - FPos);
            if (mark != nullptr) {
                FPos = static_cast<size_t>(static_cast<const char*>(mark) - FBuffer.data()) + 1;
                FSum = 0;
                return true;
            }
            if (!Fill()) {
                return false;
            }
        }
    }

    uint8_t Byte() {
        const int high = HexDigit(Next());
        const int low = HexDigit(Next());
        if (high < 0 || low < 0) {
            RaiseInvalid(FFileName);
        }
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
    static constexpr size_t kChunk = 64 * 1024;

    bool Fill() {
        FLength = FSource.Read(FBuffer.data(), FBuffer.size());
        FPos = 0;
        return FLength > 0;
    }

    // The next character of a record; the text must not end inside one.
    char Next() {
        if (FPos == FLength && !Fill()) {
            RaiseInvalid(FFileName);
        }
        return FBuffer[FPos++];
    }

    TRecordSource& FSource;
    const std::string& FFileName;
    std::vector<char> FBuffer;
    size_t FPos = 0;
    size_t FLength = 0;
    uint8_t FSum = 0;
};

// Addresses beyond the target memory. There only one thing matters: whether any of them ends
// up holding data (a byte other than $FF), which makes the file too big. Since a later record
// may erase what an earlier one wrote, that is known only at the end of the file. One bit per
// address tells "holds data", kept for whole windows of addresses and only for a bounded number
// of windows at a time; the windows that did not fit are followed in further passes over the
// records. An ordinary file for a wrong device needs the one pass.
class TBeyondImage {
public:
    static constexpr unsigned kWindowBits = 16;
    // Memory for one followed window.
    static constexpr size_t kWindowBytes = (size_t{1} << kWindowBits) / 8;

    explicit TBeyondImage(size_t MaxWindows) : FMaxWindows(std::max<size_t>(MaxWindows, 1)) {}

    void Store(uint64_t Address, uint8_t Byte) {
        if (FSlot.empty()) {
            // Only files that reach beyond pay for the window table.
            FTouched.assign(kWindows, false);
            FChecked.assign(kWindows, false);
            FSlot.assign(kWindows, kNone);
        }
        const auto window = static_cast<size_t>(Address >> kWindowBits);
        int32_t slot = FSlot[window];
        if (slot == kNone) {
            if (Byte == kErased) {
                return; // nothing to follow: the window holds no data yet
            }
            if (!FFirstPass) {
                return; // followed in another pass
            }
            FTouched[window] = true;
            if (FFollowed.size() == FMaxWindows) {
                return; // followed in a later pass
            }
            slot = Follow(window);
        }
        uint64_t& word = FFollowed[static_cast<size_t>(slot)].Bits[(Address & kWindowMask) / 64];
        const uint64_t bit = uint64_t{1} << (Address % 64);
        word = Byte == kErased ? word & ~bit : word | bit;
    }

    // True when a followed window holds data at the end of the pass.
    bool HoldsData() const {
        for (const TWindow& w : FFollowed) {
            if (std::any_of(w.Bits.begin(), w.Bits.end(), [](uint64_t b) { return b != 0; })) {
                return true;
            }
        }
        return false;
    }

    // Chooses the windows of the next pass: those that received data but were not followed yet.
    // False when there are none.
    bool StartNextPass() {
        for (const TWindow& w : FFollowed) {
            FSlot[w.Window] = kNone;
        }
        FFollowed.clear();
        FFirstPass = false;
        for (size_t window = 0; window < FSlot.size() && FFollowed.size() < FMaxWindows; ++window) {
            if (FTouched[window] && !FChecked[window]) {
                Follow(window);
            }
        }
        return !FFollowed.empty();
    }

private:
    static constexpr uint64_t kWindowMask = (uint64_t{1} << kWindowBits) - 1;
    // A record reaches at most 64 KiB + 255 beyond the highest base address, 2 GiB - 64 KiB.
    static constexpr size_t kWindows = size_t{1} << (32 - kWindowBits);
    static constexpr int32_t kNone = -1;

    struct TWindow {
        size_t Window;
        std::vector<uint64_t> Bits;
    };

    int32_t Follow(size_t Window) {
        FChecked[Window] = true;
        FFollowed.push_back({Window, std::vector<uint64_t>(kWindowMask / 64 + 1, 0)});
        FSlot[Window] = static_cast<int32_t>(FFollowed.size() - 1);
        return FSlot[Window];
    }

    size_t FMaxWindows;
    bool FFirstPass = true;
    std::vector<bool> FTouched; // received data in the first pass
    std::vector<bool> FChecked; // followed in this or an earlier pass
    std::vector<int32_t> FSlot; // index into FFollowed, or kNone
    std::vector<TWindow> FFollowed;
};

// The image by absolute address, $FF where no record wrote. Only the part the target memory can
// hold is kept as a block: a file may name any address up to 2 GiB, and the bytes beyond that
// part only decide whether the file is too big.
class TImage {
public:
    TImage(int32_t MaxSize, int32_t Align, bool SplitFF)
        : FAlign(Align > 1 ? static_cast<uint64_t>(Align) : 1), FSplitFF(SplitFF),
          FCapacity(RoundUp(static_cast<uint64_t>(std::max<int32_t>(MaxSize, 0)))),
          FBeyond(std::max<uint64_t>(FCapacity, kMinBeyondBudget) / TBeyondImage::kWindowBytes) {}

    void Store(uint64_t Address, const uint8_t* Bytes, size_t Count) {
        const uint64_t end = Address + Count;
        if (!FBlockDone && FLength < end) {
            FLength = RoundUp(end);
            FBlock.resize(static_cast<size_t>(std::min(FLength, FCapacity)), kErased);
        }
        const size_t inBlock =
            Address >= FCapacity
                ? 0
                : static_cast<size_t>(std::min<uint64_t>(Count, FCapacity - Address));
        // A record wholly beyond the block has no place in it to point at.
        if (!FBlockDone && inBlock > 0) {
            std::copy(Bytes, Bytes + inBlock, FBlock.begin() + static_cast<ptrdiff_t>(Address));
        }
        // Without SplitFF any growth beyond is too big: the bytes there do not matter.
        if (FSplitFF) {
            for (size_t k = inBlock; k < Count; ++k) {
                FBeyond.Store(Address + k, Bytes[k]);
            }
        }
    }

    // True when data lie beyond the target memory at the end of this pass over the records.
    // Without SplitFF the whole image is one segment, so any growth beyond counts; with it, only
    // bytes other than $FF make a segment.
    bool Overflows() const { return FLength > FCapacity && (!FSplitFF || FBeyond.HoldsData()); }

    // True when another pass over the records must decide whether data lie beyond.
    bool NeedsAnotherPass() {
        if (FLength <= FCapacity || !FSplitFF || !FBeyond.StartNextPass()) {
            return false;
        }
        FBlockDone = true;
        return true;
    }

    const std::vector<uint8_t>& Block() const { return FBlock; }
    uint64_t Align() const { return FAlign; }

private:
    // Memory for addresses beyond at the least, for small devices.
    static constexpr uint64_t kMinBeyondBudget = 4 * 1024 * 1024;

    uint64_t RoundUp(uint64_t Value) const { return (Value + FAlign - 1) / FAlign * FAlign; }

    uint64_t FAlign;
    bool FSplitFF;
    uint64_t FCapacity;
    uint64_t FLength = 0;
    bool FBlockDone = false;
    std::vector<uint8_t> FBlock;
    TBeyondImage FBeyond;
};

void ReadRecords(TImage& Image, TRecordSource& Source, const std::string& FileName) {
    TRecordReader reader(Source, FileName);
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

void LoadHexRecords(TPrgData& Data, TRecordSource& Source, const std::string& FileName,
                    int32_t MaxSize, int32_t Align, bool SplitFF) {
    Data.clear();
    TImage image(MaxSize, Align, SplitFF);
    ReadRecords(image, Source, FileName);
    while (!image.Overflows() && image.NeedsAnotherPass()) {
        Source.Rewind();
        ReadRecords(image, Source, FileName);
    }
    if (image.Overflows()) {
        RaiseTooBig(FileName);
    }
    Data = CutSegments(image, MaxSize, SplitFF, FileName);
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
    TTextSource source(Text);
    LoadHexRecords(Data, source, FileName, MaxSize, Align, SplitFF);
}

void LoadHexFile(TPrgData& Data, const std::string& FileName, int32_t MaxSize, int32_t Align,
                 bool SplitFF) {
    Data.clear();
    TFileSource source(FileName);
    LoadHexRecords(Data, source, FileName, MaxSize, Align, SplitFF);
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
