/*
 * Drives the compiled-stream player over bytes built record by record with TExpectedStream, or
 * written by the stream compiler, and checks two outputs: the text lines the player reports and
 * the commands it sends, which the fake target logs as text. The fixture collects the lines, lets
 * a test swap the tick clock, and turns a thrown Exception into its message so that failures
 * compare as strings. The tests cover the magic and header checks, device, bootloader and
 * capability refusals, cut streams, the option list and timing line, unknown record codes, and a
 * round trip through the compiler.
 */
#include "compiler_expect.h"
#include "compiler_fake_target.h"
#include "engine/CompiledPlayer.h"
#include "engine/StreamCompiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace varnos {
namespace {

using testing::Counting;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testing::Slice;
using testing::TExpectedStream;

class Player : public ::testing::Test {
protected:
    testing::TFakeTarget Target;
    std::vector<std::string> Lines;
    // Defaults to TickCount; the timing test replaces it before calling Play, which passes the
    // member as it stands at that moment.
    TTickClock Clock = TickCount;

    bool Play(const std::vector<uint8_t>& Bytes, bool Quiet = false) {
        TMemoryStream stream(Bytes);
        // Moving the position off the start shows that the player seeks back to the beginning
        // itself; a player that read from the current position would miss the magic and report no
        // compiled stream.
        stream.SetPosition(5); // the player starts from the beginning on its own
        return PlayCompiled(
            stream, Quiet, Target, Target,
            [this](const std::string& Line) { Lines.push_back(Line); }, Clock);
    }

    // Returns the message of the Exception thrown by Play, or "no failure" when Play returns
    // normally, whether with true or false; lines and log entries made before the throw stay in
    // the fixture for the test to check.
    std::string PlayError(const std::vector<uint8_t>& Bytes, bool Quiet = false) {
        try {
            Play(Bytes, Quiet);
        } catch (const Exception& e) {
            return e.what();
        }
        return "no failure";
    }

    // Appends raw bytes after a well-formed stream, to add records the builder cannot write, such
    // as unknown codes or a SetBuffer whose stated length exceeds the bytes that follow.
    static std::vector<uint8_t> With(TExpectedStream& Stream, std::vector<uint8_t> Tail) {
        auto bytes = Stream.Bytes();
        bytes.insert(bytes.end(), Tail.begin(), Tail.end());
        return bytes;
    }
};

TEST_F(Player, PlaysEveryRecordKind) {
    TExpectedStream s;
    // The first WriteEeprom is sent with size 0, which the fake refuses, yet the play goes on and
    // returns true. The address 0x123456 shows in the log as 1193046, the ReadEeprom and ReadRam
    // records send nothing, and the later WriteEeprom uses the 3-byte buffer, logged as
    // "WriteEeprom 3 0".
    s.Header(coProgramFlash | coProgramEeprom)
        .Cmd(cmdWriteEeprom, 3) // before any buffer: length 0
        .Addr(0x123456)
        .Buf({1, 2, 3})
        .Cmd(cmdWriteFlash, 1)
        .Cmd(cmdEraseFlash, 0)
        .Cmd(cmdVerifyFlash, 2)
        .Cmd(cmdReadEeprom, 9)
        .Cmd(cmdReadRam, 9)
        .Cmd(cmdWriteEeprom, 0)
        .Cmd(cmdRun, 1);
    EXPECT_TRUE(Play(s.Bytes(), true));
    EXPECT_THAT(Target.Log, ElementsAre("WriteEeprom refused", "SetAddr 1193046",
                                        "SetBuffer 0 3: 01 02 03", "WriteFlash 1", "EraseFlash 0",
                                        "VerifyFlash 2", "WriteEeprom 3 0", "Run 1"));
    // A quiet play reports no lines at all, not even the start and timing lines.
    EXPECT_TRUE(Lines.empty());
}

TEST_F(Player, CommandsSkippedForAnEarlierRefusalFailThePlay) {
    TExpectedStream verify;
    verify.Header(coVerifyFlash).Addr(0).Buf({1}).Cmd(cmdVerifyFlash, 1);
    // The fake answers false without logging; the player turns that result into the matching
    // bootloader-support error.
    Target.VerifyRefused = true;
    EXPECT_EQ(PlayError(verify.Bytes()), "Error: No bootloader support for verify FLASH");

    TExpectedStream eeprom;
    eeprom.Header(coProgramEeprom).Addr(0).Buf({1}).Cmd(cmdWriteEeprom, 1);
    Target.WriteEepromRefused = true;
    EXPECT_EQ(PlayError(eeprom.Bytes()), "Error: No bootloader support for writing EEPROM content");
}

TEST_F(Player, StreamWithoutMagicIsNoCompiledStream) {
    const std::string hex = ":100000000C9434000C9446000C9446000C9446006A\r\n";
    // A text Intel HEX line is not compiled data: Play returns false instead of throwing.
    EXPECT_FALSE(Play({hex.begin(), hex.end()}));
    auto almost = std::vector<uint8_t>(CompiledMagic.begin(), CompiledMagic.end());
    // Byte 12 is the last of the 13 magic bytes; changing it alone rejects the stream, although 40
    // bytes are present.
    almost[12] = 1; // a format version of another build
    almost.resize(40, 0);
    EXPECT_FALSE(Play(almost));
    EXPECT_TRUE(Lines.empty());
    EXPECT_TRUE(Target.Log.empty());
}

TEST_F(Player, ShortStreamsFailWithTheStreamReadError) {
    TExpectedStream header;
    header.Header(coProgramFlash);
    // A SetBuffer record that announces 4 bytes but carries only 2.
    const auto full = With(header, {cmdSetBuffer, 0, 0, 4, 1, 2});
    struct Case {
        std::vector<uint8_t> Bytes;
        size_t LinesBefore;
    };
    // Expected line counts: none before the magic is complete; 1 ("execute compiled data") once
    // the 13 magic bytes are read and the text length is missing; 3 (start, options heading, "-
    // programming FLASH") for the whole 22-byte header with no records, and likewise for the cut
    // SetBuffer after it. Every cut gives the same stream read error.
    const Case cases[] = {
        {{}, 0},   {{'V', 'a', 'r'}, 0}, {Slice(header.Bytes(), 0, 13), 1}, {header.Bytes(), 3},
        {full, 3},
    };
    for (const Case& c : cases) {
        Lines.clear();
        EXPECT_EQ(PlayError(c.Bytes), "Stream read error") << c.Bytes.size();
        EXPECT_EQ(Lines.size(), c.LinesBefore) << c.Bytes.size();
    }
    EXPECT_TRUE(Target.Log.empty());
}

TEST_F(Player, RecordsBeforeACutArePlayed) {
    TExpectedStream s;
    s.Header(coProgramFlash).Addr(0).Buf({1, 2}).Cmd(cmdWriteFlash, 1);
    // The SetBuffer announces 8 bytes with 3 present; the records before it have already reached
    // the target, so a stream is played up to its cut rather than checked whole first.
    EXPECT_EQ(PlayError(With(s, {cmdSetBuffer, 0, 0, 8, 1, 2, 3})), "Stream read error");
    EXPECT_THAT(Target.Log, ElementsAre("SetAddr 0", "SetBuffer 0 2: 01 02", "WriteFlash 1"));
}

TEST_F(Player, DeviceAndBootloaderChecksSendNothing) {
    struct Case {
        int32_t Signature;
        uint8_t BootPages;
        uint8_t Version;
        const char* Message;
    };
    // The fake has (0x2000 - 0x1E00) / 64 = 8 boot pages and version 2, so 4 boot pages or version
    // 3 each mismatch; the signature is compared with the target's, and the message names the part
    // by the target's name.
    const Case cases[] = {
        {0x1E9587, 8, 2, "Error: compiled file is not valid for device \"PARTNAME\""},
        {0x1E9307, 4, 2, "Error: compiled file is for another bootloader version\""},
        {0x1E9307, 8, 3, "Error: compiled file is for another bootloader version\""},
    };
    for (const Case& c : cases) {
        TExpectedStream s;
        s.Header(coProgramFlash, c.Signature, c.BootPages, c.Version).Addr(0).Cmd(cmdWriteFlash, 1);
        EXPECT_EQ(PlayError(s.Bytes()), c.Message);
    }
    // Boot pages that differ stop the checks before the version byte is read.
    TExpectedStream s;
    s.Header(coProgramFlash, 0x1E9307, 4);
    auto cut = s.Bytes();
    // 19 bytes are 13 of magic, 1 of text length, 4 of signature and 1 boot-page byte; the version
    // byte is cut off, yet the boot-page mismatch is reported instead of a stream read error.
    cut.resize(19);
    EXPECT_EQ(PlayError(cut), "Error: compiled file is for another bootloader version\"");
    EXPECT_TRUE(Target.Log.empty());
}

TEST_F(Player, CapabilityChecks) {
    const char* decrypt = "Error: no bootloader support for decryption";
    const char* plain = "Error: no bootloader support for unencrypted data";
    struct Case {
        uint16_t Options;
        uint8_t Caps;
        const char* Message; // nullptr: plays
    };
    // Caps 0x30 accepts only plain data, 0x33 demands enciphered FLASH, 0x35 enciphered EEPROM;
    // verify alone counts as a FLASH job for both checks.
    const Case cases[] = {
        {coProgramFlash | coFlashEncrypted, 0x30, decrypt},
        {coVerifyFlash | coFlashEncrypted, 0x30, decrypt},
        {coProgramFlash, 0x33, plain},
        {coVerifyFlash, 0x33, plain},
        {coProgramFlash | coFlashEncrypted, 0x33, nullptr},
        {coProgramEeprom | coEepromEncrypted, 0x30, decrypt},
        {coProgramEeprom, 0x35, plain},
        {coProgramEeprom, 0x33, nullptr},
        {coProgramFlash, 0x35, nullptr},
        // Without the job that needs them, cipher bits of the stream are not checked.
        {coProgramEeprom | coFlashEncrypted, 0x30, nullptr},
        {coProgramFlash | coEepromEncrypted, 0x30, nullptr},
    };
    for (const Case& c : cases) {
        Target.Caps = c.Caps;
        Target.Log.clear();
        TExpectedStream s;
        s.Header(c.Options).Cmd(cmdRun, 0);
        if (c.Message == nullptr) {
            EXPECT_NO_THROW(Play(s.Bytes(), true)) << c.Options << " " << int(c.Caps);
            // The single log entry is the Run record, so the play went through to the end.
            EXPECT_EQ(Target.Log.size(), 1u);
        } else {
            EXPECT_EQ(PlayError(s.Bytes()), c.Message) << c.Options << " " << int(c.Caps);
            // A failed check sends nothing, not even the Run record that follows the header.
            EXPECT_TRUE(Target.Log.empty());
        }
    }
}

TEST_F(Player, OptionListAndTimeLine) {
    struct Case {
        uint16_t Options;
        std::vector<std::string> List;
    };
    // The second case shows that without programming, verify is listed without "after programing"
    // and erase is not listed; the third shows that erase and full EEPROM are not listed without
    // the job they belong to.
    const Case cases[] = {
        {coProgramFlash | coFlashEncrypted | coEraseFlash | coVerifyFlash | coProgramEeprom |
             coEepromEncrypted | coEepromFull,
         {"- programming FLASH", "- FLASH data are encrypted", "- erase FLASH during programming",
          "- full verify FLASH after programing", "- programming EEPROM",
          "- EEPROM data are encrypted", "- EEPROM will be fully programmed"}},
        {coVerifyFlash | coFlashEncrypted | coEraseFlash,
         {"- full verify FLASH", "- FLASH data are encrypted"}},
        {coEepromFull | coEraseFlash, {}},
    };
    // 0x37 accepts enciphered FLASH and EEPROM, so the first two cases pass the capability checks.
    Target.Caps = 0x37;
    for (const Case& c : cases) {
        Lines.clear();
        TExpectedStream s;
        s.Header(c.Options).Cmd(cmdReadRam, 0);
        ASSERT_TRUE(Play(s.Bytes()));
        std::vector<std::string> expected{"execute compiled data",
                                          "selected options in compiled file:"};
        expected.insert(expected.end(), c.List.begin(), c.List.end());
        // One line more than expected: the last is the timing line, matched by pattern because the
        // real tick clock is used here.
        ASSERT_EQ(Lines.size(), expected.size() + 1);
        EXPECT_EQ(std::vector<std::string>(Lines.begin(), Lines.end() - 1), expected);
        EXPECT_THAT(Lines.back(), MatchesRegex("executed in [0-9]+\\.[0-9][0-9] sec"));
    }
}

TEST_F(Player, TimeLineIsTheTickDifferenceInSeconds) {
    TExpectedStream s;
    s.Header(coProgramFlash).Cmd(cmdRun, 1);
    // 1230 ms between the first reading and the last; once across the wrap of the counter.
    for (const uint32_t start : {uint32_t{5000}, uint32_t{0xFFFFFE00}}) {
        auto now = std::make_shared<uint32_t>(start);
        // Each call returns the current value and then advances it by 1230, so consecutive
        // readings differ by 1230 ms. From 0xFFFFFE00 the second reading wraps to 718, and the
        // expected "1.23 sec" shows the difference is taken modulo 2^32. With a third reading the
        // last would lie 2460 ms after the first, so the line also pins two readings.
        Clock = [now] { return std::exchange(*now, *now + 1230); };
        Lines.clear();
        ASSERT_TRUE(Play(s.Bytes()));
        EXPECT_EQ(Lines.back(), "executed in 1.23 sec") << start;
    }
}

TEST_F(Player, HeaderTextIsShownWholeUnlessQuiet) {
    // 255 is the longest text one length byte can hold; 0 checks that an empty text gives no line.
    for (const size_t length : {size_t{0}, size_t{1}, size_t{255}}) {
        TMemoryStream stream;
        TCompiledHeader header;
        header.Signature = Target.Signature;
        header.BootPages = 8;
        header.Version = 2;
        header.Text = std::string(length, 'x');
        WriteCompiledHeader(stream, header);
        const uint8_t run[2] = {cmdRun, 1};
        // One Run record after the header, so each play ends normally.
        stream.WriteBuffer(run, 2);
        for (const bool quiet : {false, true}) {
            Lines.clear();
            ASSERT_TRUE(Play(stream.Bytes(), quiet));
            const bool shown = std::find(Lines.begin(), Lines.end(), header.Text) != Lines.end();
            // A non-quiet play shows the text as a line of its own only when it is not empty.
            EXPECT_EQ(shown, !quiet && length > 0) << length;
            if (quiet) {
                EXPECT_TRUE(Lines.empty());
            }
        }
    }
}

TEST_F(Player, UnknownRecordCodeIsRejected) {
    // 0x07 and 10 lie past the command codes 0 to 6, and 0xFD just below SetBuffer's 0xFE; the
    // message prints the code as two uppercase hex digits.
    for (const uint8_t code : {uint8_t{10}, uint8_t{0x07}, uint8_t{0xFD}}) {
        TExpectedStream s;
        s.Header(coProgramFlash).Cmd(cmdRun, 1);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Error: invalid command \"%02X\" in encryted file",
                      code);
        // The unknown code follows a valid Run record, so it is rejected while records are read,
        // not in the header.
        EXPECT_EQ(PlayError(With(s, {code, 0})), expected);
    }
}

TEST_F(Player, PlaysWhatTheCompilerWrites) {
    // A 100-byte buffer splits the 192-byte first segment into 100 and 92.
    Target.BufferSize = 100;
    Target.UseBootSection = false;
    TStreamCompiler compiler(Target, Target, [] { return TCipherKey{}; });
    TMemoryStream stream;
    TPrgData flash{{0, Counting(150)}};
    // 150 counting bytes padded with 0xFF to three 64-byte pages, so the segment ends on a page
    // boundary.
    flash[0].Data.resize(192, 0xFF);
    // 64 erased bytes at 0x1DC0 form a segment that ends exactly at the application end 0x1E00.
    flash.push_back({0x1DC0, std::vector<uint8_t>(64, 0xFF)});
    compiler.Compile(stream, flash, {{3, {9, 8}}},
                     {.ProgFlash = true, .Erase = true, .ProgEeprom = true});
    ASSERT_TRUE(PlayCompiled(stream, true, Target, Target, [](const std::string&) {}));
    // Without a boot section the last application page 0x1DC0 (7616) is erased first; EraseFlash
    // 116 covers the gap from 192 to 7616, (7616 - 192) / 64 = 116 pages, and leaves the address
    // at 0x1DC0, so no SetAddr precedes the last segment; no tail erase follows, as that segment
    // ends at 0x1E00; the EEPROM record comes last.
    EXPECT_THAT(Target.Log,
                ElementsAre("SetAddr 7616", "EraseFlash 1", "SetAddr 0", "SetBuffer 0 100",
                            "WriteFlash 1", "SetBuffer 0 92", "WriteFlash 1", "EraseFlash 116",
                            "SetBuffer 0 64", "WriteFlash 1", "SetAddr 3", "SetBuffer 0 2: 09 08",
                            "WriteEeprom 2 1"));
}

} // namespace
} // namespace varnos
