// The device information page: its line texts and colour stretches, and when the window refills
// it and loads the part description document.
#include "FakeDialogs.h"
#include "FakeWindow.h"
#include "InfoEngine.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "app/DeviceInfo.h"
#include "app/DeviceInfoPage.h"
#include "app/Main.h"
#include "app/ProgrammingPage.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace varnos {
namespace {

using test::TFakeDialogs;
using test::TInfoEngine;

// A part description file from the test data; the window tests load it and compare the resulting
// document pointer.
const std::string kPartXml =
    std::string(VARNOS_TEST_DATA_DIR) + "/demo/PartDescriptionFiles/ATmega8.xml";

// Fills every field and sets spDecrypt, the EEPROM encryption bit and a non-empty Info, so all
// seventeen optional and fixed lines appear.
TDeviceInfo CryptDevice() {
    TDeviceInfo I;
    I.OneWire = true;
    I.Name = "ATmega128";
    I.Signature = 0x1E9702;
    I.RamSize = 4096;
    I.EepromSize = 4096;
    I.FlashSize = 131072;
    I.AppFlashSize = 130048;
    I.PageSize = 256;
    I.RamStart = 0x100;
    I.Version = 2;
    I.UseBootSection = true;
    I.Support = 0xF00 | spDecrypt | spEepromEncrypted;
    I.Info = "OK";
    return I;
}

// Formats each line exactly as the page would, turning the line list into comparable plain strings
// without building a widget.
QStringList LineTexts(const TDeviceInfo& Info) {
    QStringList Out;
    for (const TInfoLine& Line : DeviceInfoLines(Info))
        Out << FormatInfoLine(Line.Fmt, Line.Value);
    return Out;
}

// Worked numbers: the bootloader size 1024 is FlashSize 131072 minus AppFlashSize 130048. The
// buffer size 3864 is the 4096-byte SRAM less the 256-byte page plus 24. The signature is printed
// as six upper-case hexadecimal digits.
TEST(DeviceInfoLines, AllSeventeenLinesOfADecipheringDevice) {
    const QStringList Expected = {
        "Connection                     : 1-Wire",
        "Device name                    : ATmega128",
        "Device signature               : 1E9702",
        "SRAM size                      :   4096 Byte",
        "EEPROM size                    :   4096 Byte",
        "FLASH size                     : 131072 Byte",
        "FLASH size for application     : 130048 Byte",
        "FLASH pagesize                 :    256 Byte",
        "Bootloader size                :   1024 Byte",
        "Buffersize for data            :   3864 Byte",
        "SRAM start address             :    256",
        "Bootloader version             :      2",
        "Use bootsection                :    Yes",
        "Cryptography supported         :    Yes",
        "FLASH data must be encrypted   :     No",
        "EEPROM data must be encrypted  :    Yes",
        "Info                           : OK",
    };
    EXPECT_EQ(LineTexts(CryptDevice()), Expected);
    const std::vector<TInfoLine> Lines = DeviceInfoLines(CryptDevice());
    // The connection line is green and the name line red. The sizes and SRAM start through line
    // ten are blue, and from the bootloader version onward everything is green.
    const QColor Colours[] = {kInfoGreen, kInfoRed,   kInfoBlue,  kInfoBlue,  kInfoBlue, kInfoBlue,
                              kInfoBlue,  kInfoBlue,  kInfoBlue,  kInfoBlue,  kInfoBlue, kInfoGreen,
                              kInfoGreen, kInfoGreen, kInfoGreen, kInfoGreen, kInfoGreen};
    ASSERT_EQ(Lines.size(), std::size(Colours));
    for (std::size_t I = 0; I < Lines.size(); ++I)
        EXPECT_EQ(Lines[I].Colour, Colours[I]) << I;
}

TEST(DeviceInfoLines, ConditionalLines) {
    struct TCase {
        int32_t Support;
        const char* Info;
        std::size_t Count;
    } Cases[] = {
        {0xF00 | spDecrypt, "OK", 17},
        {0xF00 | spDecrypt, "", 16},
        {0xF00, "OK", 15},
        {0xF00 | spFlashEncrypted, "", 14}, // the encryption bits alone show nothing
    };
    // Each case starts from the full device and changes only Support and Info. spDecrypt adds the
    // two "must be encrypted" lines and a non-empty Info adds the last line, so 17 falls to 16, 15
    // and 14.
    for (const TCase& Case : Cases) {
        TDeviceInfo Info = CryptDevice();
        Info.Support = Case.Support;
        Info.Info = Case.Info;
        const QStringList Lines = LineTexts(Info);
        EXPECT_EQ(static_cast<std::size_t>(Lines.size()), Case.Count) << Case.Support;
        EXPECT_EQ(Lines.filter(QStringLiteral("must be encrypted")).isEmpty(),
                  !(Case.Support & spDecrypt));
        // *Case.Info != 0 is true exactly when the Info string is non-empty, and that must be when
        // the last line is the Info line.
        EXPECT_EQ(Lines.last().startsWith(QStringLiteral("Info ")), *Case.Info != 0);
    }
}

TEST(DeviceInfoLines, NumericExamples) {
    TDeviceInfo Info = CryptDevice();
    Info.OneWire = false;
    Info.RamSize = 1024;
    Info.PageSize = 128;
    Info.FlashSize = 32768;
    Info.AppFlashSize = 31744;
    Info.Signature = 0x00A0B;
    Info.UseBootSection = false;
    Info.Support = 0;
    // Worked numbers with a smaller device: 32768 minus 31744 still gives a 1024-byte bootloader.
    // The buffer is 1024 SRAM less the 128-byte page plus 24, which is 920. A signature with
    // leading zeros keeps them, giving 000A0B.
    const QStringList Lines = LineTexts(Info);
    EXPECT_EQ(Lines[0], QStringLiteral("Connection                     : 2-Wire"));
    EXPECT_EQ(Lines[2], QStringLiteral("Device signature               : 000A0B"));
    EXPECT_EQ(Lines[8], QStringLiteral("Bootloader size                :   1024 Byte"));
    EXPECT_EQ(Lines[9], QStringLiteral("Buffersize for data            :    920 Byte"));
    EXPECT_EQ(Lines[12], QStringLiteral("Use bootsection                :     No"));
    EXPECT_EQ(Lines[13], QStringLiteral("Cryptography supported         :     No"));
}

TEST(DeviceInfoLines, Placeholders) {
    struct TCase {
        const char* Fmt;
        TInfoValue Value;
        const char* Text;
    } Cases[] = {
        {"%6d", 920, "   920"},
        {"%6d", 1234567, "1234567"}, // longer values take more room
        {"%6d", -5, "    -5"},
        {"%0.6x", 0x1E9502, "1E9502"},
        {"%0.6x", 0xAB, "0000AB"},
        {"%0.6x", 0x1234567, "1234567"},
        {"%6s", QStringLiteral("Yes"), "   Yes"},
        {"%6s", QStringLiteral("2-Wire"), "2-Wire"},
        {"a: %s!", QStringLiteral("  x "), "a:   x !"},
        {"100%% %d", 7, "100% 7"},
    };
    // Width specifiers pad on the left but never cut a longer value. %0.6x pads with zeros and
    // prints upper case, %% yields one percent sign, and %s keeps the value's own spaces.
    for (const TCase& Case : Cases)
        EXPECT_EQ(FormatInfoLine(Case.Fmt, Case.Value), QString::fromLatin1(Case.Text)) << Case.Fmt;
    // A placeholder whose type does not match the value, or one left without a value, throws
    // std::invalid_argument rather than printing something.
    EXPECT_THROW(FormatInfoLine("%6d", QStringLiteral("x")), std::invalid_argument);
    EXPECT_THROW(FormatInfoLine("%s", 1), std::invalid_argument);
    EXPECT_THROW(FormatInfoLine("%d %d", 1), std::invalid_argument);
}

TEST(DeviceInfoLines, OnlyAConnectionRefills) {
    const TConnectionState All[] = {tsDisconnected, tsConnecting, tsConnected, tsWorking,
                                    tsAborting};
    for (const TConnectionState Last : All) {
        for (const TConnectionState Now : All) {
            // Both connected and working count as connected, so the page refills only on a step
            // from any other state into one of those two. Connected to working, for example, does
            // not refill.
            const bool WasConnected = Last == tsConnected || Last == tsWorking;
            const bool IsConnected = Now == tsConnected || Now == tsWorking;
            EXPECT_EQ(IsNewConnection(Last, Now), !WasConnected && IsConnected)
                << int(Last) << "->" << int(Now);
        }
    }
}

// The colour runs of one line of the page, as "grey 32, auto 1, blue 7".
QString Runs(const QTextBlock& Block) {
    // Names a character format's foreground: "auto" when no brush is set, the four page colours by
    // name, and anything else as its #rrggbb name.
    const auto Name = [](const QTextCharFormat& F) -> QString {
        if (!F.hasProperty(QTextFormat::ForegroundBrush))
            return QStringLiteral("auto");
        const QColor C = F.foreground().color();
        for (const auto& [Known, Text] :
             {std::pair{kInfoGrey, "grey"}, std::pair{kInfoGreen, "green"},
              std::pair{kInfoRed, "red"}, std::pair{kInfoBlue, "blue"}})
            if (C == Known)
                return QString::fromLatin1(Text);
        return C.name();
    };
    QStringList Out;
    QString Current;
    int Length = 0;
    // Adjacent fragments with the same colour name are merged into one run by adding their
    // lengths. A run is written out only when the colour changes, and the last run after the loop.
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
        const QTextFragment Fragment = It.fragment();
        const QString Colour = Name(Fragment.charFormat());
        if (Colour == Current) {
            Length += Fragment.length();
            continue;
        }
        // The test on Length keeps the first colour change from writing an empty run with no name,
        // and leaves an empty block as an empty string.
        if (Length > 0)
            Out << QStringLiteral("%1 %2").arg(Current).arg(Length);
        Current = Colour;
        Length = Fragment.length();
    }
    if (Length > 0)
        Out << QStringLiteral("%1 %2").arg(Current).arg(Length);
    return Out.join(QStringLiteral(", "));
}

// The label, padded to 31 characters plus its colon, is grey 32, and the space after it has no
// colour (auto 1). The name line shows that only the first "Byte" of a line is grey: inside
// "MegaByte 8" it splits the red value into 4, 4 and 2.
TEST(DeviceInfoPage, EachLineHasItsColourStretches) {
    TDeviceInfoPage Page;
    TDeviceInfo Info = CryptDevice();
    Info.Name = "MegaByte 8";
    Info.Info = "Byte";
    Page.Fill(Info);
    const QTextDocument& Doc = *Page.MInfo->document();
    ASSERT_EQ(Doc.blockCount(), 17);
    struct TCase {
        int Line;
        const char* Runs;
    } Cases[] = {
        {0, "grey 32, auto 1, green 6"},
        {1, "grey 32, auto 1, red 4, grey 4, red 2"}, // "Byte" in the name
        {3, "grey 32, auto 1, blue 7, grey 4"},
        {10, "grey 32, auto 1, blue 6"},
        {16, "grey 32, auto 1, grey 4"}, // the first "Byte" is grey, also as a whole value
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Runs(Doc.findBlockByNumber(Case.Line)), QString::fromLatin1(Case.Runs))
            << Doc.findBlockByNumber(Case.Line).text().toStdString();
    // Filling must leave no selection behind, or the last painted stretch would stay highlighted.
    EXPECT_FALSE(Page.MInfo->textCursor().hasSelection());

    // A line that starts with "Byte" keeps it in the label's grey and the rest as it is.
    Page.AddInfoLine("Byte: %s Byte", QStringLiteral("x"), kInfoBlue);
    // Here the first "Byte" is in the label, so the value's own "Byte" stays blue: "x Byte" is one
    // blue run of 6.
    EXPECT_EQ(Runs(Doc.lastBlock()), QStringLiteral("grey 5, auto 1, blue 6"));

    // Refilling replaces the lines.
    Info.Support = 0;
    // Without spDecrypt the two encryption lines go, and the count drops from 17 to 15, not to 17
    // plus 15. So Fill replaces the lines rather than appending.
    Page.Fill(Info);
    EXPECT_EQ(Doc.blockCount(), 15);
}

// Line breaks in the device's info text become line breaks of the page; the colours stay on
// their characters, and no position the page paints lies outside the text.
TEST(DeviceInfoPage, LineBreaksInTheInfoTextKeepTheColourStretches) {
    struct TCase {
        const char* Name;
        const char* Info;
        std::vector<const char*> Runs; // of the info line's blocks
    } Cases[] = {
        {"CR LF", "a\r\nByte b", {"grey 32, auto 1, green 1", "grey 4, green 2"}},
        {"LF", "a\nByte b", {"grey 32, auto 1, green 1", "grey 4, green 2"}},
        {"CR", "a\rByte b", {"grey 32, auto 1, green 1", "grey 4, green 2"}},
        {"CR LF twice", "a\r\n\r\nbByte", {"grey 32, auto 1, green 1", "", "green 1, grey 4"}},
        {"CR LF at the end", "Byte\r\n", {"grey 32, auto 1, grey 4", ""}},
    };
    // The handler must be a plain function pointer, so the lambda cannot capture. Warnings is
    // therefore static, and the destructor puts the previous handler back even when an ASSERT
    // leaves the test early.
    static QStringList Warnings;
    struct TCatcher {
        QtMessageHandler Previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& Text) { Warnings << Text; });
        ~TCatcher() { qInstallMessageHandler(Previous); }
    } Catcher;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Warnings.clear();
        TDeviceInfoPage Page;
        TDeviceInfo Info = CryptDevice();
        Info.Info = Case.Info;
        Page.Fill(Info);
        const QTextDocument& Doc = *Page.MInfo->document();
        // The sixteen lines before Info take one block each, so the Info text alone decides how
        // many blocks follow. CR LF, a lone LF and a lone CR each make exactly one break.
        ASSERT_EQ(Doc.blockCount(), 16 + static_cast<int>(Case.Runs.size()));
        for (size_t I = 0; I < Case.Runs.size(); ++I) {
            const QTextBlock Block = Doc.findBlockByNumber(16 + static_cast<int>(I));
            EXPECT_EQ(Runs(Block), QString::fromLatin1(Case.Runs[I])) << Block.text().toStdString();
        }
        EXPECT_FALSE(Page.MInfo->textCursor().hasSelection());
        // An empty warning list shows that no colour stretch the page painted reached past the end
        // of the document after the breaks were converted.
        EXPECT_EQ(Warnings, QStringList());
    }
}

// Runs the real main window on the fake info engine. Text and NameLine read the information page's
// editor, and block 1 is the device-name line.
class DeviceInfoWindow : public test::TFakeWindowTest<TInfoEngine> {
protected:
    TMainForm& Open() { return OpenWindow({}); }
    QString Text() const { return Form->TS2->MInfo->toPlainText(); }
    QString NameLine() const { return Form->TS2->MInfo->document()->findBlockByNumber(1).text(); }
};

TEST_F(DeviceInfoWindow, RefillsOnlyWhenAConnectionIsMade) {
    TMainForm& W = Open();
    W.show();
    EXPECT_TRUE(Text().isEmpty());

    Engine->Connect(false);
    EXPECT_EQ(NameLine(), QStringLiteral("Device name                    : ATmega8"));
    // Connect(false) goes from disconnected to connected, so it counts as a new connection and the
    // page is filled.
    EXPECT_EQ(W.TS2->MInfo->document()->blockCount(), 15); // no deciphering, info "OK"

    // A refused optional command changes the buttons, not the page.
    Engine->Name = "Other";
    Engine->SetSupport(spReadEeprom | spWriteEeprom | spReadRam);
    EXPECT_FALSE(W.TS5->BtnVerify->isEnabled());
    EXPECT_TRUE(NameLine().endsWith(QStringLiteral(": ATmega8")));
    // An operation while connected by hand does not refill either.
    W.TS5->BtnEraseFlash->click();
    // The call before the last recorded one must be the erase. The state stays connected because
    // the operation reused the connection made by hand.
    EXPECT_EQ(Engine->Calls.end()[-2], "EraseFlash");
    EXPECT_EQ(Engine->GetState(), tsConnected);
    EXPECT_TRUE(NameLine().endsWith(QStringLiteral(": ATmega8")));
    // After the disconnect the page still shows the last device.
    W.BtnConnect->click();
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_TRUE(NameLine().endsWith(QStringLiteral(": ATmega8")));

    // The connection of an operation refills, asking every getter again.
    Engine->InfoText.clear();
    // From disconnected, the operation opens its own connection, which refills the page from the
    // engine's getters. The page now shows the new name and, with the info text cleared, only 14
    // lines.
    W.TS5->BtnEraseFlash->click();
    EXPECT_TRUE(NameLine().endsWith(QStringLiteral(": Other")));
    EXPECT_EQ(W.TS2->MInfo->document()->blockCount(), 14);

    // So does an attempt that identified the device after an abort was requested.
    Engine->Name = "Late";
    Engine->SetState(tsConnecting);
    Engine->SetState(tsAborting);
    EXPECT_TRUE(NameLine().endsWith(QStringLiteral(": Other")));
    // Connecting to aborting is not a new connection, but aborting to connected is, so the page
    // refills only at this last step.
    Engine->SetState(tsConnected);
    EXPECT_TRUE(NameLine().endsWith(QStringLiteral(": Late")));
}

TEST_F(DeviceInfoWindow, ConnectingWhileTheSramPageIsShownLoadsThePartDescriptionOnce) {
    TMainForm& W = Open();
    W.show();
    Engine->XMLFileName = kPartXml;
    // Another page shown: nothing is loaded.
    Engine->Connect(false);
    Engine->Disconnect();
    EXPECT_EQ(W.XmlDoc(), nullptr);

    // A damaged file is dropped without a word.
    const std::string Damaged = Folder.File("damaged.xml");
    std::ofstream(Damaged) << "<AVRPART><ADMIN>";
    Engine->XMLFileName = Damaged;
    // From here on the SRAM page is current, so each connection tries to load the file named by
    // XMLFileName.
    W.PC->setCurrentWidget(W.TS4);
    Engine->Connect(false);
    Engine->Disconnect();
    EXPECT_EQ(W.XmlDoc(), nullptr);
    // So is a missing one.
    Engine->XMLFileName = Folder.File("missing.xml");
    Engine->Connect(false);
    Engine->Disconnect();
    EXPECT_EQ(W.XmlDoc(), nullptr);
    // Neither the damaged nor the missing file raised an error dialog, and neither left a document
    // behind.
    EXPECT_TRUE(Dialogs.Errors.isEmpty());

    Engine->XMLFileName = kPartXml;
    Engine->Connect(false);
    const TxdataDocument* First = W.XmlDoc();
    ASSERT_NE(First, nullptr);
    Engine->Disconnect();

    // A later connection, also to another device, keeps the first document.
    const std::string Other = Folder.File("other.xml");
    std::filesystem::copy_file(kPartXml, Other);
    Engine->XMLFileName = Other;
    Engine->Name = "ATmega16";
    Engine->Connect(false);
    // Same pointer as before: once a document is loaded, a later connection keeps it even when a
    // different file and device are given, while the page itself still refills.
    EXPECT_EQ(W.XmlDoc(), First);
    EXPECT_TRUE(NameLine().endsWith(QStringLiteral(": ATmega16")));
}

} // namespace
} // namespace varnos
