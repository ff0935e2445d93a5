// The bootloader commands over the in-memory link: frames, timeouts, retries, optional
// commands and the texts of their failures.
#include "EngineFixture.h"

#include <gmock/gmock.h>

namespace varnos::test {
namespace {

using ::testing::ElementsAre;
using Kind = TFakeCOM::TKind;

// The success byte this fixture's part reports; any other answer byte is treated as a result code.
constexpr uint8_t Ok = 0x30;

// Fixture for the engine over the in-memory link. Tests either script the answers with
// AnswerEachWrite or attach a Peer callback, then check the recorded events: timeouts, purges,
// writes and reads.
class CommandSetTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The case results show these roles. 25 is the base. 10 is the per-page erase factor (3
        // pages give 30). 15 is the flash write factor, scaled by buffer/page. 10 is also the
        // per-byte EEPROM factor. 7 is the wait for an early SetBuffer answer.
        App.Timeouts = {25, 10, 15, 10, 7, 0, 0};
        ConnectTo(); // PARTNAME: SRAM 1024, page 64, buffer 960, success byte $30
    }

    // Returns the exception text, or "(no failure)", so a call that wrongly succeeds shows up as a
    // mismatched message instead of going unnoticed.
    std::string FailureOf(const std::function<void()>& Call) {
        try {
            Call();
        } catch (const Exception& E) {
            return E.what();
        }
        return "(no failure)";
    }

    // The value of each SetTimeout the engine made, in order. This is the tool for checking
    // timeout arithmetic.
    std::vector<int32_t> TimeoutValues() const {
        std::vector<int32_t> Result;
        for (const auto& E : COM->Of(Kind::Timeout)) {
            Result.push_back(E.Value);
        }
        return Result;
    }
};

// Each simple command makes exactly four link calls: set a timeout, purge, write its CRC-framed
// command, and read one answer byte.
TEST_F(CommandSetTest, FramesAndTimeoutsOfTheSimpleCommands) {
    struct Case {
        const char* What;
        std::function<bool(TVarnostelica&)> Call;
        TByteArray Frame;
        int32_t Timeout;
        const char* TimeoutText;
        const char* WriteText;
    };
    // Worked values. SetAddr(0x1234567) keeps 0x234567, sent as 23 45 67 after 0xFF. An erase
    // count of 0 means 256 pages, so 256 x 10 = 2560. WriteFlash(1) waits 15 x 960 / 64 = 225.
    // WriteEeprom(8, 0) waits 8 x 10 x 256 = 20480. Single-unit cases whose product falls below 25
    // wait 25.
    const Case Cases[] = {
        {"SetAddr drops bits above 23",
         [](auto& E) { return E.SetAddr(0x1234567); },
         {0xFF, 0x23, 0x45, 0x67},
         25,
         "Cmd.SetAddr.SetTimeout() ",
         "Cmd.SetAddr.WriteLong() "},
        {"Run",
         [](auto& E) { return E.Run(0x5A); },
         {0x00, 0x5A},
         25,
         "Cmd.Run.SetTimeout() ",
         "Cmd.Run.WriteWord() "},
        {"EraseFlash 0 is 256 pages",
         [](auto& E) { return E.EraseFlash(uint8_t{0}); },
         {0x02, 0x00},
         2560,
         "Cmd.EraseFlash.SetTimeout() ",
         "Cmd.EraseFlash.WriteWord() "},
        {"EraseFlash 3 pages",
         [](auto& E) { return E.EraseFlash(uint8_t{3}); },
         {0x02, 0x03},
         30,
         "Cmd.EraseFlash.SetTimeout() ",
         "Cmd.EraseFlash.WriteWord() "},
        {"EraseFlash 1 page: Base is the floor",
         [](auto& E) { return E.EraseFlash(uint8_t{1}); },
         {0x02, 0x01},
         25,
         "Cmd.EraseFlash.SetTimeout() ",
         "Cmd.EraseFlash.WriteWord() "},
        {"VerifyFlash waits 10 x Base",
         [](auto& E) { return E.VerifyFlash(9); },
         {0x03, 0x09},
         250,
         "Cmd.VerifyFlash.SetTimeout() ",
         "Cmd.VerifyFlash.WriteWord() "},
        {"WriteFlash 1",
         [](auto& E) { return E.WriteFlash(1); },
         {0x01, 0x01},
         15 * 960 / 64,
         "Cmd.WriteFlash.SetTimeout() ",
         "Cmd.WriteFlash.WriteWord() "},
        {"WriteFlash 0 is 256",
         [](auto& E) { return E.WriteFlash(0); },
         {0x01, 0x00},
         256 * 15 * 960 / 64,
         "Cmd.WriteFlash.SetTimeout() ",
         "Cmd.WriteFlash.WriteWord() "},
        {"WriteEeprom 8 bytes 0 times is 256",
         [](auto& E) { return E.WriteEeprom(8, 0); },
         {0x05, 0x00},
         8 * 10 * 256,
         "Cmd.WriteEeprom.SetTimeout() ",
         "Cmd.WriteEeprom.WriteWord() "},
        {"WriteEeprom 1 byte once: Base",
         [](auto& E) { return E.WriteEeprom(1, 1); },
         {0x05, 0x01},
         25,
         "Cmd.WriteEeprom.SetTimeout() ",
         "Cmd.WriteEeprom.WriteWord() "},
    };
    for (const Case& C : Cases) {
        // Events are cleared per case so the index checks below see only this command's link
        // calls.
        COM->Events.clear();
        AnswerEachWrite({{Ok}});
        EXPECT_TRUE(C.Call(*Engine)) << C.What;
        ASSERT_EQ(COM->Events.size(), 4u) << C.What;
        EXPECT_EQ(COM->Events[0].Kind, Kind::Timeout) << C.What;
        EXPECT_EQ(COM->Events[0].Value, C.Timeout) << C.What;
        EXPECT_EQ(COM->Events[0].Descr, C.TimeoutText) << C.What;
        EXPECT_EQ(COM->Events[1].Kind, Kind::Purge) << C.What;
        EXPECT_EQ(COM->Events[2].Bytes, WithCrc(C.Frame)) << C.What;
        EXPECT_EQ(COM->Events[2].Descr, C.WriteText) << C.What;
        EXPECT_EQ(COM->Events[3].Kind, Kind::Read) << C.What;
    }
}

TEST_F(CommandSetTest, TimeoutProductsNeverWrap) {
    // With 100000000 as the EEPROM factor, WriteEeprom(1000, 0) would need 1000 x 100000000 x 256,
    // far beyond 32 bits. The engine must clamp to INT32_MAX instead of wrapping to a small or
    // negative value. The engine reconnects before the write so that it runs under these timeouts.
    App.Timeouts = {25, 0, 0, 100000000, 0, 0, 0};
    Engine->Disconnect();
    ConnectTo();
    AnswerEachWrite({{Ok}});
    EXPECT_TRUE(Engine->WriteEeprom(1000, 0));
    EXPECT_THAT(TimeoutValues(), ElementsAre(INT32_MAX));
}

TEST_F(CommandSetTest, NotConnectedOrPreconditionsUnmetSendsNothing) {
    uint8_t Buffer[4];
    // While connected, a zero-size EEPROM write, a null read buffer and a zero-size RAM read are
    // each rejected with false.
    EXPECT_FALSE(Engine->WriteEeprom(0, 1));
    EXPECT_FALSE(Engine->ReadEeprom(nullptr, 4, 0));
    EXPECT_FALSE(Engine->ReadRam(Buffer, 0, 0));
    Engine->Disconnect();
    // Events are cleared only after the disconnect, so the empty check at the end covers the calls
    // made while disconnected.
    COM->Events.clear();
    EXPECT_FALSE(Engine->SetAddr(0));
    EXPECT_FALSE(Engine->SetBuffer(Buffer, 4, bmBuffer));
    EXPECT_FALSE(Engine->Run(1));
    EXPECT_FALSE(Engine->EraseFlash(uint8_t{1}));
    EXPECT_FALSE(Engine->VerifyFlash(1));
    EXPECT_FALSE(Engine->WriteFlash(1));
    EXPECT_FALSE(Engine->WriteEeprom(4, 1));
    EXPECT_FALSE(Engine->ReadEeprom(Buffer, 4, 0));
    EXPECT_FALSE(Engine->ReadRam(Buffer, 4, 0));
    EXPECT_TRUE(COM->Events.empty());
}

TEST_F(CommandSetTest, InvalidChecksumAnswersResendUpToSixFrames) {
    // Five complaints followed by success take six writes of the same frame.
    AnswerEachWrite({{rcInvalidChecksum},
                     {rcInvalidChecksum},
                     {rcInvalidChecksum},
                     {rcInvalidChecksum},
                     {rcInvalidChecksum},
                     {Ok}});
    EXPECT_TRUE(Engine->SetAddr(0x10));
    EXPECT_EQ(COM->Writes().size(), 6u);

    COM->Events.clear();
    // Seven complaints are scripted, but the engine stops after six identical frames. The timeout
    // is set once before the first send, not per attempt.
    AnswerEachWrite(std::vector<TByteArray>(7, {rcInvalidChecksum}));
    EXPECT_EQ(FailureOf([&] { Engine->SetAddr(0x10); }),
              "Cmd.SetAddr.ResCheck()  Error: Invalid checksum");
    EXPECT_EQ(COM->Writes().size(), 6u);
    for (const auto& W : COM->Writes()) {
        EXPECT_EQ(W, WithCrc({0xFF, 0x00, 0x00, 0x10}));
    }
    EXPECT_EQ(COM->Of(Kind::Timeout).size(), 1u); // set once for all sends
}

// An empty answer fails in ReadByte with the link's read error. An answer byte other than success
// fails in ResCheck with its error text. Codes outside the known set are shown in hex, as 7E and
// 05.
TEST_F(CommandSetTest, FailureTextsOfTheSimpleCommands) {
    struct Case {
        std::function<void(TVarnostelica&)> Call;
        TByteArray Answer;
        std::string Message;
    };
    const Case Cases[] = {
        {[](auto& E) { E.SetAddr(0); }, {}, "Cmd.SetAddr.ReadByte() ICOM: read error."},
        {[](auto& E) { E.SetAddr(0); },
         {rcAddressOutOfBounds},
         "Cmd.SetAddr.ResCheck()  Error: Address out of bounds"},
        {[](auto& E) { E.Run(1); }, {0x7E}, "Cmd.Run.ResCheck()  Error: 7E operation failed"},
        {[](auto& E) { E.EraseFlash(uint8_t{1}); },
         {},
         "Cmd.EraseFlash.ReadByte() ICOM: read error."},
        {[](auto& E) { E.EraseFlash(uint8_t{1}); },
         {rcProgrammingFailed},
         "Cmd.EraseFlash.ResCheck()  Error: Programming failed"},
        {[](auto& E) { E.VerifyFlash(1); },
         {rcVerifyFailed},
         "Cmd.VerifyFlash.ResCheck()  Error: Verify failed"},
        {[](auto& E) { E.VerifyFlash(1); }, {}, "Cmd.VerifyFlash.ReadByte() ICOM: read error."},
        {[](auto& E) { E.WriteFlash(1); },
         {rcDecryptionFailed},
         "Cmd.WriteFlash.ResCheck()  Error: Decryption failed"},
        {[](auto& E) { E.WriteFlash(1); }, {}, "Cmd.WriteFlash.ReadByte() ICOM: read error."},
        {[](auto& E) { E.WriteEeprom(1, 1); },
         {0x05},
         "Cmd.EepromWrite.ResCheck()  Error: 05 operation failed"},
        {[](auto& E) { E.WriteEeprom(1, 1); }, {}, "Cmd.WriteEeprom.ReadByte() ICOM: read error."},
    };
    for (const Case& C : Cases) {
        AnswerEachWrite({C.Answer});
        EXPECT_EQ(FailureOf([&] { C.Call(*Engine); }), C.Message);
    }
}

TEST_F(CommandSetTest, RunSucceedsWithoutAnswer) {
    // Run needs no answer: it returns true after its single write, with nothing scripted to read.
    EXPECT_TRUE(Engine->Run(1));
    EXPECT_EQ(COM->Writes().size(), 1u);
}

TEST_F(CommandSetTest, RefusedOptionalCommandsClearTheirBitAndAreNotSentAgain) {
    struct Case {
        int32_t Bit;
        std::function<bool(TVarnostelica&)> Call;
        std::string Message;
    };
    uint8_t Buffer[8];
    const Case Cases[] = {
        {spVerifyFlash, [](auto& E) { return E.VerifyFlash(1); },
         "Error: No bootloader support for verify FLASH"},
        {spWriteEeprom, [](auto& E) { return E.WriteEeprom(4, 1); },
         "Error: No bootloader support for writing EEPROM content"},
        {spReadEeprom, [&](auto& E) { return E.ReadEeprom(Buffer, 8, 0); },
         "Error: No bootloader support for reading EEPROM"},
        {spReadRam, [&](auto& E) { return E.ReadRam(Buffer, 8, 0x60); },
         "Error: No bootloader support for reading SRAM"},
    };
    // The support mask the fixture's part starts with. Each refused command must clear exactly its
    // own bit from it.
    int32_t Expected = 0xF00;
    for (const Case& C : Cases) {
        App.ChangedCount = 0;
        // The read commands get their address command answered first.
        AnswerEachWrite({{C.Bit == spReadEeprom || C.Bit == spReadRam ? Ok : rcInvalidCommand},
                         {rcInvalidCommand}});
        EXPECT_EQ(FailureOf([&] { C.Call(*Engine); }), C.Message);
        Expected &= ~C.Bit;
        EXPECT_EQ(Engine->GetSupport(), Expected);
        // Each refusal notifies the application exactly once.
        EXPECT_EQ(App.ChangedCount, 1);
        COM->Events.clear();
        // Once the bit is gone, the same call returns false without touching the link.
        EXPECT_FALSE(C.Call(*Engine));
        EXPECT_TRUE(COM->Events.empty());
    }
    EXPECT_EQ(Engine->GetState(), tsConnected); // a refusal does not end the connection
}

TEST_F(CommandSetTest, SetBufferSendsFrameAndDataWhenTheDeviceIsSilentAtFirst) {
    const TByteArray Data = {1, 2, 3, 4, 5};
    // The device stays silent after the header. The engine waits the short 7 and sends the data
    // anyway, then waits base x size, 25 x 5 = 125, for the final answer.
    AnswerEachWrite({{}, {Ok}});
    EXPECT_TRUE(Engine->SetBuffer(Data.data(), 5, bmBuffer));
    // The header is 0xFE, then the mode byte (0 for bmBuffer), then the size in two bytes, high
    // byte first. The data block follows with its own CRC.
    EXPECT_THAT(COM->Writes(), ElementsAre(WithCrc({0xFE, 0x00, 0x00, 0x05}), WithCrc(Data)));
    EXPECT_THAT(TimeoutValues(), ElementsAre(25, 7, 25 * 5));
    const auto Timeouts = COM->Of(Kind::Timeout);
    EXPECT_EQ(Timeouts[0].Descr, "Cmd.SetBuffer.SetTimeout(1) ");
    // The short wait for an early answer is set with an empty step text.
    EXPECT_EQ(Timeouts[1].Descr, "");
    EXPECT_EQ(Timeouts[2].Descr, "Cmd.SetBuffer.SetTimeout(2) ");
}

TEST_F(CommandSetTest, SetBufferEarlySuccessAnswerAlsoLetsTheDataGo) {
    const TByteArray Data = {9};
    // An early success answer to the header also lets the data go; the engine still reads a second
    // answer after it.
    AnswerEachWrite({{Ok}, {Ok}});
    EXPECT_TRUE(Engine->SetBuffer(Data.data(), 1, bmRam));
    EXPECT_THAT(COM->Writes(), ElementsAre(WithCrc({0xFE, 0x01, 0x00, 0x01}), WithCrc(Data)));
}

TEST_F(CommandSetTest, SetBufferFailures) {
    // 1025 bytes, so the one-over-SRAM case has a full block to point at.
    const TByteArray Data(1025, 0xAB);
    struct Case {
        const char* What;
        int32_t Size;
        uint8_t Mode;
        std::vector<TByteArray> Answers;
        std::string Message;
        size_t Writes;
    };
    // Write counts per case. An early refusal stops after the header (1). Six early checksum
    // complaints resend only the header (6). Six final complaints resend header and data each time
    // (6 x 2 = 12). A missing final answer happens after both writes (2). A bad size or an
    // unsupported cipher mode sends nothing (0).
    const Case Cases[] = {
        {"early refusal",
         4,
         bmBuffer,
         {{rcAddressOutOfBounds}},
         "Cmd.SetBuffer.ResCheck(1)  Error: Address out of bounds",
         1},
        {"six early checksum answers", 4, bmBuffer, std::vector<TByteArray>(6, {rcInvalidChecksum}),
         "Cmd.SetBuffer.ResCheck(2)  Error: Invalid checksum", 6},
        {"six final checksum answers",
         4,
         bmBuffer,
         {{},
          {rcInvalidChecksum},
          {},
          {rcInvalidChecksum},
          {},
          {rcInvalidChecksum},
          {},
          {rcInvalidChecksum},
          {},
          {rcInvalidChecksum},
          {},
          {rcInvalidChecksum}},
         "Cmd.SetBuffer.ResCheck(2)  Error: Invalid checksum",
         12},
        {"final refusal",
         4,
         bmBuffer,
         {{}, {rcProgrammingFailed}},
         "Cmd.SetBuffer.ResCheck(2)  Error: Programming failed",
         2},
        {"no final answer", 4, bmBuffer, {}, "Cmd.SetBuffer.ReadByte() ICOM: read error.", 2},
        {"one byte more than SRAM",
         1025,
         bmBuffer,
         {},
         "Cmd.SetBuffer Error: Size excide limits",
         0},
        {"negative size", -1, bmBuffer, {}, "Cmd.SetBuffer Error: Size excide limits", 0},
        {"cipher header without decryption",
         16,
         bmCryptHeader,
         {},
         "Cmd.SetBuffer Error: No support of decryption by booloader",
         0},
        {"cipher data without decryption",
         16,
         bmCryptData,
         {},
         "Cmd.SetBuffer Error: No support of decryption by booloader",
         0},
    };
    for (const Case& C : Cases) {
        COM->Events.clear();
        AnswerEachWrite(C.Answers);
        EXPECT_EQ(FailureOf([&] { Engine->SetBuffer(Data.data(), C.Size, C.Mode); }), C.Message)
            << C.What;
        EXPECT_EQ(COM->Writes().size(), C.Writes) << C.What;
    }
    // A checksum complaint, then success: the whole frame and data go again.
    COM->Events.clear();
    // Complaint, then silence, then success: the header goes twice and the data once, three writes
    // in all.
    AnswerEachWrite({{rcInvalidChecksum}, {}, {Ok}});
    // 1024 bytes, all of SRAM, is the largest size accepted.
    EXPECT_TRUE(Engine->SetBuffer(Data.data(), 1024, bmBuffer)); // all of SRAM is allowed
    EXPECT_EQ(COM->Writes().size(), 3u);
}

TEST_F(CommandSetTest, SetBufferCipherModesWithDecryptionSupport) {
    Engine->Disconnect();
    // After reconnecting with PartIdent(0x37), the scripted 0x37 answer counts as success. The
    // crypt header is accepted and framed with mode byte 0xFE.
    ConnectTo(PartIdent(0x37));
    const TByteArray Data(16, 0x11);
    AnswerEachWrite({{}, {0x37}});
    EXPECT_TRUE(Engine->SetBuffer(Data.data(), 16, bmCryptHeader));
    EXPECT_EQ(COM->Writes()[0], WithCrc({0xFE, 0xFE, 0x00, 0x10}));
}

TEST_F(CommandSetTest, SetBufferOfNothingWaitsAtLeastBase) {
    // Even a zero-size block waits at least the base of 25 for its final answer, not 25 x 0.
    AnswerEachWrite({{}, {Ok}});
    EXPECT_TRUE(Engine->SetBuffer(nullptr, 0, bmBuffer));
    EXPECT_THAT(TimeoutValues(), ElementsAre(25, 7, 25));
}

// A device answering read commands from its memory, byte i of EEPROM being i mod 251.
class ReadDevice {
public:
    explicit ReadDevice(TFakeCOM& Com) : FCom(Com) {}

    int32_t Address = 0;
    std::vector<int32_t> SetAddrs;
    std::vector<int> ReadCounts;
    int BadCrcLeft = 0;              // chunks answered with a damaged CRC
    std::vector<uint8_t> OnlyAnswer; // answer every read command with this alone

    // SetAddr frames are 6 bytes with their CRC, and read frames are 4. Other frames get no
    // answer. Each read answer is the data, then its CRC, then the success byte.
    void operator()(const TByteArray& Frame) {
        if (Frame.size() == 6 && Frame[0] == cmdSetAddr) {
            // The 24-bit address arrives high byte first.
            Address = (Frame[1] << 16) | (Frame[2] << 8) | Frame[3];
            SetAddrs.push_back(Address);
            FCom.Answer({Ok});
        } else if (Frame.size() == 4 && (Frame[0] == cmdReadEeprom || Frame[0] == cmdReadRam)) {
            // A count byte of 0 stands for 256, matching the engine's encoding of full chunks.
            const int N = Frame[1] == 0 ? 256 : Frame[1];
            ReadCounts.push_back(N);
            if (!OnlyAnswer.empty()) {
                FCom.Answer(OnlyAnswer);
                return;
            }
            TByteArray Data;
            for (int I = 0; I < N; ++I) {
                Data.push_back(static_cast<uint8_t>((Address + I) % 251));
            }
            TByteArray Answer = WithCrc(Data);
            if (BadCrcLeft > 0) {
                --BadCrcLeft;
                // Flipping one CRC bit makes the chunk fail the engine's check. The device has
                // already moved on, though, since Address still advances below.
                Answer.back() ^= 0x01;
            }
            Answer.push_back(Ok);
            FCom.Answer(Answer);
            // The device's address advances even for a damaged chunk, so the engine has to send
            // SetAddr again before it re-reads.
            Address += N;
        }
    }

private:
    TFakeCOM& FCom;
};

TEST_F(CommandSetTest, ReadEepromInChunksWithOneAddressCommand) {
    auto Device = std::make_shared<ReadDevice>(*COM);
    COM->Peer = [Device](const TByteArray& F) { (*Device)(F); };
    TByteArray Buffer(300);
    ASSERT_TRUE(Engine->ReadEeprom(Buffer.data(), 300, 0x10));
    EXPECT_THAT(Device->SetAddrs, ElementsAre(0x10));
    EXPECT_THAT(Device->ReadCounts, ElementsAre(256, 44));
    for (int I = 0; I < 300; ++I) {
        // The expected bytes follow ReadDevice's i mod 251 rule. Any chunk boundary error or lost
        // byte would shift the values.
        ASSERT_EQ(Buffer[I], (0x10 + I) % 251) << I;
    }
    EXPECT_EQ(COM->Writes()[1], WithCrc({cmdReadEeprom, 0x00}));
    EXPECT_EQ(COM->Writes()[2], WithCrc({cmdReadEeprom, 44}));
    // Base for the command, Base x n for the bulk, Base again for CRC and result.
    EXPECT_THAT(TimeoutValues(), ElementsAre(25, 25, 25 * 256, 25, 25, 25 * 44, 25));
}

TEST_F(CommandSetTest, ReadRamUsesItsOwnCodeAndTexts) {
    auto Device = std::make_shared<ReadDevice>(*COM);
    COM->Peer = [Device](const TByteArray& F) { (*Device)(F); };
    TByteArray Buffer(2);
    ASSERT_TRUE(Engine->ReadRam(Buffer.data(), 2, 0x60));
    // The RAM read sends its count of 2 under its own command code, and its step texts name
    // ReadRam.
    EXPECT_EQ(COM->Writes()[1], WithCrc({cmdReadRam, 0x02}));
    EXPECT_EQ(COM->Of(Kind::Write)[1].Descr, "Cmd.ReadRam.WriteWord(1) ");
    EXPECT_EQ(Buffer, (TByteArray{0x60, 0x61}));
}

TEST_F(CommandSetTest, ReadOfOneByteKeepsTheBaseTimeout) {
    auto Device = std::make_shared<ReadDevice>(*COM);
    COM->Peer = [Device](const TByteArray& F) { (*Device)(F); };
    uint8_t Byte = 0;
    ASSERT_TRUE(Engine->ReadEeprom(&Byte, 1, 7));
    EXPECT_EQ(Byte, 7);
    // With a single byte the data wait equals the base, and only two timeouts are set in all.
    EXPECT_THAT(TimeoutValues(), ElementsAre(25, 25));
}

TEST_F(CommandSetTest, ReadChunkWithBadCrcIsReadAgainAfterItsAddress) {
    auto Device = std::make_shared<ReadDevice>(*COM);
    COM->Peer = [Device](const TByteArray& F) { (*Device)(F); };
    Device->BadCrcLeft = 1;
    TByteArray Buffer(300);
    ASSERT_TRUE(Engine->ReadEeprom(Buffer.data(), 300, 0x10));
    // The damaged first chunk moved the device on; the engine set the address back.
    EXPECT_THAT(Device->SetAddrs, ElementsAre(0x10, 0x10));
    // The first chunk's 256 bytes are read twice, once damaged and once clean, then the 44-byte
    // tail.
    EXPECT_THAT(Device->ReadCounts, ElementsAre(256, 256, 44));
    EXPECT_EQ(Buffer[299], (0x10 + 299) % 251);

    Device->BadCrcLeft = 6;
    Device->SetAddrs.clear();
    Device->ReadCounts.clear();
    EXPECT_EQ(FailureOf([&] { Engine->ReadEeprom(Buffer.data(), 300, 0x10); }),
              "Cmd.ReadEeprom.ResCheck()  Error: Invalid checksum");
    // Six damaged chunks use up the retries without ever reaching the tail. The address is sent
    // seven times: once at the start and once after each damaged chunk.
    EXPECT_THAT(Device->ReadCounts, ElementsAre(256, 256, 256, 256, 256, 256));
    EXPECT_EQ(Device->SetAddrs.size(), 7u);
}

TEST_F(CommandSetTest, ReadAnsweredWithAResultCodeAlone) {
    auto Device = std::make_shared<ReadDevice>(*COM);
    COM->Peer = [Device](const TByteArray& F) { (*Device)(F); };
    TByteArray Buffer(10);
    // A result code in place of data fails in ResCheck with that code's text, for both EEPROM and
    // RAM reads.
    Device->OnlyAnswer = {rcAddressOutOfBounds};
    EXPECT_EQ(FailureOf([&] { Engine->ReadEeprom(Buffer.data(), 10, 0); }),
              "Cmd.ReadEeprom.ResCheck()  Error: Address out of bounds");
    Device->OnlyAnswer = {rcAddressOutOfBounds};
    EXPECT_EQ(FailureOf([&] { Engine->ReadRam(Buffer.data(), 10, 0x60); }),
              "Cmd.ReadRam.ResCheck()  Error: Address out of bounds");
    // A lone success byte is no data: read again, six times, then the checksum failure.
    Device->OnlyAnswer = {Ok};
    Device->ReadCounts.clear();
    EXPECT_EQ(FailureOf([&] { Engine->ReadEeprom(Buffer.data(), 10, 0); }),
              "Cmd.ReadEeprom.ResCheck()  Error: Invalid checksum");
    EXPECT_EQ(Device->ReadCounts.size(), 6u);
}

TEST_F(CommandSetTest, ReadWithoutAnyAnswerFailsOnTheFirstByte) {
    // SetAddr is answered, but the read gets nothing, so the failure names the first ReadByte of
    // the read command.
    AnswerEachWrite({{Ok}});
    TByteArray Buffer(10);
    EXPECT_EQ(FailureOf([&] { Engine->ReadEeprom(Buffer.data(), 10, 0); }),
              "Cmd.ReadEeprom.ReadByte(1) ICOM: read error.");
    AnswerEachWrite({{Ok}});
    EXPECT_EQ(FailureOf([&] { Engine->ReadRam(Buffer.data(), 10, 0); }),
              "Cmd.ReadRam.ReadByte(1) ICOM: read error.");
}

// The step texts each link call of a command gets, in order (reads and timeouts alike).
std::vector<std::string> StepTexts(const TFakeCOM& COM) {
    std::vector<std::string> Result;
    for (const auto& E : COM.Events) {
        if (E.Kind == Kind::Timeout || E.Kind == Kind::Write || E.Kind == Kind::Read) {
            Result.push_back(E.Descr);
        }
    }
    return Result;
}

TEST_F(CommandSetTest, StepTextsOfTheReadCommandsAndSetBuffer) {
    auto Device = std::make_shared<ReadDevice>(*COM);
    COM->Peer = [Device](const TByteArray& F) { (*Device)(F); };
    TByteArray Buffer(3);
    ASSERT_TRUE(Engine->ReadEeprom(Buffer.data(), 3, 0));
    // Order per read: command timeout, command write, two answer bytes, data timeout and read, CRC
    // timeout and read, and a final result byte.
    EXPECT_THAT(StepTexts(*COM),
                ElementsAre("Cmd.SetAddr.SetTimeout() ", "Cmd.SetAddr.WriteLong() ",
                            "Cmd.SetAddr.ReadByte() ", "Cmd.ReadEeprom.SetTimeout(1) ",
                            "Cmd.ReadEeprom.WriteWord() ", "Cmd.ReadEeprom.ReadByte(1) ",
                            "Cmd.ReadEeprom.ReadByte(2) ", "Cmd.ReadEeprom.SetTimeout(2) ",
                            "Cmd.ReadEeprom.ReadData() ", "Cmd.ReadEeprom.SetTimeout(3) ",
                            "Cmd.ReadEeprom.ReadCRC() ", "Cmd.ReadEeprom.ReadByte(3) "));
    COM->Events.clear();
    ASSERT_TRUE(Engine->ReadRam(Buffer.data(), 3, 0x60));
    EXPECT_THAT(StepTexts(*COM),
                ElementsAre("Cmd.SetAddr.SetTimeout() ", "Cmd.SetAddr.WriteLong() ",
                            "Cmd.SetAddr.ReadByte() ", "Cmd.ReadRam.SetTimeout(1) ",
                            "Cmd.ReadRam.WriteWord(1) ", "Cmd.ReadRam.ReadByte(1) ",
                            "Cmd.ReadRam.ReadByte(2) ", "Cmd.ReadRam.SetTimeout(2) ",
                            "Cmd.ReadRam.ReadData() ", "Cmd.ReadRam.SetTimeout(3) ",
                            "Cmd.ReadRam.ReadCRC() ", "Cmd.ReadRam.ReadByte(3) "));
    COM->Events.clear();
    AnswerEachWrite({{}, {Ok}});
    ASSERT_TRUE(Engine->SetBuffer(Buffer.data(), 3, bmBuffer));
    // The two empty texts are the short early-answer wait and the read that found the device
    // silent.
    EXPECT_THAT(StepTexts(*COM),
                ElementsAre("Cmd.SetBuffer.SetTimeout(1) ", "Cmd.SetBuffer.WriteLong() ", "", "",
                            "Cmd.SetBuffer.SetTimeout(2) ", "Cmd.SetBuffer.WriteData() ",
                            "Cmd.SetBuffer.ReadByte() "));
}

TEST(ResultTexts, ErrorTextAndResCheck) {
    // Codes 0xC0 through 0xC5 have names. Any other code is shown as two uppercase hex digits
    // followed by "operation failed".
    EXPECT_EQ(TVarnostelica::ErrorText(0xC0), "Error: Verify failed");
    EXPECT_EQ(TVarnostelica::ErrorText(0xC1), "Error: Invalid command");
    EXPECT_EQ(TVarnostelica::ErrorText(0xC2), "Error: Invalid checksum");
    EXPECT_EQ(TVarnostelica::ErrorText(0xC3), "Error: Address out of bounds");
    EXPECT_EQ(TVarnostelica::ErrorText(0xC4), "Error: Decryption failed");
    EXPECT_EQ(TVarnostelica::ErrorText(0xC5), "Error: Programming failed");
    EXPECT_EQ(TVarnostelica::ErrorText(0x07), "Error: 07 operation failed");
    EXPECT_EQ(TVarnostelica::ErrorText(0xC6), "Error: C6 operation failed");

    TRecordingApp App;
    TVarnostelica Engine(App, TDeviceTable());
    // Before any identification the success byte is 0.
    EXPECT_NO_THROW(Engine.ResCheck(0x00, "x"));
    try {
        Engine.ResCheck(rcAddressOutOfBounds, "");
        ADD_FAILURE();
    } catch (const Exception& E) {
        // An empty prefix leaves the bare error text. A prefix ending in a space, as the commands
        // pass it, yields the two spaces seen in their messages.
        EXPECT_STREQ(E.what(), "Error: Address out of bounds");
    }
    try {
        Engine.ResCheck(0x7E, "Cmd.Run.ResCheck() ");
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "Cmd.Run.ResCheck()  Error: 7E operation failed");
    }
}

} // namespace
} // namespace varnos::test
