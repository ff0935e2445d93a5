// Saves a picture of each page of the main window, the hidden ones too, into the build folder
// (screenshots/), so the look can be reviewed without a desktop.
#include "FakeDialogs.h"
#include "InfoEngine.h"
#include "TempFolder.h"
#include "app/Main.h"
#include "app/MemoryPage.h"
#include "app/ProgrammingPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace varnos {
namespace {

TEST(MainWindowScreenshots, EveryPageIsSaved) {
    TTempFolder Folder;
    std::ofstream(Folder.File("main.hex")) << ":00000001FF\n";
    // The settings file names the hex file as FLASH and fills the port and baud rate lists. Binary
    // mode with CRLF line ends writes the bytes exactly as given, so the programming page shows
    // filled combo boxes in the picture.
    std::ofstream(Folder.File("Varnostelica.ini"), std::ios::binary)
        << "[System]\r\nPort=ttyUSB0\r\nBaudrate=115200\r\nFLASH=" << Folder.File("main.hex")
        << "\r\nVerify=1\r\n[Ports]\r\n0=ttyUSB0\r\n1=ttyS0\r\n[Baudrates]\r\n0=9600\r\n"
        << "1=19200\r\n2=38400\r\n3=57600\r\n4=115200\r\n";
    test::TFakeDialogs Dialogs;
    TMainFormOptions Options;
    Options.Dialogs = &Dialogs;
    Options.SettingsFile = Folder.File("Varnostelica.ini");
    // A fixed clock gives every protocol line the same time stamp, so the pictures do not change
    // from run to run.
    Options.Clock = [] { return QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9, 7)); };
    std::shared_ptr<test::TInfoEngine> Engine;
    // The form builds its engine from this callback, so Engine is set only once TMainForm's
    // constructor has run it. The test then drives that engine directly.
    Options.CreateEngine = [&Engine](IApplication& App) -> IVarnostelicaPtr {
        Engine = std::make_shared<test::TInfoEngine>(App);
        return Engine;
    };
    TMainForm Form(std::move(Options));
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.Output("Connecting...", ocInfo);
    Form.Output("Switch to 2-Wire mode", ocNote);
    Form.Output("Device connected", ocInfo);
    Form.Output("Cmd.SetAddr.ResCheck()  Error: Address out of bounds", ocError);
    Form.Output("Device disconnected", ocInfo);
    // A connection fills the device information page, which keeps it after the disconnect.
    Engine->Support |= spDecrypt | spFlashEncrypted;
    // EepromSize of 512 matches the 512 bytes that are loaded into the EEPROM page below.
    Engine->EepromSize = 512;
    Engine->Connect(false);
    Engine->Disconnect();

    // The memory pages hold data, some bytes marked and a selection.
    std::vector<uint8_t> Data(0x460);
    // The 0x460 bytes make 1120 values. I*37 plus the row number I/16, truncated to a byte, gives
    // a varied pattern, so neighbouring 16-byte rows do not repeat.
    for (size_t I = 0; I < Data.size(); ++I)
        Data[I] = static_cast<uint8_t>(I * 37 + I / 16);
    // TS3 is the EEPROM page and gets only the first 512 bytes. TS4, the SRAM page, gets all
    // 0x460.
    Form.LoadEditor(*Form.TS3, std::vector<uint8_t>(Data.begin(), Data.begin() + 512));
    Form.LoadEditor(*Form.TS4, Data);
    for (TMemoryPage* Page : {Form.TS3, Form.TS4}) {
        for (int32_t Pos : {3, 4, 5, 0x31, 0x62, 0x63, 0x64})
            Page->Model().SetChanged(Pos, true);
        Page->Model().SetModified(true);
        Page->Model().Select(0x44, 0x57);
        // CaretMoved is emitted by hand because the selection was set through the model, not by
        // the user. This lets the page's caret-dependent parts follow the selection before the
        // picture is taken.
        emit Page->CaretMoved();
    }

    // The pictures go next to the test binary, so each build folder keeps its own set.
    const QDir Shots(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(Shots.mkpath(QStringLiteral(".")));
    for (int I = 0; I < Form.PC->count(); ++I) {
        // The hidden pages are shown for their picture only.
        const bool Hidden = !Form.PC->isTabVisible(I);
        Form.PC->setTabVisible(I, true);
        Form.PC->setCurrentIndex(I);
        // Processing events lets the tab switch, layout and paint finish before grab() renders the
        // window.
        QCoreApplication::processEvents();
        const QImage Image = Form.grab().toImage();
        ASSERT_FALSE(Image.isNull());
        EXPECT_GE(Image.width(), 563);
        EXPECT_GE(Image.height(), 405);
        const QString Name = Form.PC->currentWidget()->objectName() + QStringLiteral(".png");
        EXPECT_TRUE(Image.save(Shots.filePath(Name))) << Name.toStdString();
        // The current page moves back to index 0 before the tab is hidden again, so a hidden page
        // is never left current.
        if (Hidden) {
            Form.PC->setCurrentIndex(0);
            Form.PC->setTabVisible(I, false);
        }
    }
    // The seven names cover every page, the hidden Terminal and Graph pages included, so a page
    // the loop skipped or saved under another name is caught here.
    for (const char* Page : {"TS5", "TS1", "TS2", "TS3", "TS4", "TS6", "TS7"})
        EXPECT_TRUE(QFile::exists(Shots.filePath(QString::fromLatin1(Page) + ".png"))) << Page;
}

} // namespace
} // namespace varnos
