// The compiled-file layout pinned by bytes written out by hand from the file format, so that the
// engine's writer and player can not drift away from it together.
#include "compiler_fake_target.h"
#include "engine/CompiledPlayer.h"
#include "engine/StreamCompiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace varnos {
namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes A, const Bytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

const Bytes Magic = {'V', 'a', 'r', 'n', 'o', 's', 't', 'e', 'l', 'i', 'c', 'a', 2};

// Signature $1E9307 as 32 bits, 4 boot pages, version 2.
const Bytes Device = {0x00, 0x1E, 0x93, 0x07, 0x04, 0x02};

// The device of the fixtures: a boot section of 4 pages of 8 bytes above 32 bytes of FLASH
// for the application, so that the erase records stay short.
class CompiledLayout : public ::testing::Test {
protected:
    testing::TFakeTarget Target;

    void SetUp() override {
        Target.FlashSize = 0x40;
        Target.AppFlashSize = 0x20;
        Target.PageSize = 8;
    }

    Bytes Compile(const TPrgData& Flash, const TPrgData& Eeprom, TCompileFlags Flags) {
        const TCipherKey Key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        TStreamCompiler compiler(Target, Target, [Key] { return Key; });
        TMemoryStream stream;
        compiler.Compile(stream, Flash, Eeprom, Flags);
        return stream.Bytes();
    }
};

TEST_F(CompiledLayout, PlayerReadsEveryOptionBitAndEveryRecordKind) {
    Target.Caps = 0x37; // deciphers, demands enciphered FLASH and EEPROM data
    const Bytes File = Magic + Bytes{2, 'H', 'i'} + Device +
                       Bytes{0x00, 0x7F,                               // options: all seven bits
                             0xFF, 0x01, 0x02, 0x03,                   // SetAddr $010203
                             0xFE, 0x00, 0x00, 0x03, 0xA1, 0xA2, 0xA3, // SetBuffer, 3 bytes
                             0x00, 0x01,                               // Run 1
                             0x01, 0x02,                               // WriteFlash 2
                             0x02, 0x00,                               // EraseFlash 256 pages
                             0x03, 0x04,                               // VerifyFlash 4
                             0x04, 0x05,                               // ReadEeprom: nothing sent
                             0x05, 0x06,  // WriteEeprom 6 of the 3 bytes
                             0x06, 0x07}; // ReadRam: nothing sent
    std::vector<std::string> Lines;
    TMemoryStream Stream(File);
    ASSERT_TRUE(PlayCompiled(
        Stream, false, Target, Target, [&](const std::string& Line) { Lines.push_back(Line); },
        [] { return uint32_t{0}; }));
    EXPECT_THAT(Lines, ElementsAre("execute compiled data", "Hi",
                                   "selected options in compiled file:", "- programming FLASH",
                                   "- FLASH data are encrypted", "- erase FLASH during programming",
                                   "- full verify FLASH after programing", "- programming EEPROM",
                                   "- EEPROM data are encrypted",
                                   "- EEPROM will be fully programmed", "executed in 0.00 sec"));
    EXPECT_THAT(Target.Log,
                ElementsAre("SetAddr 66051", "SetBuffer 0 3: A1 A2 A3", "Run 1", "WriteFlash 2",
                            "EraseFlash 0", "VerifyFlash 4", "WriteEeprom 3 6"));
}

TEST_F(CompiledLayout, CompilerWritesTheHeaderWithEveryOptionBit) {
    Target.Caps = 0x37;
    const Bytes Stream = Compile(
        {{0x08, Bytes(8, 0x5A)}}, {{0x10, {0xE0, 0xE1}}},
        {.ProgFlash = true, .Erase = true, .Verify = true, .EepromFull = true, .ProgEeprom = true});
    ASSERT_GE(Stream.size(), 22u);
    const Bytes Header = Magic + Bytes{0} + Device + Bytes{0x00, 0x7F};
    EXPECT_EQ(Bytes(Stream.begin(), Stream.begin() + 22), Header);
}

TEST_F(CompiledLayout, CompilerWritesEveryPlainRecordKind) {
    const Bytes Data(8, 0x5A);
    const Bytes Expected =
        Magic + Bytes{0} + Device +
        Bytes{0x00, 0x3C,             // program, erase and verify FLASH, EEPROM
              0xFF, 0x00, 0x00, 0x00, // erasing starts at the application's start
              0x02, 0x01,             // EraseFlash: the page before the data
              0xFE, 0x00, 0x00, 0x08} +
        Data + Bytes{0x01, 0x01,             // WriteFlash
                     0x02, 0x02,             // EraseFlash: the two pages after it
                     0xFF, 0x00, 0x00, 0x08, // verification from the data's address
                     0xFE, 0x00, 0x00, 0x08} +
        Data + Bytes{0x03, 0x01,                         // VerifyFlash
                     0xFF, 0x00, 0x00, 0x10,             // the EEPROM data's address
                     0xFE, 0x00, 0x00, 0x02, 0xE0, 0xE1, // its two bytes
                     0x05, 0x01};                        // WriteEeprom
    const TCompileFlags Flags{.ProgFlash = true, .Erase = true, .Verify = true, .ProgEeprom = true};
    EXPECT_EQ(Compile({{0x08, Data}}, {{0x10, {0xE0, 0xE1}}}, Flags), Expected);
}

} // namespace
} // namespace varnos
