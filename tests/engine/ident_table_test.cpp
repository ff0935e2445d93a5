// Device table parsing and device identification from the bootloader's five bytes.
#include "TempFolder.h"
#include "engine/DeviceTable.h"
#include "engine/VarnosIntf.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace varnos {
namespace {

// The fields are ID=signature, name, FLASH, EEPROM, RAM size, RAM start, page size and boot page
// counts BZ1..BZ4. The line is 72 characters, the same width as the header.
const char* const PartLine =
    "9307=1E9307, PARTNAME     ,   8192,  512, 1024,  96,  64,  4,  8, 16, 32";
// All four BZ fields are 0, so this part has no boot section. Any boot page count is accepted as
// long as some application FLASH remains.
const char* const TinyLine =
    "9108=1E9108, TINYPART     ,   2048,  128,  256,  96,  32,  0,  0,  0,  0";

// The header comes first. One ID is written in lower case, and three lines share ID 9602 at the
// end of the table, to test alias joining.
TDeviceTable SampleTable() {
    return TDeviceTable(
        {DeviceTableHeader,
         "9006=1E9006, OTHER        ,   1024,   64,   64,  96,  32,  0,  0,  0,  0", TinyLine,
         PartLine, "950f=1e950f, HANDEDIT     ,  32768, 1024, 2048, 256, 128,  4,  8, 16, 32",
         "9602=1E9602, FIRST        ,  65536, 2048, 4096, 256, 256,  4,  8, 16, 32",
         "9602=1E9602, SECOND       ,  65536, 2048, 4096, 256, 256,  4,  8, 16, 32",
         "9602=1E9602, THIRD        ,  65536, 2048, 4096, 256, 256,  4,  8, 16, 32"});
}

TEST(DeviceTable, HeaderAndExampleLineAreBothSeventyTwoCharacters) {
    EXPECT_EQ(std::string(DeviceTableHeader).size(), 72u);
    EXPECT_EQ(std::string(PartLine).size(), 72u);
}

// The hash is (8 * byte2 + 16 * byte1 + byte0) mod 256 of the signature. For 0x1E9307: 240 + 2352
// + 7 = 2599, and 2599 mod 256 = 39 = 0x27.
TEST(DeviceTable, SignatureHash) {
    EXPECT_EQ(SignatureHash(0x1E9307), 0x27);
    EXPECT_EQ(SignatureHash(0x000000), 0x00);
    EXPECT_EQ(SignatureHash(0x1E9108), (8 * 0x1E + 16 * 0x91 + 0x08) % 256);
}

// Each call removes one field from the front of Line. The first cut is at '=', later ones at ','.
// Spaces and tabs are trimmed. Once Line is empty, further calls return "".
TEST(DeviceTable, NextFieldCutsAtEqualsThenCommasAndTrims) {
    std::string Line = " 9307 =1E9307, PART NAME ,\t  42 ,rest";
    EXPECT_EQ(NextField(Line), "9307");
    EXPECT_EQ(NextField(Line), "1E9307");
    EXPECT_EQ(NextField(Line), "PART NAME");
    EXPECT_EQ(NextField(Line), "42");
    EXPECT_EQ(NextField(Line), "rest");
    EXPECT_EQ(Line, "");
    EXPECT_EQ(NextField(Line), "");
}

// Decimal numbers may have a sign. Hex takes a "$", "x", "X", "0x" or "0X" prefix. Leading blanks
// are skipped, but any trailing character, an empty digit string, or a value outside int32_t
// fails.
TEST(DeviceTable, ParseTableInteger) {
    struct Case {
        const char* Text;
        bool Ok;
        int32_t Value;
    };
    const Case Cases[] = {
        {"42", true, 42},
        {"   42", true, 42},
        {"-7", true, -7},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"x1f", true, 31},
        {"X10", true, 16},
        {"0x10", true, 16},
        {"0X10", true, 16},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"4.5", false, 0},
        {"$FFFFFFFFF", false, 0},
    };
    // Value is compared only on success, because a failed parse makes no promise about it.
    for (const Case& C : Cases) {
        int32_t Value = 0;
        EXPECT_EQ(ParseTableInteger(C.Text, Value), C.Ok) << C.Text;
        if (C.Ok) {
            EXPECT_EQ(Value, C.Value) << C.Text;
        }
    }
}

// Version 2 finds the line by the ID bytes 0x93, 0x07. AppFlashSize is 8192 - 4 * 64 = 7936, and
// BufferSize is RAM minus one page: 1024 - 64 = 960. Four boot pages is one of the BZ values, so
// UseBootSection is true.
TEST(DeviceTable, IdentifiesVersionTwoByIdAndStoresAllValues) {
    TDeviceData D;
    ASSERT_TRUE(SampleTable().IdentifyDevice({0x93, 0x07, 0x02, 0x04, 0x30}, D));
    EXPECT_EQ(D.Signature, 0x1E9307);
    EXPECT_EQ(D.SignatureHash, 0x27);
    EXPECT_EQ(D.Name, "PARTNAME");
    EXPECT_EQ(D.FlashSize, 8192);
    EXPECT_EQ(D.AppFlashSize, 8192 - 4 * 64);
    EXPECT_EQ(D.EepromSize, 512);
    EXPECT_EQ(D.RamSize, 1024);
    EXPECT_EQ(D.RamStart, 96);
    EXPECT_EQ(D.PageSize, 64);
    EXPECT_EQ(D.BufferSize, 1024 - 64);
    EXPECT_EQ(D.BootPages, 4);
    EXPECT_EQ(D.Version, 2);
    EXPECT_TRUE(D.UseBootSection);
    EXPECT_EQ(D.Caps, 0x30);
}

// Versions 0 and 1 send the signature hash 0x27 in byte 0 and its inverse 0xD8 (0x27 XOR 0xFF) in
// byte 3. The boot page count 8 comes in byte 1.
TEST(DeviceTable, IdentifiesVersionsZeroAndOneBySignatureHash) {
    for (uint8_t Version : {uint8_t{0}, uint8_t{1}}) {
        TDeviceData D;
        ASSERT_TRUE(SampleTable().IdentifyDevice({0x27, 0x08, Version, 0xD8, 0x3F}, D));
        EXPECT_EQ(D.Name, "PARTNAME");
        EXPECT_EQ(D.BootPages, 8);
        EXPECT_EQ(D.Version, Version);
        EXPECT_EQ(D.Caps, 0x3F);
    }
}

TEST(DeviceTable, IdentificationFailures) {
    struct Case {
        const char* What;
        TBootIdent Ident;
    };
    // Page count 64 on the tiny part uses 64 * 32 = 2048, all of its FLASH, so nothing is left for
    // the application.
    const Case Cases[] = {
        {"success byte above the range", {0x93, 0x07, 0x02, 0x04, 0x40}},
        {"success byte below the range", {0x93, 0x07, 0x02, 0x04, 0x2F}},
        {"unknown ID", {0x12, 0x34, 0x02, 0x04, 0x30}},
        {"version 1, byte 3 not the inverse of byte 0", {0x27, 0x04, 0x01, 0xD7, 0x30}},
        {"version 1, no signature with that hash", {0xFF, 0x04, 0x01, 0x00, 0x30}},
        {"boot pages not among BZ1..BZ4", {0x93, 0x07, 0x02, 0x05, 0x30}},
        {"boot pages leave no application FLASH", {0x91, 0x08, 0x02, 64, 0x30}},
    };
    for (const Case& C : Cases) {
        TDeviceData D;
        D.Name = "UNTOUCHED";
        // D is checked after every failure, which shows it is written only when identification
        // succeeds.
        EXPECT_FALSE(SampleTable().IdentifyDevice(C.Ident, D)) << C.What;
        EXPECT_EQ(D.Name, "UNTOUCHED") << C.What;
    }
}

TEST(DeviceTable, DeviceWithoutBootSectionAcceptsAnyBootPagesThatLeaveFlash) {
    TDeviceData D;
    // The tiny part has no boot section, so 63 pages are accepted: 2048 - 63 * 32 = 32 bytes of
    // FLASH remain.
    ASSERT_TRUE(SampleTable().IdentifyDevice({0x91, 0x08, 0x02, 63, 0x30}, D));
    EXPECT_FALSE(D.UseBootSection);
    EXPECT_EQ(D.AppFlashSize, 2048 - 63 * 32);
    EXPECT_EQ(D.BufferSize, 256 - 32);
}

TEST(DeviceTable, HeaderLineIsNeverMatchedByHashZero) {
    // The header's Sign. field is no number, so it would hash to 0.
    const TDeviceTable Table({DeviceTableHeader, TinyLine});
    TDeviceData D;
    // The hash 0x00 paired with its inverse 0xFF is well formed, yet nothing may match. The header
    // hashes to 0 but must not count as a device, and TinyLine hashes to something else.
    EXPECT_FALSE(Table.IdentifyDevice({0x00, 0x00, 0x01, 0xFF, 0x30}, D));
    // A device line whose signature hashes to 0 is found.
    const TDeviceTable Zero(
        {DeviceTableHeader,
         "0000=000000, NONE         ,   2048,  128,  256,  96,  32,  0,  0,  0,  0",
         "0100=1E0100, ZEROHASH     ,   2048,  128,  256,  96,  32,  0,  0,  0,  0"});
    // 8 * 0x1E + 16 * 0x01 + 0x00 = 256, which is 0 mod 256. The zero-signature line before it is
    // rejected as a bad line, so only ZEROHASH is found.
    ASSERT_EQ(SignatureHash(0x1E0100), 0x00);
    ASSERT_TRUE(Zero.IdentifyDevice({0x00, 0x00, 0x01, 0xFF, 0x30}, D));
    EXPECT_EQ(D.Name, "ZEROHASH");
}

TEST(DeviceTable, AliasesAreJoinedInTableOrderAlsoAtTheTableEnd) {
    TDeviceData D;
    // The three lines with ID 9602 are the last in the table, so the joined name must also be
    // completed when the table ends.
    ASSERT_TRUE(SampleTable().IdentifyDevice({0x96, 0x02, 0x02, 0x08, 0x30}, D));
    EXPECT_EQ(D.Name, "FIRST, SECOND, THIRD");
    EXPECT_EQ(D.Signature, 0x1E9602);
}

TEST(DeviceTable, LowerCaseIdInHandEditedTableIsFound) {
    TDeviceData D;
    // The ID "950f" is matched from the bytes 0x95, 0x0F despite the lower case. Boot pages 0x10 =
    // 16 is one of its BZ values, and 0x31 is inside the accepted range.
    ASSERT_TRUE(SampleTable().IdentifyDevice({0x95, 0x0F, 0x02, 0x10, 0x31}, D));
    EXPECT_EQ(D.Name, "HANDEDIT");
    EXPECT_EQ(D.Signature, 0x1E950F);
}

TEST(DeviceTable, LongNamesShiftFieldsWithoutHarm) {
    const TDeviceTable Table(
        {DeviceTableHeader, "9307=1E9307, AVERYLONGPARTNAME,   8192,  512, 1024,  96,  64,  4,  8, "
                            "16, 32"});
    TDeviceData D;
    // Fields are split at commas, not by column, so the longer name moves the numbers without
    // changing them.
    ASSERT_TRUE(Table.IdentifyDevice({0x93, 0x07, 0x02, 0x10, 0x30}, D));
    EXPECT_EQ(D.Name, "AVERYLONGPARTNAME");
    EXPECT_EQ(D.BootPages, 16);
}

// Rejected lines include a zero signature, an empty name, zero FLASH, RAM size, RAM start or page
// size, fields that are not numbers, too few fields, and negative sizes. BUFFERZERO has RAM equal
// to one page, which leaves a buffer of 0. An EEPROM size of 0 is still allowed.
TEST(DeviceTable, ChecksOfTheLineFields) {
    const char* const BadLines[] = {
        "1234=000000, ZEROSIGN     ,   8192,  512, 1024,  96,  64,  0,  0,  0,  0",
        "1234=1E1234,              ,   8192,  512, 1024,  96,  64,  0,  0,  0,  0",
        "1234=1E1234, NOFLASH      ,      0,  512, 1024,  96,  64,  0,  0,  0,  0",
        "1234=1E1234, NOSRAM       ,   8192,  512,    0,  96,  64,  0,  0,  0,  0",
        "1234=1E1234, NOOFS        ,   8192,  512, 1024,   0,  64,  0,  0,  0,  0",
        "1234=1E1234, NOPAGE       ,   8192,  512, 1024,  96,   0,  0,  0,  0,  0",
        "1234=1E1234, BADNUMBER    ,   8k  ,  512, 1024,  96,  64,  0,  0,  0,  0",
        "1234=1E1234, BADBZ        ,   8192,  512, 1024,  96,  64,  0,  0,  0, zz",
        "1234=1E1234, SHORTLINE    ,   8192,  512, 1024",
        "1234=1E1234, BUFFERZERO   ,   8192,  512,   64,  96,  64,  0,  0,  0,  0",
        "1234=1E1234, NEGPAGE      ,   8192,  512, 1024,  96, -64,  0,  0,  0,  0",
        "1234=1E1234, NEGEEPROM    ,   8192,   -1, 1024,  96,  64,  0,  0,  0,  0",
    };
    for (const char* Line : BadLines) {
        TDeviceData D;
        EXPECT_FALSE(TDeviceTable({DeviceTableHeader, Line})
                         .IdentifyDevice({0x12, 0x34, 0x02, 0x00, 0x30}, D))
            << Line;
    }
    TDeviceData D;
    EXPECT_TRUE(
        TDeviceTable({DeviceTableHeader,
                      "1234=1E1234, NOEEPROM     ,   8192,    0, 1024,  96,  64,  0,  0,  0,  0"})
            .IdentifyDevice({0x12, 0x34, 0x02, 0x00, 0x30}, D));
    EXPECT_EQ(D.EepromSize, 0);
}

TEST(DeviceTable, LoadsCrLfFileAndRaisesForMissingFile) {
    const test::TTempFolder Folder;
    const std::string Path = Folder / "table.dev";
    {
        std::ofstream File(Path, std::ios::binary);
        // The file is written with "\r\n" line ends; the loaded lines come back without them.
        File << DeviceTableHeader << "\r\n" << PartLine << "\r\n";
    }
    const TDeviceTable Table = TDeviceTable::LoadFromFile(Path);
    ASSERT_EQ(Table.Lines().size(), 2u);
    EXPECT_EQ(Table.Lines()[1], PartLine);
    TDeviceData D;
    EXPECT_TRUE(Table.IdentifyDevice({0x93, 0x07, 0x02, 0x04, 0x30}, D));
    std::filesystem::remove(Path);
    // After the file is removed, loading it throws Exception rather than returning an empty table.
    EXPECT_THROW(TDeviceTable::LoadFromFile(Path), Exception);
}

} // namespace
} // namespace varnos
