// Saves a picture of each page of the main window into the build folder (screenshots/), so the
// look can be reviewed without a desktop.
#include "FakeDialogs.h"
#include "FakeEngine.h"
#include "TempFolder.h"
#include "app/Main.h"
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

TEST(MainWindowScreenshots, EveryShownPageIsSaved) {
    TTempFolder Folder;
    std::ofstream(Folder.File("main.hex")) << ":00000001FF\n";
    std::ofstream(Folder.File("Varnostelica.ini"), std::ios::binary)
        << "[System]\r\nPort=ttyUSB0\r\nBaudrate=115200\r\nFLASH=" << Folder.File("main.hex")
        << "\r\nVerify=1\r\n[Ports]\r\n0=ttyUSB0\r\n1=ttyS0\r\n[Baudrates]\r\n0=9600\r\n"
        << "1=19200\r\n2=38400\r\n3=57600\r\n4=115200\r\n";
    test::TFakeDialogs Dialogs;
    TMainFormOptions Options;
    Options.Dialogs = &Dialogs;
    Options.SettingsFile = Folder.File("Varnostelica.ini");
    Options.Clock = [] { return QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9, 7)); };
    Options.CreateEngine = [](IApplication& App) -> IVarnostelicaPtr {
        return std::make_shared<test::TFakeEngine>(App);
    };
    TMainForm Form(std::move(Options));
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.Output("Connecting...", ocInfo);
    Form.Output("Switch to 2-Wire mode", ocNote);
    Form.Output("Device connected", ocInfo);
    Form.Output("Cmd.SetAddr.ResCheck()  Error: Address out of bounds", ocError);
    Form.Output("Device disconnected", ocInfo);

    const QDir Shots(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(Shots.mkpath(QStringLiteral(".")));
    for (int I = 0; I < Form.PC->count(); ++I) {
        if (!Form.PC->isTabVisible(I))
            continue;
        Form.PC->setCurrentIndex(I);
        QCoreApplication::processEvents();
        const QImage Image = Form.grab().toImage();
        ASSERT_FALSE(Image.isNull());
        EXPECT_GE(Image.width(), 563);
        EXPECT_GE(Image.height(), 405);
        const QString Name = Form.PC->currentWidget()->objectName() + QStringLiteral(".png");
        EXPECT_TRUE(Image.save(Shots.filePath(Name))) << Name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(Shots.filePath(QStringLiteral("TS5.png"))));
    EXPECT_TRUE(QFile::exists(Shots.filePath(QStringLiteral("TS1.png"))));
}

} // namespace
} // namespace varnos
