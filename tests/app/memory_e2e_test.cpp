// The EEPROM and SRAM pages against the simulated device on a pseudo-terminal: the six buttons
// through the window and the real engine, compared with what the device's memories hold.
#include "ConnectWatchdog.h"
#include "FakeDialogs.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "app/LocationInfo.h"
#include "app/Main.h"
#include "app/MemoryPage.h"
#include "app/ProgrammingPage.h"
#include "tools/sim/BootSim.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace varnos {
namespace {

// Folder of the demo test data; its PartDescriptionFiles subfolder is what Open links in unless a
// test passes another folder.
const std::string kDemo = std::string(VARNOS_TEST_DATA_DIR) + "/demo";

TByteArray Pattern(size_t Size, uint8_t Seed) {
    TByteArray Bytes(Size);
    for (size_t I = 0; I < Size; ++I)
        Bytes[I] = static_cast<uint8_t>(Seed + I * 7 + I / 256);
    return Bytes;
}

// Two lowercase hex digits per key byte, in key order. Digits has room for the two digits and the
// terminator. The result is queued as the answer to the key prompt.
std::string HexOf(const bootsim::CipherKey& Key) {
    std::string Text;
    char Digits[3];
    for (const uint8_t B : Key) {
        std::snprintf(Digits, sizeof Digits, "%02x", B);
        Text += Digits;
    }
    return Text;
}

// One Intel HEX data record.
std::string HexRecord(uint16_t Address, const TByteArray& Data) {
    // ":LLAAAA00" is nine characters plus the terminator, so 16 is enough. Record type 00 marks a
    // data record.
    char Part[16];
    std::snprintf(Part, sizeof Part, ":%02X%04X00", unsigned(Data.size()), unsigned(Address));
    std::string Line = Part;
    // The checksum sums the byte count, the address high and low bytes and every data byte, then
    // takes the two's complement of the low byte. For example, HexRecord($1F0, {$AB}) sums 1 + $01
    // + $F0 + $AB = $19D, so the checksum is $100 - $9D = $63 and the record is ":0101F000AB63".
    unsigned Sum = unsigned(Data.size()) + (Address >> 8) + (Address & 0xFF);
    for (const uint8_t B : Data) {
        std::snprintf(Part, sizeof Part, "%02X", B);
        Line += Part;
        Sum += B;
    }
    // The final mask turns $100 into $00 when the sum's low byte is already zero.
    std::snprintf(Part, sizeof Part, "%02X\n", (0x100 - (Sum & 0xFF)) & 0xFF);
    return Line + Part;
}

// Each test calls Open before using Sim, Form or Watchdog, which are all null until then. Members
// are destroyed in reverse order: the watchdog and form go before the simulator, and the temporary
// folder goes last.
class MemoryPagesOnDevice : public ::testing::Test {
protected:
    TTempFolder Folder;
    test::TFakeDialogs Dialogs;
    std::unique_ptr<bootsim::PtyServer> Sim;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<test::TConnectWatchdog> Watchdog;
    // Set by Open and written into the device there. They are the reference for what a read must
    // show and for the bytes a write must leave alone.
    TByteArray EepromAtStart;
    TByteArray RamAtStart;

    // The window on a device of this kind, whose memories hold patterns; PartFolder is the
    // folder of the part description files the engine names.
    void Open(bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8(),
              const std::string& PartFolder = kDemo + "/PartDescriptionFiles",
              const std::string& MoreSettings = {}) {
        // The tools folder holds only a link named PartDescriptionFiles to PartFolder, and
        // AVR_TOOLS_PATH is set to that folder. create_symlink throws if the link already exists,
        // so Open can run only once per test.
        std::filesystem::create_directories(Folder.Path() / "tools");
        std::filesystem::create_symlink(PartFolder,
                                        Folder.Path() / "tools" / "PartDescriptionFiles");
        qputenv("AVR_TOOLS_PATH", QByteArray::fromStdString(Folder.File("tools")));
        // For Mega8, Config.ramEnd() is the $460 bytes that the SRAM view shows, as ReadBoth and
        // the first test confirm.
        Sim = std::make_unique<bootsim::PtyServer>(Config);
        EepromAtStart = Pattern(Config.eepromSize, 0x11);
        RamAtStart = Pattern(Config.ramEnd(), 0x33);
        Sim->withDevice([this](bootsim::Device& D) {
            D.eeprom() = EepromAtStart;
            D.ram() = RamAtStart;
        });
        // The settings point the window at the simulator's pseudo-terminal slave. MoreSettings is
        // appended after the System section's lines.
        TTempFolder::Write(Folder.File("Varnostelica.ini"),
                           "[System]\r\nSign=BOOT\r\nPort=" + Sim->slavePath() + "\r\n" +
                               MoreSettings);
        // A device table with the simulator's header and one line for this configuration only.
        TTempFolder::Write(Folder.File("Varnostelica.dev"),
                           std::string(bootsim::kDeviceTableHeader) + "\r\n" + Config.tableLine() +
                               "\r\n");
        TMainFormOptions Options;
        Options.Dialogs = &Dialogs;
        Options.SettingsFile = Folder.File("Varnostelica.ini");
        Options.DeviceTableFile = Folder.File("Varnostelica.dev");
        Form = std::make_unique<TMainForm>(std::move(Options));
        // An ASSERT here only leaves Open. The failure message is the error texts collected by the
        // fake dialogs.
        ASSERT_NE(Form->EngineOrNull(), nullptr)
            << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
        Watchdog = std::make_unique<test::TConnectWatchdog>(*Form);
        Form->show();
    }

    // Copies the whole model buffer from position 0, which is the view as a test compares it with
    // the device.
    TByteArray View(TMemoryPage& Page) const {
        TByteArray Bytes(static_cast<size_t>(Page.Model().DataSize()));
        Page.Model().ReadBuffer(Bytes.data(), 0, Page.Model().DataSize());
        return Bytes;
    }
    // The lambda returns by value, so the caller gets a copy taken inside withDevice.
    TByteArray DeviceEeprom() {
        return Sim->withDevice([](bootsim::Device& D) { return D.eeprom(); });
    }
    TByteArray DeviceRam() {
        return Sim->withDevice([](bootsim::Device& D) { return D.ram(); });
    }
    // The user overwrites a byte and marks it, or only overwrites it.
    static void Edit(TMemoryPage& Page, int32_t Pos, uint8_t Value, bool Marked) {
        // Without a mark the byte changes only in the view. Tests use this to show that a write
        // with marks leaves such bytes out.
        Page.Model().SetByte(Pos, Value);
        if (Marked) {
            Page.Model().SetChanged(Pos, true);
            Page.Model().SetModified(true);
        }
    }
    // The plain text of TS1. Tests search it for messages and append it to failing expectations.
    std::string Protocol() const { return Form->TS1->PlainText().toStdString(); }
    // Reads TS3 and then TS4, and demands that both views equal the start patterns. This is the
    // EEPROM and SRAM base state most tests edit from.
    void ReadBoth() {
        Form->TS3->BtnRead->click();
        Form->TS4->BtnRead->click();
        ASSERT_EQ(View(*Form->TS3), EepromAtStart) << Protocol();
        ASSERT_EQ(View(*Form->TS4), RamAtStart) << Protocol();
    }
};

// Write stays disabled until a read has filled the view. The SRAM view is $60 bytes of registers
// and I/O plus 1024 bytes of SRAM. A read connects on its own and ends disconnected again.
TEST_F(MemoryPagesOnDevice, ReadingFillsTheViewsWithTheDevicesMemories) {
    Open();
    EXPECT_FALSE(Form->TS3->BtnWrite->isEnabled());
    EXPECT_FALSE(Form->TS4->BtnWrite->isEnabled());
    ReadBoth();
    EXPECT_EQ(Form->TS4->Model().DataSize(), 0x60 + 1024);
    for (TMemoryPage* Page : {Form->TS3, Form->TS4}) {
        EXPECT_FALSE(Page->Model().AnyChanged());
        EXPECT_FALSE(Page->Model().Modified());
        EXPECT_TRUE(Page->BtnWrite->isEnabled());
    }
    EXPECT_TRUE(Form->TS3->BtnSave->isEnabled());
    EXPECT_TRUE(Form->TS3->BtnLoad->isEnabled());
    const std::string Lines = Protocol();
    EXPECT_NE(Lines.find("Reading EEPROM..."), std::string::npos) << Lines;
    EXPECT_NE(Lines.find("Reading SRAM..."), std::string::npos) << Lines;
    EXPECT_EQ(Form->EngineOrNull()->GetState(), tsDisconnected);
    EXPECT_EQ(Dialogs.Beeps, 0) << Lines;
}

// After a manual connect, reads keep the connection. A second click on the same button
// disconnects.
TEST_F(MemoryPagesOnDevice, ReadingWhileConnectedByHandKeepsTheConnection) {
    Open();
    Form->BtnConnect->click();
    ASSERT_EQ(Form->EngineOrNull()->GetState(), tsConnected) << Protocol();
    Form->TS3->BtnRead->click();
    EXPECT_EQ(View(*Form->TS3), EepromAtStart);
    EXPECT_EQ(Form->EngineOrNull()->GetState(), tsConnected);
    Form->TS4->BtnRead->click();
    EXPECT_EQ(View(*Form->TS4), RamAtStart);
    EXPECT_EQ(Form->EngineOrNull()->GetState(), tsConnected);
    Form->BtnConnect->click();
    EXPECT_EQ(Form->EngineOrNull()->GetState(), tsDisconnected);
}

// The marks form the runs 2-3, 10, 20-22 and 511. The value is $A0 + Pos % 16, so 511 gets $AF.
TEST_F(MemoryPagesOnDevice, EepromWriteSendsTheMarkedRunsThenTheWholeView) {
    Open();
    ReadBoth();
    TMemoryPage& Page = *Form->TS3;
    TByteArray Expected = EepromAtStart;
    for (int32_t Pos : {2, 3, 10, 20, 21, 22, 511}) {
        Edit(Page, Pos, static_cast<uint8_t>(0xA0 + Pos % 16), true);
        Expected[static_cast<size_t>(Pos)] = static_cast<uint8_t>(0xA0 + Pos % 16);
    }
    // An overwritten byte without a mark stays as the device has it.
    Edit(Page, 100, 0x5A, false);

    // Only the marked runs go out, so the device keeps its start byte at 100 while the view holds
    // $5A. Marks are cleared after the write.
    Page.BtnWrite->click();
    EXPECT_EQ(DeviceEeprom(), Expected) << Protocol();
    EXPECT_FALSE(Page.Model().AnyChanged());
    EXPECT_EQ(Page.Model().Byte(100), 0x5A);
    EXPECT_NE(Protocol().find("Writing EEPROM..."), std::string::npos);

    // Without marks the whole view goes.
    Page.BtnWrite->click();
    // With no marks left, the whole view is written, so byte 100 now reaches the device too.
    EXPECT_EQ(DeviceEeprom(), View(Page)) << Protocol();
    EXPECT_EQ(Dialogs.Beeps, 0) << Protocol();
    EXPECT_EQ(Form->EngineOrNull()->GetState(), tsDisconnected);
}

// kForever makes every EEPROM write command answer with a programming failure.
TEST_F(MemoryPagesOnDevice, FailedEepromWriteLeavesTheMarksCleared) {
    Open();
    ReadBoth();
    TMemoryPage& Page = *Form->TS3;
    Edit(Page, 7, 0x77, true);
    Sim->withDevice([](bootsim::Device& D) {
        D.injectResult(bootsim::cmdWriteEeprom, bootsim::rcProgrammingFailed, bootsim::kForever);
    });
    Page.BtnWrite->click();
    // Marks are cleared even though the device kept its start contents.
    EXPECT_FALSE(Page.Model().AnyChanged());
    EXPECT_EQ(DeviceEeprom(), EepromAtStart);
    EXPECT_NE(Protocol().find("Error: Programming failed"), std::string::npos) << Protocol();
    // A transfer failure is a plain line: no beep, the page stays in front.
    EXPECT_EQ(Dialogs.Beeps, 0) << Protocol();
    // The current widget stays TS5. Compare the oversized HEX load below, which brings TS1 to the
    // front and beeps.
    EXPECT_EQ(Form->PC->currentWidget(), static_cast<QWidget*>(Form->TS5));
    EXPECT_EQ(Form->EngineOrNull()->GetState(), tsDisconnected);
}

// The device reports decrypt support and enciphered flash and EEPROM. The key answer is queued
// before the reads.
TEST_F(MemoryPagesOnDevice, EncipheringDeviceTakesTheEepromWrite) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega8();
    Config.successByte =
        0x30 | bootsim::kCapsDecrypt | bootsim::kCapsFlashEncrypted | bootsim::kCapsEepromEncrypted;
    Open(Config);
    Dialogs.InputAnswers = {QString::fromStdString(HexOf(Config.key))};
    ReadBoth();
    TMemoryPage& Page = *Form->TS3;
    TByteArray Expected = EepromAtStart;
    for (int32_t Pos : {0, 1, 300}) {
        Edit(Page, Pos, 0xC3, true);
        Expected[static_cast<size_t>(Pos)] = 0xC3;
    }
    Page.BtnWrite->click();
    EXPECT_EQ(DeviceEeprom(), Expected) << Protocol();
    // The key is asked for exactly once across the two reads and the write.
    EXPECT_EQ(Dialogs.InputPrompts.size(), 1) << Protocol();
}

// $45F is the last byte of the $460-byte view. $60 and $61 are the first SRAM bytes.
TEST_F(MemoryPagesOnDevice, SramWriteSendsMarkedRunsAboveTheRegistersThenTheWholeSram) {
    Open();
    ReadBoth();
    TMemoryPage& Page = *Form->TS4;
    TByteArray Expected = RamAtStart;
    for (int32_t Pos : {0x60, 0x61, 0x100, 0x45F}) {
        Edit(Page, Pos, 0xE7, true);
        Expected[static_cast<size_t>(Pos)] = 0xE7;
    }
    // A register the user edited is marked, but never written.
    Edit(Page, 5, 0x99, true);
    Edit(Page, 0x200, 0x42, false);

    // Byte 5 keeps its marked edit in the view but not on the device. Byte $200 was not marked, so
    // it is not sent.
    Page.BtnWrite->click();
    EXPECT_EQ(DeviceRam(), Expected) << Protocol();
    EXPECT_FALSE(Page.Model().AnyChanged());
    EXPECT_EQ(Page.Model().Byte(5), 0x99);
    EXPECT_NE(Protocol().find("Writing SRAM..."), std::string::npos);

    // Without marks: the SRAM from its start; registers and I/O stay as the device has them.
    Edit(Page, 40, 0x01, false);
    Page.BtnWrite->click();
    TByteArray Whole = View(Page);
    // Expected contents: the view from $60 upward, and the start pattern below $60.
    std::copy(RamAtStart.begin(), RamAtStart.begin() + 0x60, Whole.begin());
    EXPECT_EQ(DeviceRam(), Whole) << Protocol();
    EXPECT_EQ(Dialogs.Beeps, 0) << Protocol();
}

// Select over the whole SRAM view marks 32 through $45F. That is one run of $440 bytes, which the
// set-buffer command refuses.
TEST_F(MemoryPagesOnDevice, SelectingAllSramGivesARunTooLongAndKeepsTheMarks) {
    Open();
    ReadBoth();
    TMemoryPage& Page = *Form->TS4;
    Form->PC->setCurrentWidget(&Page);
    // aboutToShow is emitted by hand before triggering the item, as happens when the menu opens.
    emit Page.Popup->aboutToShow();
    Page.MItemSelect->trigger();
    ASSERT_EQ(Page.Model().Changed(31), false);
    ASSERT_EQ(Page.Model().Changed(32), true);
    ASSERT_EQ(Page.Model().Changed(0x45F), true);
    // The log is cleared so that the checks below see only the commands of this write.
    Sim->withDevice([](bootsim::Device& D) { D.clearLog(); });

    Page.BtnWrite->click();
    // The expected text is matched exactly as the engine emits it.
    EXPECT_NE(Protocol().find("Cmd.SetBuffer Error: Size excide limits"), std::string::npos)
        << Protocol();
    EXPECT_EQ(Dialogs.Beeps, 0);
    EXPECT_EQ(Form->PC->currentWidget(), static_cast<QWidget*>(&Page));
    // The marks survive the refused write, unlike the programming failure above.
    EXPECT_TRUE(Page.Model().Changed(32));
    EXPECT_TRUE(Page.Model().Changed(0x45F));
    EXPECT_EQ(DeviceRam(), RamAtStart);
    // The address went out, the block did not.
    const std::vector<bootsim::LogEntry> Log =
        Sim->withDevice([](bootsim::Device& D) { return D.log(); });
    bool AddressSent = false;
    for (const bootsim::LogEntry& Entry : Log) {
        EXPECT_NE(Entry.command, bootsim::cmdSetBuffer);
        // Address 32 is where the refused run starts.
        AddressSent |= Entry.command == bootsim::cmdSetAddr && Entry.value() == 32;
    }
    EXPECT_TRUE(AddressSent);
    EXPECT_EQ(Form->EngineOrNull()->GetState(), tsDisconnected);
}

// The file holds 8 bytes at $10, one byte at $1F0 and an end-of-file record.
TEST_F(MemoryPagesOnDevice, LoadingAHexFileLaysItOverTheView) {
    Open();
    const std::string File = Folder.File("part.eep");
    // $FF at $13 ends a segment: the view keeps its byte there.
    TTempFolder::Write(File, HexRecord(0x10, {1, 2, 3, 0xFF, 5, 6, 7, 8}) +
                                 HexRecord(0x1F0, {0xAB}) + ":00000001FF\n");
    TMemoryPage& Page = *Form->TS3;

    // Before any read the view is empty: the file lies over $FF bytes. The device's size is
    // known once it was identified.
    Form->BtnConnect->click();
    // Connecting and then disconnecting identifies the device, so the 512-byte EEPROM size is
    // known before any read.
    Form->BtnConnect->click();
    ASSERT_TRUE(Page.BtnLoad->isEnabled());
    Dialogs.FileAnswers = {QString::fromStdString(File)};
    Page.BtnLoad->click();
    // Before any read the file lies over $FF bytes. There, the file's own $FF at $13 matches the
    // background anyway.
    TByteArray Expected(512, 0xFF);
    const TByteArray FromFile = {1, 2, 3, 0xFF, 5, 6, 7, 8};
    std::copy(FromFile.begin(), FromFile.end(), Expected.begin() + 0x10);
    Expected[0x1F0] = 0xAB;
    EXPECT_EQ(View(Page), Expected) << Protocol();

    ReadBoth();
    // Byte $11 is marked. The load below overwrites it with the file's 2 and clears all marks.
    Edit(Page, 0x11, 0x00, true);
    Dialogs.FileAnswers = {QString::fromStdString(File)};
    Page.BtnLoad->click();
    Expected = EepromAtStart;
    std::copy(FromFile.begin(), FromFile.end(), Expected.begin() + 0x10);
    // The segment break at $13 keeps the byte that was read there.
    Expected[0x13] = EepromAtStart[0x13];
    Expected[0x1F0] = 0xAB;
    EXPECT_EQ(View(Page), Expected);
    EXPECT_FALSE(Page.Model().AnyChanged());
    EXPECT_EQ(Dialogs.Beeps, 0) << Protocol();

    // A file beyond the EEPROM: a red line, the view as it was.
    const std::string TooBig = Folder.File("big.eep");
    // Two bytes at $1FF reach $200, one past the 512-byte EEPROM.
    TTempFolder::Write(TooBig, HexRecord(0x1FF, {1, 2}) + ":00000001FF\n");
    Dialogs.FileAnswers = {QString::fromStdString(TooBig)};
    Page.BtnLoad->click();
    EXPECT_EQ(View(Page), Expected);
    EXPECT_NE(Protocol().find("Error: HEX file \"big.eep\" is to big for device"),
              std::string::npos)
        << Protocol();
    // Unlike transfer failures, this error beeps once and brings TS1 to the front.
    EXPECT_EQ(Dialogs.Beeps, 1);
    EXPECT_EQ(Form->PC->currentWidget(), static_cast<QWidget*>(Form->TS1));
}

TEST_F(MemoryPagesOnDevice, SavingWritesTheViewOrItsMarkedRuns) {
    Open();
    ReadBoth();
    TMemoryPage& Page = *Form->TS3;
    // A saved file read back with the engine's reader, over $FF bytes.
    const auto Saved = [this](const std::string& Name) {
        TPrgData Segments;
        std::dynamic_pointer_cast<IPrgFiles>(Form->EngineOrNull()->GetCommandSet())
            ->LoadHex(Segments, Name, 512, 0, false);
        TByteArray Image(512, 0xFF);
        for (const TPrgSegment& S : Segments)
            std::copy(S.Data.begin(), S.Data.end(), Image.begin() + S.Address);
        return Image;
    };

    const std::string Whole = Folder.File("whole.eep");
    Dialogs.FileAnswers = {QString::fromStdString(Whole)};
    // With no marks, the whole view is saved.
    Page.BtnSave->click();
    EXPECT_EQ(Saved(Whole), View(Page));

    TByteArray Expected(512, 0xFF);
    // With marks, only runs 2-3 and 10 are saved, so everything else reads back as $FF.
    for (int32_t Pos : {2, 3, 10}) {
        Edit(Page, Pos, 0x10, true);
        Expected[static_cast<size_t>(Pos)] = 0x10;
    }
    const std::string Marked = Folder.File("marked.eep");
    Dialogs.FileAnswers = {QString::fromStdString(Marked)};
    Page.BtnSave->click();
    EXPECT_EQ(Saved(Marked), Expected);
    // Saving leaves the marks.
    EXPECT_TRUE(Page.Model().Changed(10));
    ASSERT_EQ(Dialogs.FileDialogs.size(), 2u);
    // The first dialog proposes Device.eep. The second proposes the last saved name, in that
    // file's folder with a trailing slash.
    EXPECT_EQ(Dialogs.FileDialogs[0].FileName, QStringLiteral("Device.eep"));
    EXPECT_EQ(Dialogs.FileDialogs[1].FileName, QStringLiteral("whole.eep"));
    EXPECT_EQ(Dialogs.FileDialogs[1].Directory,
              QString::fromStdString(Folder.Path().string() + "/"));

    // A file that cannot be written: the reason in a message box, nothing in the protocol.
    Dialogs.FileAnswers = {QString::fromStdString(Folder.File("missing/x.eep"))};
    Page.BtnSave->click();
    EXPECT_EQ(Dialogs.Errors.size(), 1) << Protocol();
    EXPECT_FALSE(std::filesystem::exists(Folder.File("missing")));
}

// Skipped where the real part description files are absent.
bool HaveRealPartFiles() {
    // True only if ATmega8.xml exists in the real part description folder.
    return std::filesystem::exists(std::string(VARNOS_PARTDESC_DIR) + "/ATmega8.xml");
}

TEST_F(MemoryPagesOnDevice, SramPageNamesTheIoRegistersOfTheRealPartDescription) {
    if (!HaveRealPartFiles())
        GTEST_SKIP() << "no part description files in " << VARNOS_PARTDESC_DIR;
    Open(bootsim::DeviceConfig::Mega8(), VARNOS_PARTDESC_DIR);
    TMemoryPage& Page = *Form->TS4;
    // Before a device answered there is no file to load.
    Form->PC->setCurrentWidget(&Page);
    // No part description is loaded while no device has answered, even with the SRAM page current.
    EXPECT_EQ(Form->XmlDoc(), nullptr);
    Form->PC->setCurrentWidget(Form->TS5);

    Sim->withDevice([](bootsim::Device& D) {
        D.ram()[0x5F] = 0x82;
        D.ram()[5] = 63;
    });
    // The read happens while TS5 is current, and the document stays unloaded. It appears only once
    // the SRAM page becomes current after the device answered.
    Page.BtnRead->click();
    EXPECT_EQ(Form->XmlDoc(), nullptr);
    Form->PC->setCurrentWidget(&Page);
    ASSERT_NE(Form->XmlDoc(), nullptr);

    // Tests set the caret and emit CaretMoved by hand, as the view would when the caret moves.
    Page.Model().SetCaretPos(0x5F);
    emit Page.CaretMoved();
    EXPECT_EQ(Page.LInfo->text(), QStringLiteral("SREG = 0x82, 130, 10000010b"));
    Page.Model().SetCaretPos(5);
    emit Page.CaretMoved();
    EXPECT_EQ(Page.LInfo->text(), QStringLiteral("r5 = 0x3F,  63, 00111111b"));
    Page.Model().SetCaretPos(0x60);
    emit Page.CaretMoved();
    // At $60, the SRAM start, no name is given, so the line equals LocationText without a
    // document.
    EXPECT_EQ(Page.LInfo->text(),
              QString::fromStdString(LocationText(0x60, RamAtStart[0x60], nullptr, 0)));
}

} // namespace
} // namespace varnos
