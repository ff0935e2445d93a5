/*
 * Checks the bytes the stream compiler writes for FLASH and EEPROM images against streams built
 * record by record with TExpectedStream, and checks PatchResetJump, which moves the start jump of
 * an image meant for a device without a boot section. The fixture builds a compiler on the fake
 * target with a key provider that counts its calls and the fixed random source. Encipher gives the
 * expected stream a cipher writer with the same key, device ident and random bytes, so enciphered
 * records compare byte for byte. The compiler also sends a probe to the target for verify, so some
 * tests check the target log too.
 */
#include "compiler_expect.h"
#include "compiler_fake_target.h"
#include "engine/StreamCompiler.h"

#include <gtest/gtest.h>

namespace varnos {
namespace {

using testing::Counting;
using testing::Erased;
using testing::FixedRandom;
using testing::Slice;
using testing::TExpectedStream;

const TCipherKey TestKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                            0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

class Compiler : public ::testing::Test {
protected:
    testing::TFakeTarget Target;
    // 0 for plain streams, 1 for an enciphered one, however many chunks it holds.
    int KeyRequests = 0;

    std::vector<uint8_t> Compile(const TPrgData& Flash, const TPrgData& Eeprom,
                                 TCompileFlags Flags) {
        TStreamCompiler compiler(
            Target, Target,
            [this] {
                ++KeyRequests;
                return TestKey;
            },
            FixedRandom());
        TMemoryStream stream;
        compiler.Compile(stream, Flash, Eeprom, Flags);
        // The compiler leaves the stream positioned at its start, ready for the player to read.
        EXPECT_EQ(stream.GetPosition(), 0);
        return stream.Bytes();
    }

    std::string CompileError(const TPrgData& Flash, const TPrgData& Eeprom, TCompileFlags Flags) {
        try {
            Compile(Flash, Eeprom, Flags);
        } catch (const Exception& e) {
            return e.what();
        }
        return "no failure";
    }

    void Encipher(TExpectedStream& Expect) {
        // The ident uses 8 boot pages, which matches the fake's default sizes; a test that changes
        // the sizes builds its own ident.
        Expect.UseCipher(TestKey, BootIdentBytes(Target.Signature, Target.Version, 8),
                         FixedRandom());
    }
};

constexpr TCompileFlags Program{.ProgFlash = true};
constexpr TCompileFlags ProgramErase{.ProgFlash = true, .Erase = true};
constexpr TCompileFlags VerifyOnly{.Verify = true};
constexpr TCompileFlags EepromOnly{.ProgEeprom = true};
constexpr TCompileFlags EepromFill{.EepromFull = true, .ProgEeprom = true};

TEST_F(Compiler, PlainFlashChunksWithAddressPerSegment) {
    // With a 192-byte buffer the 256-byte segment is written as 192 + 64, and the 128-byte one in
    // one chunk after its own SetAddr.
    Target.BufferSize = 192;
    const auto a = Counting(256);
    const auto b = Counting(128, 0x80);
    TExpectedStream expect;
    expect.Header(coProgramFlash)
        .Addr(0)
        .Buf(Slice(a, 0, 192))
        .Cmd(cmdWriteFlash, 1)
        .Buf(Slice(a, 192, 64))
        .Cmd(cmdWriteFlash, 1)
        .Addr(0x400)
        .Buf(b)
        .Cmd(cmdWriteFlash, 1);
    EXPECT_EQ(Compile({{0, a}, {0x400, b}}, {}, Program), expect.Bytes());
    // Plain output needs no probe and no key: the target receives nothing and the key provider is
    // not called.
    EXPECT_TRUE(Target.Log.empty());
    EXPECT_EQ(KeyRequests, 0);
}

TEST_F(Compiler, EraseFillsGapsAndTailWithEraseRecords) {
    Target.BufferSize = 192;
    // Pages of 128 give (0x1400 - 0x1000) / 128 = 8 boot pages. The first segment ends at 256, so
    // the gap to 0x400 is (1024 - 256) / 128 = 6 pages; the second ends at 0x480, so the tail to
    // 0x1000 is (4096 - 1152) / 128 = 23 pages. Erasing leaves the address at the next segment,
    // which therefore needs no SetAddr.
    Target.PageSize = 128;
    Target.FlashSize = 0x1400;
    Target.AppFlashSize = 0x1000;
    const auto a = Counting(256);
    const auto b = Counting(128, 0x80);
    TExpectedStream expect;
    expect.Header(coProgramFlash | coEraseFlash, 0x1E9307, 8)
        .Addr(0)
        .Buf(Slice(a, 0, 192))
        .Cmd(cmdWriteFlash, 1)
        .Buf(Slice(a, 192, 64))
        .Cmd(cmdWriteFlash, 1)
        .Cmd(cmdEraseFlash, 6)
        .Buf(b)
        .Cmd(cmdWriteFlash, 1)
        .Cmd(cmdEraseFlash, 23);
    EXPECT_EQ(Compile({{0, a}, {0x400, b}}, {}, ProgramErase), expect.Bytes());
}

TEST_F(Compiler, EraseOfMoreThan256PagesSplitsAndGapBeforeFirstSegmentIsErased) {
    Target.PageSize = 64;
    // One boot page. The segment at 64 leaves one page before it to erase; after it ends at 128
    // the tail is (301 * 64 - 128) / 64 = 299 pages, written as 256 (operand 0) plus 43.
    Target.FlashSize = 302 * 64;
    Target.AppFlashSize = 301 * 64;
    const auto a = Counting(64);
    TExpectedStream expect;
    expect.Header(coProgramFlash | coEraseFlash, 0x1E9307, 1)
        .Addr(0)
        .Cmd(cmdEraseFlash, 1)
        .Buf(a)
        .Cmd(cmdWriteFlash, 1)
        .Cmd(cmdEraseFlash, 0)
        .Cmd(cmdEraseFlash, 43);
    EXPECT_EQ(Compile({{64, a}}, {}, ProgramErase), expect.Bytes());
}

TEST_F(Compiler, EraseGapThatIsNoWholePageFails) {
    // The first segment ends at 64 and the second starts at 96: a 32-byte gap is not a whole
    // 64-byte page.
    EXPECT_EQ(CompileError({{0, Counting(64)}, {96, Counting(64)}}, {}, ProgramErase),
              "DoEraseFlash Error: Size is not a multiple of pagesize");
}

TEST_F(Compiler, NoFlashDataMeansNoFlashRecordsNoProbeAndNoFlashOptions) {
    TExpectedStream expect;
    expect.Header(0);
    // All FLASH flags are set, but with no data the header carries options 0, nothing follows its
    // 22 bytes, and no probe is sent.
    EXPECT_EQ(Compile({}, {}, {.ProgFlash = true, .Erase = true, .Verify = true}), expect.Bytes());
    EXPECT_EQ(expect.Bytes().size(), 22u);
    EXPECT_TRUE(Target.Log.empty());
}

TEST_F(Compiler, DeviceWithoutBootSectionErasesLastApplicationPageFirst) {
    // Without a boot section the last application page, 0x1E00 - 64 = 0x1DC0, is erased first and
    // addressed explicitly, even though the flags ask for no erase.
    Target.UseBootSection = false;
    const auto a = Counting(64);
    const auto last = Erased(64);
    TExpectedStream expect;
    expect.Header(coProgramFlash)
        .Addr(0x1E00 - 64)
        .Cmd(cmdEraseFlash, 1)
        .Addr(0)
        .Buf(a)
        .Cmd(cmdWriteFlash, 1)
        .Addr(0x1DC0)
        .Buf(last)
        .Cmd(cmdWriteFlash, 1);
    EXPECT_EQ(Compile({{0, a}, {0x1DC0, last}}, {}, Program), expect.Bytes());
}

TEST_F(Compiler, EncipheredFlashHasNoAddressRecordsAndHeaderBeforeFirstData) {
    // A 48-byte buffer splits the 64 bytes into 48 + 16. Enciphered records carry their target
    // addresses (0, 48, 0x200), so no SetAddr records appear, and the key is requested once.
    Target.Caps = 0x33; // deciphers, FLASH enciphered
    Target.BufferSize = 48;
    const auto a = Counting(64);
    const auto b = Counting(16, 0x90);
    TExpectedStream expect;
    Encipher(expect);
    expect.Header(coProgramFlash | coFlashEncrypted)
        .Crypt(Slice(a, 0, 48), 0)
        .Cmd(cmdWriteFlash, 1)
        .Crypt(Slice(a, 48, 16), 48)
        .Cmd(cmdWriteFlash, 1)
        .Crypt(b, 0x200)
        .Cmd(cmdWriteFlash, 1);
    EXPECT_EQ(Compile({{0, a}, {0x200, b}}, {}, Program), expect.Bytes());
    EXPECT_EQ(KeyRequests, 1);
}

TEST_F(Compiler, EncipheredFlashWithEraseAndWithoutBootSectionKeepsEraseAddresses) {
    Target.Caps = 0x33;
    Target.UseBootSection = false;
    Target.FlashSize = 0x2000;
    // An application area of 0x100 bytes leaves (0x2000 - 0x100) / 64 = 124 boot pages, used in
    // both header and ident. The last application page 0xC0 is erased first, then the page at 0
    // before the segment at 0x40, and after it ends at 0x80 the 2 pages up to 0x100; erase records
    // keep plain SetAddr records while the data are enciphered.
    Target.AppFlashSize = 0x0100;
    const auto a = Counting(64);
    TExpectedStream expect;
    expect.UseCipher(TestKey, BootIdentBytes(Target.Signature, 2, 124), FixedRandom());
    expect.Header(coProgramFlash | coFlashEncrypted | coEraseFlash, 0x1E9307, 124)
        .Addr(0x00C0)
        .Cmd(cmdEraseFlash, 1)
        .Addr(0)
        .Cmd(cmdEraseFlash, 1)
        .Crypt(a, 0x40)
        .Cmd(cmdWriteFlash, 1)
        .Cmd(cmdEraseFlash, 2);
    EXPECT_EQ(Compile({{0x40, a}}, {}, ProgramErase), expect.Bytes());
}

TEST_F(Compiler, VerifyWalkProbesOnceAndAddressesEverySegment) {
    const auto a = Counting(32);
    const auto b = Counting(32, 0x40);
    TExpectedStream expect;
    expect.Header(coProgramFlash | coVerifyFlash)
        .Addr(0)
        .Buf(a)
        .Cmd(cmdWriteFlash, 1)
        .Addr(0x100)
        .Buf(b)
        .Cmd(cmdWriteFlash, 1)
        .Addr(0)
        .Buf(a)
        .Cmd(cmdVerifyFlash, 1)
        .Addr(0x100)
        .Buf(b)
        .Cmd(cmdVerifyFlash, 1);
    EXPECT_EQ(Compile({{0, a}, {0x100, b}}, {}, {.ProgFlash = true, .Verify = true}),
              expect.Bytes());
    // After all writes every segment is readdressed and resent with VerifyFlash; the target log
    // holds only the single probe sent during compilation.
    EXPECT_EQ(Target.Log, std::vector<std::string>{"VerifyFlash 1"});
}

TEST_F(Compiler, VerifyProbeFailureMattersOnlyWhenTheCommandIsRefused) {
    const TPrgData flash{{0, Counting(16)}};
    // A verify failure thrown by the probe does not stop the compilation.
    Target.OnVerify = [] { throw Exception("Cmd.VerifyFlash.ResCheck()  Error: Verify failed"); };
    EXPECT_NO_THROW(Compile(flash, {}, VerifyOnly));

    // Only when the probe also clears spVerifyFlash, as a refusal does, is its exception passed to
    // the caller.
    Target.OnVerify = [this] {
        Target.Support &= ~spVerifyFlash;
        throw Exception("Error: No bootloader support for verify FLASH");
    };
    EXPECT_EQ(CompileError(flash, {}, VerifyOnly), "Error: No bootloader support for verify FLASH");
}

TEST_F(Compiler, PlainEepromSegmentsEachGetAnAddress) {
    const auto a = Counting(4);
    const auto b = Counting(4, 0x20);
    TExpectedStream expect;
    expect.Header(coProgramEeprom)
        .Addr(0)
        .Buf(a)
        .Cmd(cmdWriteEeprom, 1)
        .Addr(16)
        .Buf(b)
        .Cmd(cmdWriteEeprom, 1);
    // Segments at 0 and 16 each get their own SetAddr, as for plain FLASH.
    EXPECT_EQ(Compile({}, {{0, a}, {16, b}}, EepromOnly), expect.Bytes());
}

TEST_F(Compiler, EepromFillRecords) {
    struct Case {
        int32_t EepromSize;
        TPrgData Eeprom;
        std::function<void(TExpectedStream&)> Records;
    };
    // Fill uses 8-byte erased blocks: each range is written as its length modulo 8 in a short
    // buffer first, then the 8-byte buffer with a block count (256 written as 0). 512 bytes give
    // 64 blocks; 4096 give 512 as two counts of 256; 5 give a 5-byte write, then the 8-byte buffer
    // with no blocks to write; 16 with 2 data bytes at 4 give 4 bytes before the data, then 2 from
    // 6 to 8 and one block; 8 data bytes leave nothing to fill.
    const Case cases[] = {
        {512, {}, [](TExpectedStream& e) { e.Addr(0).Buf(Erased(8)).Cmd(cmdWriteEeprom, 64); }},
        {4096,
         {},
         [](TExpectedStream& e) {
             e.Addr(0).Buf(Erased(8)).Cmd(cmdWriteEeprom, 0).Cmd(cmdWriteEeprom, 0);
         }},
        {5,
         {},
         [](TExpectedStream& e) {
             e.Addr(0).Buf(Erased(5)).Cmd(cmdWriteEeprom, 1).Buf(Erased(8));
         }},
        {16,
         {{4, {0xA1, 0xA2}}},
         [](TExpectedStream& e) {
             e.Addr(0)
                 .Buf(Erased(4))
                 .Cmd(cmdWriteEeprom, 1)
                 .Buf(Erased(8))
                 .Buf({0xA1, 0xA2})
                 .Cmd(cmdWriteEeprom, 1)
                 .Buf(Erased(2))
                 .Cmd(cmdWriteEeprom, 1)
                 .Buf(Erased(8))
                 .Cmd(cmdWriteEeprom, 1);
         }},
        {8,
         {{0, Counting(8)}},
         [](TExpectedStream& e) { e.Addr(0).Buf(Counting(8)).Cmd(cmdWriteEeprom, 1); }},
    };
    for (const Case& c : cases) {
        Target.EepromSize = c.EepromSize;
        TExpectedStream expect;
        expect.Header(coProgramEeprom | coEepromFull);
        c.Records(expect);
        EXPECT_EQ(Compile({}, c.Eeprom, EepromFill), expect.Bytes()) << c.EepromSize;
    }
}

TEST_F(Compiler, EncipheredEepromFillHasNoAddressRecord) {
    Target.Caps = 0x35; // deciphers, EEPROM enciphered
    // 20 bytes: 20 mod 8 = 4 bytes first at 0, then 2 blocks from 4; the enciphered records carry
    // these addresses instead of a SetAddr.
    Target.EepromSize = 20;
    TExpectedStream expect;
    Encipher(expect);
    expect.Header(coProgramEeprom | coEepromFull | coEepromEncrypted)
        .Crypt(Erased(4), 0)
        .Cmd(cmdWriteEeprom, 1)
        .Crypt(Erased(8), 4)
        .Cmd(cmdWriteEeprom, 2);
    EXPECT_EQ(Compile({}, {}, EepromFill), expect.Bytes());
}

TEST_F(Compiler, EncipheredFlashAndPlainEepromShareOneStream) {
    // 0x33 demands enciphered FLASH only, so the EEPROM part of the same stream keeps plain
    // SetAddr and SetBuffer records, while verify resends the enciphered chunk.
    Target.Caps = 0x33;
    const auto a = Counting(8);
    TExpectedStream expect;
    Encipher(expect);
    expect.Header(coProgramFlash | coFlashEncrypted | coVerifyFlash | coProgramEeprom)
        .Crypt(a, 0)
        .Cmd(cmdWriteFlash, 1)
        .Crypt(a, 0)
        .Cmd(cmdVerifyFlash, 1)
        .Addr(2)
        .Buf({7})
        .Cmd(cmdWriteEeprom, 1);
    EXPECT_EQ(
        Compile({{0, a}}, {{2, {7}}}, {.ProgFlash = true, .Verify = true, .ProgEeprom = true}),
        expect.Bytes());
}

TEST_F(Compiler, FailuresBeforeAnythingIsWritten) {
    // EEPROM programming without EEPROM data fails at once.
    EXPECT_EQ(CompileError({}, {}, EepromOnly), "Error: EERPOM File is empty");
    Target.Caps = 0x33;
    TStreamCompiler compiler(
        Target, Target, []() -> TCipherKey { throw Exception("Error: invalid password"); },
        FixedRandom());
    TMemoryStream stream;
    // The key provider throws; the empty stream shows that nothing was written before that call.
    EXPECT_THROW(compiler.Compile(stream, {{0, Counting(8)}}, {}, Program), Exception);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST_F(Compiler, HeaderOfAVersionOneBootloader) {
    // Version 1 and (0x2000 - 0x1F00) / 64 = 4 boot pages both go into the header.
    Target.Version = 1;
    Target.FlashSize = 0x2000;
    Target.AppFlashSize = 0x1F00;
    TExpectedStream expect;
    expect.Header(coProgramEeprom, 0x1E9307, 4, 1).Addr(0).Buf({1}).Cmd(cmdWriteEeprom, 1);
    EXPECT_EQ(Compile({}, {{0, {1}}}, EepromOnly), expect.Bytes());
}

// ---------------------------------------------------------------------------------------------

TEST(PatchResetJump, MovesTheStartJumpIntoTheLastApplicationWord) {
    // A segment at 0 whose first word is FF C0, padded to one erased 64-byte page.
    TPrgData data{{0, {0xFF, 0xC0, 1, 2}}};
    data[0].Data.resize(64, 0xFF);
    // false means no boot section; 0x1E00 is the application end and 64 the page size.
    PatchResetJump(data, false, 0x1E00, 64);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].Data[0], 0xFF);
    // Only the second byte of the first word changes, from C0 to CE; the bytes after it are kept.
    EXPECT_EQ(data[0].Data[1], 0xCE);
    EXPECT_EQ(data[0].Data[2], 1);
    // A new erased page is appended at 0x1E00 - 64 with 00 C2 as its last word.
    EXPECT_EQ(data[1].Address, 0x1DC0);
    auto page = Erased(64);
    page[62] = 0x00;
    page[63] = 0xC2;
    EXPECT_EQ(data[1].Data, page);
}

TEST(PatchResetJump, LastSegmentThatAlreadyHoldsTheLastPageIsPatchedInPlace) {
    struct Case {
        TPrgData Data;
        size_t Segments;
        int32_t LastAddress;
        size_t LastSize;
    };
    // In the third case the segment at 0x1D80 holds 0x50 bytes, ending at 0x1DD0 inside the last
    // page 0x1DC0 to 0x1E00, and is padded to 0x80 bytes to reach 0x1E00.
    const Case cases[] = {
        // The last page is a segment of its own.
        {{{0, {0xFF, 0xC0}}, {0x1DC0, Erased(64)}}, 2, 0x1DC0, 64},
        // One segment from 0 that reaches the end of the area.
        {{{0,
           [] {
               auto d = Erased(0x1E00);
               d[0] = 0xFF;
               d[1] = 0xC0;
               d[0x1D00] = 5;
               return d;
           }()}},
         1,
         0,
         0x1E00},
        // A last segment that starts lower and ends inside the last page is extended.
        {{{0, {0xFF, 0xC0}}, {0x1D80, Counting(0x50)}}, 2, 0x1D80, 0x80},
    };
    for (const Case& c : cases) {
        TPrgData data = c.Data;
        PatchResetJump(data, false, 0x1E00, 64);
        ASSERT_EQ(data.size(), c.Segments);
        EXPECT_EQ(data.back().Address, c.LastAddress);
        ASSERT_EQ(data.back().Data.size(), c.LastSize);
        EXPECT_EQ(data.back().Data[c.LastSize - 2], 0x00);
        EXPECT_EQ(data.back().Data[c.LastSize - 1], 0xC2);
        EXPECT_EQ(data.front().Data[1], 0xCE);
    }
}

TEST(PatchResetJump, RefusalsLeaveTheImageUnchanged) {
    auto usedLastWord = Erased(64);
    usedLastWord[63] = 0x12;
    // Refused are an empty image, a first segment not at 0, a first word of another form, a first
    // word cut to one byte, and a last application word already in use (byte 63 is 0x12); each
    // leaves the image as it was.
    const TPrgData cases[] = {
        {},
        {{64, {0xFF, 0xC0}}},
        {{0, {0x0C, 0x94, 0x34, 0x00}}},
        {{0, {0xFF}}},
        {{0, {0xFF, 0xC0}}, {0x1DC0, usedLastWord}},
    };
    for (const TPrgData& c : cases) {
        TPrgData data = c;
        try {
            PatchResetJump(data, false, 0x1E00, 64);
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Error: Can not find RJMP to Main");
        }
        EXPECT_EQ(data, c);
    }
}

TEST(PatchResetJump, BootSectionDeviceKeepsTheImage) {
    TPrgData data{{0, {0x0C, 0x94}}};
    const TPrgData before = data;
    // With a boot section the image is kept, whatever its first word holds.
    PatchResetJump(data, true, 0x1E00, 64);
    EXPECT_EQ(data, before);
}

} // namespace
} // namespace varnos
