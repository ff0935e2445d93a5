/*
 * Tests the Intel HEX reader and writer. LoadHexFile fills a TPrgData, a list of address and byte
 * segments. The file becomes either one image from address 0 or pieces split at erased 0xFF bytes,
 * optionally in pages, and data beyond the device size is refused. HexFileText turns segments into
 * records, and SaveHexFile writes them so the target is replaced whole. Table cases are written to
 * case.hex in a fresh folder per test, and toolchain fixtures are compared with objcopy when it is
 * installed.
 */
#include "engine/HexFile.h"
#include "tests/FileSizeLimit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace varnos {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One Intel HEX record with its checksum, for building test input.
std::string Record(uint8_t Type, uint16_t Offset, const Bytes& Data) {
    char text[8];
    std::string out = ":";
    uint8_t sum = 0;
    const auto put = [&](uint8_t b) {
        std::snprintf(text, sizeof text, "%02X", b);
        out += text;
        sum = static_cast<uint8_t>(sum + b);
    };
    put(static_cast<uint8_t>(Data.size()));
    put(static_cast<uint8_t>(Offset >> 8));
    put(static_cast<uint8_t>(Offset));
    put(Type);
    for (const uint8_t b : Data) {
        put(b);
    }
    // Two's complement of the byte sum. For the end record the sum is 1, giving 0x100 - 1 = FF as
    // in kEnd; a sum of 0 gives 0x100, which the cast turns into 00.
    put(static_cast<uint8_t>(0x100 - sum));
    return out + "\r\n";
}

const std::string kEnd = ":00000001FF\r\n";

Bytes Sequence(uint8_t First, size_t Count) {
    Bytes b(Count);
    std::iota(b.begin(), b.end(), First);
    return b;
}

// Count erased bytes with some bytes put in at an offset.
Bytes Erased(size_t Count, size_t At = 0, const Bytes& Data = {}) {
    Bytes b(Count, 0xFF);
    std::copy(Data.begin(), Data.end(), b.begin() + static_cast<ptrdiff_t>(At));
    return b;
}

std::string ReadText(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const fs::path& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

class HexFileTest : public ::testing::Test {
protected:
    // Each test gets its own folder, so the file counts below see only what that test made.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "hexfile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
    }
    void TearDown() override { fs::remove_all(Dir); }

    fs::path Dir;
};

// ---------------------------------------------------------------------------------------------
// Reading

struct LoadCase {
    const char* Name;
    std::string Text;
    // MaxSize is the device size in bytes and Align the page size, with 0 for none. SplitFF
    // chooses pieces split at erased bytes over one image from address 0.
    int32_t MaxSize;
    int32_t Align;
    bool SplitFF;
    TPrgData Expected;   // when Error is empty
    std::string Error{}; // the message, for the file "case.hex"
};

const std::string kInvalid = "Error: Invalid HEX file \"case.hex\"";
const std::string kTooBig = "Error: HEX file \"case.hex\" is to big for device";

// One data byte in each of Windows 64 KiB windows above the first, then erased again except in
// window Kept (none when negative). Only so many windows are followed at once, so this takes
// more than one pass over the records.
std::string ManyWindowsErasedAgain(int Windows, int Kept) {
    std::string text;
    const auto put = [&](int Window, uint8_t Byte) {
        // Window w uses upper address w + 1, so its byte lands at ((w + 1) << 16) + 0x10, above
        // the first 64 KiB.
        const auto upper = static_cast<uint16_t>(Window + 1);
        text += Record(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
        text += Record(0, 0x10, {Byte});
    };
    for (int w = 0; w < Windows; ++w) {
        put(w, 5);
    }
    for (int w = 0; w < Windows; ++w) {
        if (w != Kept) {
            put(w, 0xFF);
        }
    }
    return text + kEnd;
}

// Worked addresses: segment base 1234 shifts to 0x12340, so offset 0x10 lands at 0x12350, and
// linear 0001 gives 0x10010. Linear 8000 would give 0x80000010, which is 0x10 once bit 31 is
// dropped. For whole images, 0x1FFE plus 2 bytes ends at 8192 and fits, while 0x1FFF plus 2 ends
// at 8193 and is refused. With 7680 bytes and 64-byte pages, 0x1DFF lies at offset 63 of the page
// from 0x1DC0, while 0x1E00 begins a page beyond the device.
std::vector<LoadCase> LoadCases() {
    // With 64-byte pages the ten bytes open the page at 0x100, a multiple of 64. As a whole image
    // they follow 0x100 erased bytes, 266 bytes in all.
    const Bytes ten = Sequence(0x10, 10);
    const std::string tenAt100 = Record(0, 0x100, ten) + kEnd;
    // Upper address 0x7FFF puts the byte at 0x7FFFFFF0, far beyond every device size used here.
    const std::string far = Record(4, 0, {0x7F, 0xFF}) + Record(0, 0xFFF0, {0x01}) + kEnd;
    // Without pages, 1, FF, FF, 2, 3, FF splits into 0:{1} and 3:{2, 3}, and the trailing FF is
    // dropped. With 4-byte pages, each page that holds a non-erased byte is kept whole. The
    // all-erased page from 8 to 11 vanishes, and the last page is padded with FF. In the checksum
    // cases, 01 00 00 00 07 sums to 08, so F8 was due; 02 00 00 05 00 00 sums to 07, so F9 was
    // due.
    return {
        {"page of its own", tenAt100, 8192, 64, true, {{0x100, Erased(64, 0, ten)}}},
        {"whole image from zero", tenAt100, 8192, 0, false, {{0, Erased(266, 256, ten)}}},
        {"later record wins",
         Record(0, 0x10, {1, 2, 3, 4}) + Record(0, 0x12, {9, 9}) + kEnd,
         8192,
         0,
         true,
         {{0x10, {1, 2, 9, 9}}}},
        {"lower-case digits",
         ":04001000aabbccddde\r\n" + kEnd,
         8192,
         0,
         true,
         {{0x10, {0xAA, 0xBB, 0xCC, 0xDD}}}},
        {"extended segment address",
         Record(2, 0, {0x12, 0x34}) + Record(0, 0x10, {1, 2}) + kEnd,
         0x20000,
         0,
         true,
         {{0x12350, {1, 2}}}},
        {"extended linear address",
         Record(4, 0, {0, 1}) + Record(0, 0x10, {1, 2}) + kEnd,
         0x20000,
         0,
         true,
         {{0x10010, {1, 2}}}},
        {"address bit 31 is dropped",
         Record(4, 0, {0x80, 0}) + Record(0, 0x10, {1}) + kEnd,
         8192,
         0,
         true,
         {{0x10, {1}}}},
        {"other record types are passed over",
         Record(3, 0, {0, 0, 0x12, 0x34}) + Record(5, 0, {0, 0, 1, 0}) + Record(0, 0, {7}) + kEnd,
         8192,
         0,
         true,
         {{0, {7}}}},
        {"runs of erased bytes split without alignment",
         Record(0, 0, {1, 0xFF, 0xFF, 2, 3, 0xFF}) + kEnd,
         8192,
         0,
         true,
         {{0, {1}}, {3, {2, 3}}}},
        {"pages end only at an erased first byte",
         Record(0, 0, {1, 0xFF, 0xFF, 4, 0xFF, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 6}) + kEnd,
         8192,
         4,
         true,
         {{0, {1, 0xFF, 0xFF, 4}}, {4, {0xFF, 5, 0xFF, 0xFF}}, {12, {6, 0xFF, 0xFF, 0xFF}}}},
        {"end record with a length; nothing after it is read",
         Record(0, 0, {7}) + ":02000001FD\r\n:nonsense",
         8192,
         0,
         true,
         {{0, {7}}}},
        {"text between records",
         "; made by hand\n" + Record(0, 0, {7}) + "\n\n  \n" + kEnd,
         8192,
         0,
         true,
         {{0, {7}}}},
        {"empty data record still grows the image",
         Record(0, 0x200, {}) + kEnd,
         8192,
         0,
         false,
         {{0, Erased(0x200)}}},
        {"empty data record alone gives no segment when split",
         Record(0, 0x200, {}) + kEnd,
         8192,
         0,
         true,
         {}},
        {"last page of the application",
         Record(0, 0x1DFF, {1}) + kEnd,
         7680,
         64,
         true,
         {{0x1DC0, Erased(64, 63, {1})}}},
        {"erased bytes far beyond the device make no segment",
         Record(0, 0, {1}) + Record(4, 0, {0x7F, 0xFF}) + Record(0, 0xFFF0, {0xFF, 0xFF}) + kEnd,
         8192,
         64,
         true,
         {{0, Erased(64, 0, {1})}}},
        {"data far beyond erased again",
         Record(4, 0, {0x7F, 0xFF}) + Record(0, 0xFFF0, {5}) + Record(0, 0xFFF0, {0xFF}) + kEnd,
         8192,
         64,
         true,
         {}},
        {"many windows beyond, all erased again",
         Record(0, 0, {1}) + ManyWindowsErasedAgain(1500, -1),
         8192,
         64,
         true,
         {{0, Erased(64, 0, {1})}}},
        {"many windows beyond, data kept in the first",
         ManyWindowsErasedAgain(1500, 0),
         8192,
         64,
         true,
         {},
         kTooBig},
        {"many windows beyond, data kept in the last",
         ManyWindowsErasedAgain(1500, 1499),
         8192,
         64,
         true,
         {},
         kTooBig},
        {"record across the reader's chunks",
         std::string(65530, ' ') + Record(0, 0, Sequence(1, 16)) + kEnd,
         8192,
         0,
         true,
         {{0, Sequence(1, 16)}}},
        {"whole image up to the last byte of the device",
         Record(0, 0x1FFE, {1, 2}) + kEnd,
         8192,
         0,
         false,
         {{0, Erased(8192, 0x1FFE, {1, 2})}}},
        {"whole image one byte beyond the device",
         Record(0, 0x1FFF, {1, 2}) + kEnd,
         8192,
         0,
         false,
         {},
         kTooBig},
        {"first page beyond the application",
         Record(0, 0x1E00, {1}) + kEnd,
         7680,
         64,
         true,
         {},
         kTooBig},
        {"far address", far, 8192, 64, true, {}, kTooBig},
        {"far address into a whole image", far, 8192, 0, false, {}, kTooBig},
        {"erased far bytes into a whole image",
         Record(4, 0, {0x7F, 0xFF}) + Record(0, 0, {}) + kEnd,
         8192,
         0,
         false,
         {},
         kTooBig},
        {"far data overwriting erased bytes",
         Record(4, 0, {0x7F, 0xFF}) + Record(0, 0xFFF0, {0xFF}) + Record(0, 0xFFF0, {5}) + kEnd,
         8192,
         64,
         true,
         {},
         kTooBig},
        {"checksum wrong", ":0100000007F7\r\n" + kEnd, 8192, 0, true, {}, kInvalid},
        {"other record type with wrong checksum",
         ":0200000500000A\r\n" + kEnd,
         8192,
         0,
         true,
         {},
         kInvalid},
        {"no end record", Record(0, 0, {7}), 8192, 0, true, {}, kInvalid},
        {"empty file", "", 8192, 0, true, {}, kInvalid},
        {"file ends inside a record",
         Record(0, 0, {7}) + ":0400100001",
         8192,
         0,
         true,
         {},
         kInvalid},
        {"end record without checksum", Record(0, 0, {7}) + ":000000", 8192, 0, true, {}, kInvalid},
        {"character that is no digit",
         ":04001000010G0304E2\r\n" + kEnd,
         8192,
         0,
         true,
         {},
         kInvalid},
        {"line break inside a record",
         ":0400100001\r\n020304E2\r\n" + kEnd,
         8192,
         0,
         true,
         {},
         kInvalid},
    };
}

TEST_F(HexFileTest, LoadCases) {
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.Name);
        const fs::path path = Dir / "case.hex";
        WriteText(path, c.Text);
        // A load must replace this unrelated segment, and a failed load must leave the list empty.
        TPrgData data{{0x4000, {1, 2, 3}}}; // whatever the caller had goes
        try {
            LoadHexFile(data, path.string(), c.MaxSize, c.Align, c.SplitFF);
            EXPECT_TRUE(c.Error.empty()) << "loaded";
            EXPECT_EQ(data, c.Expected);
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.Error);
            EXPECT_TRUE(data.empty());
        }
    }
}

// A missing file fails at opening, and a folder fails only at reading, with the system's message
// appended.
TEST_F(HexFileTest, FileThatCanNotBeRead) {
    TPrgData data;
    const std::string missing = (Dir / "missing.hex").string();
    try {
        LoadHexFile(data, missing, 8192, 64, true);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), "Error: can not open file \"" + missing + "\"");
    }
    try {
        LoadHexFile(data, Dir.string(), 8192, 64, true);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), "Error: can not read file \"" + Dir.string() + "\": Is a directory");
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(HexTextTest, RecordsAsWritten) {
    struct Case {
        const char* Name;
        TPrgData Data;
        std::string Text;
    };
    // A record holds at most 16 data bytes, so 20 bytes become 16 and 4. A linear address record
    // appears only when the upper 16 bits change, including back to 0000. Its address field
    // carries the low 16 bits of the next data record: for 0x10020 that is 0020, with checksum
    // 0x100 - 0x27 = D9. Empty segments write nothing, and nothing to write gives an empty text
    // with no end record.
    const Case cases[] = {
        {"two data records",
         {{0x10, Sequence(0, 20)}},
         ":10001000000102030405060708090A0B0C0D0E0F68\r\n"
         ":040020001011121396\r\n" +
             kEnd},
        {"segment above 64 KiB",
         {{0x10000, {0xDE, 0xAD, 0xBE, 0xEF}}},
         ":020000040001F9\r\n"
         ":04000000DEADBEEFC4\r\n" +
             kEnd},
        {"segment across 64 KiB",
         {{0xFFF0, Sequence(0, 32)}},
         ":10FFF000000102030405060708090A0B0C0D0E0F89\r\n"
         ":020000040001F9\r\n"
         ":10000000101112131415161718191A1B1C1D1E1F78\r\n" +
             kEnd},
        {"back below 64 KiB",
         {{0x10000, {1}}, {0x0100, {2}}},
         ":020000040001F9\r\n"
         ":0100000001FE\r\n"
         ":020100040000F9\r\n"
         ":0101000002FC\r\n" +
             kEnd},
        {"address field of the linear address record",
         {{0x10020, {0x55}}},
         ":020020040001D9\r\n"
         ":01002000558A\r\n" +
             kEnd},
        {"empty segments are passed over",
         {{0, {}}, {5, {1}}, {9, {}}},
         ":0100050001F9\r\n" + kEnd},
        {"nothing to write", {{0, {}}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexFileText(c.Data), c.Text) << c.Name;
    }
}

TEST_F(HexFileTest, SaveAndLoadAgain) {
    // No byte here is 0xFF, so reading back split without pages must give exactly these segments,
    // including those crossing 0x10000 and 0x30000.
    const TPrgData data{{0x0000, Sequence(1, 40)},
                        {0x0100, {0x55}},
                        {0xFFF8, Sequence(0x80, 24)},
                        {0x2FFF0, Sequence(0x30, 33)}};
    const fs::path path = Dir / "eeprom.hex";
    WriteText(path, "old content");
    SaveHexFile(data, path.string());
    TPrgData back;
    LoadHexFile(back, path.string(), 0x40000, 0, true);
    EXPECT_EQ(back, data);
    // The saved file must be the only entry, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1)
        << "temporary file left";
}

TEST_F(HexFileTest, SaveOfNothing) {
    const fs::path path = Dir / "eeprom.hex";
    WriteText(path, "old content");
    // An empty list leaves the existing file alone.
    SaveHexFile({}, path.string());
    EXPECT_EQ(ReadText(path), "old content");

    // Only empty segments give no text, and then the target is deleted.
    SaveHexFile({{0x10, {}}, {0x20, {}}}, path.string());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(Dir));
}

TEST_F(HexFileTest, FailedSaveLeavesTargetAsItWas) {
    // A disk that fills up while the records are written.
    const fs::path path = Dir / "eeprom.hex";
    WriteText(path, "old content");
    try {
        // 64 bytes need four records of 45 characters plus the 13-character end record, 193
        // characters in all, over 100. The limit's scope ends with the try block.
        const TFileSizeLimit limit(100);
        SaveHexFile({{0, Sequence(0, 64)}}, path.string());
        FAIL() << "saved";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(),
                  "Error: can not write file \"" + path.string() + "\": " + std::strerror(EFBIG));
    }
    EXPECT_EQ(ReadText(path), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1)
        << "temporary file left";

    // A target that is a folder: the new content can not take its place.
    const fs::path folder = Dir / "folder.hex";
    fs::create_directory(folder);
    EXPECT_THROW(SaveHexFile({{0, {1, 2, 3}}}, folder.string()), Exception);
    EXPECT_TRUE(fs::is_directory(folder));
    // Only the folder and eeprom.hex remain; no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
}

// In a folder that others may write to, a link planted where a predictable temporary file
// would go must not let the save overwrite, or change the mode of, the file it points to.
TEST_F(HexFileTest, SaveDoesNotFollowAPlantedLink) {
    const fs::path victim = Dir / "private";
    WriteText(victim, "secret");
    // The target is given mode 0777, so any mode copied through the link would show on victim.
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path path = Dir / "eeprom.hex";
    WriteText(path, "old content");
    fs::permissions(path, fs::perms::all);
    fs::create_symlink(victim, Dir / "eeprom.$$$");

    SaveHexFile({{0x10, Sequence(0, 20)}}, path.string());
    EXPECT_EQ(ReadText(path), HexFileText({{0x10, Sequence(0, 20)}}));
    EXPECT_EQ(ReadText(victim), "secret");
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(Dir / "eeprom.$$$"));
}

TEST_F(HexFileTest, SaveUnderTheTemporaryExtension) {
    // A target that already carries the temporary extension must still be replaced, leaving a
    // single file.
    const fs::path path = Dir / "eeprom.$$$";
    WriteText(path, "old content");
    SaveHexFile({{0x10, Sequence(0, 20)}}, path.string());
    EXPECT_EQ(ReadText(path), HexFileText({{0x10, Sequence(0, 20)}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(HexFileTest, SaveKeepsTheModeOfTheTarget) {
    const fs::path path = Dir / "eeprom.hex";
    WriteText(path, "old content");
    // Mode 0600 must survive the replacement.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    SaveHexFile({{0, {1}}}, path.string());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// ---------------------------------------------------------------------------------------------
// Files made by the AVR toolchain, checked against an independent reader

const fs::path kFixtures = fs::path(VARNOS_TEST_DATA_DIR) / "hex";

TEST(HexToolchainFileTest, FirmwareLoadsAsPages) {
    TPrgData flash;
    // With 7168 bytes and 64-byte pages, the firmware loads as one segment from 0 whose length is
    // a whole number of pages.
    LoadHexFile(flash, (kFixtures / "blink-m8.hex").string(), 7168, 64, true);
    ASSERT_EQ(flash.size(), 1u);
    EXPECT_EQ(flash[0].Address, 0);
    EXPECT_EQ(flash[0].Data.size() % 64, 0u);
    // Byte 1 is the high byte of the first little-endian word, and an upper nibble of C marks an
    // rjmp.
    EXPECT_EQ(flash[0].Data[1] & 0xF0, 0xC0) << "reset vector: rjmp";
    const Bytes pattern{0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF, 0x7F, 0x3F};
    EXPECT_NE(
        std::search(flash[0].Data.begin(), flash[0].Data.end(), pattern.begin(), pattern.end()),
        flash[0].Data.end())
        << "table in program memory";

    TPrgData eeprom;
    // As a whole image the EEPROM holds "blink", a zero byte, then 42.
    LoadHexFile(eeprom, (kFixtures / "blink-m8-eeprom.hex").string(), 512, 0, false);
    const std::string name = "blink";
    Bytes expected(name.begin(), name.end());
    expected.push_back(0);
    expected.push_back(42);
    EXPECT_EQ(eeprom, (TPrgData{{0, expected}}));

    TPrgData big;
    LoadHexFile(big, (kFixtures / "blink-m2560.hex").string(), 0x3E000, 256, true);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[1].Address, 0x1F000) << "placed by an extended segment address record";

    // The same file with a device size of only 0x10000 must be refused.
    EXPECT_THROW(LoadHexFile(big, (kFixtures / "blink-m2560.hex").string(), 0x10000, 256, true),
                 Exception)
        << "too big for a 64 KiB part";
}

// The image from address 0 as objcopy reads it; nothing when objcopy is missing.
std::optional<Bytes> ObjcopyImage(const fs::path& Hex, const fs::path& Dir) {
    // When objcopy cannot even report its version, the caller skips the test rather than failing
    // it.
    if (std::system("objcopy --version >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    const fs::path out = Dir / "objcopy.bin";
    const std::string command =
        "objcopy -I ihex -O binary --gap-fill 0xff '" + Hex.string() + "' '" + out.string() + "'";
    // A refusal counts as a failure, and the empty bytes returned then cannot match.
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "objcopy refused " << Hex;
        return Bytes{};
    }
    const std::string text = ReadText(out);
    return Bytes(text.begin(), text.end());
}

TEST_F(HexFileTest, SameBytesAsObjcopy) {
    // Every file holds data at address 0, where objcopy's binary output starts.
    const fs::path written = Dir / "written.hex";
    // This file also holds data from 0 and crosses 0x10000 and 0x30000, so the writer's linear
    // address records are compared too.
    SaveHexFile({{0, {0x0C, 0x94}}, {0xFFF8, Sequence(0x20, 24)}, {0x2FFF0, Sequence(0x40, 40)}},
                written.string());
    for (const fs::path& file : {kFixtures / "blink-m8.hex", kFixtures / "blink-m8-eeprom.hex",
                                 kFixtures / "blink-m2560.hex", written}) {
        SCOPED_TRACE(file.filename().string());
        const std::optional<Bytes> reference = ObjcopyImage(file, Dir);
        if (!reference) {
            // GTEST_SKIP returns from the test, so a missing objcopy ends the loop at the first
            // file.
            GTEST_SKIP() << "objcopy is not installed";
        }
        TPrgData data;
        // Loaded as a whole image without splitting, the one segment must equal objcopy's binary
        // byte for byte.
        LoadHexFile(data, file.string(), 0x40000, 0, false);
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0].Data, *reference);
    }
}

} // namespace
} // namespace varnos
