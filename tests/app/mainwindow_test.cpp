/*
 * Drives the main window through a fixture that builds TMainForm over a temporary folder, fake
 * dialogs, a fake engine and a fixed clock. The tests then check tab order, captions, enabled
 * states, settings file contents and the engine calls that buttons and command lines cause. Each
 * call to Open builds a new form and reads the settings file afresh, so looping tests rebuild the
 * window per case. The fake engine records every call in Calls and can run a hook during an
 * operation. Answers for file, input and confirm dialogs are queued in the fake before the action
 * that asks for them.
 */
#include "FakeDialogs.h"
#include "FakeEngine.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "app/DeviceInfoPage.h"
#include "app/Main.h"
#include "app/ProgrammingPage.h"
#include "engine/DeviceTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace varnos {
namespace {

using test::TFakeDialogs;
using test::TFakeEngine;

// Every form built here uses this fixed time, so protocol lines carry a known stamp that the start
// and error tests compare literally.
const QDateTime kTime(QDate(2026, 2, 3), QTime(14, 5, 9, 7));

class MainWindow : public ::testing::Test {
protected:
    TTempFolder Folder;
    TFakeDialogs Dialogs;
    std::shared_ptr<TFakeEngine> Engine;
    std::unique_ptr<TMainForm> Form;
    // When set, the CreateEngine callback throws instead of building an engine, which exercises
    // the form's start without an engine.
    bool EngineFails = false;

    std::string IniFile() const { return Folder.File("Varnostelica.ini"); }

    // Binary mode keeps CRLF and embedded NUL bytes unchanged, so ReadIni can later compare the
    // file byte for byte.
    void WriteIni(const std::string& Text) { std::ofstream(IniFile(), std::ios::binary) << Text; }
    std::string ReadIni() const {
        std::ifstream In(IniFile(), std::ios::binary);
        // Reading through istreambuf_iterator takes the whole file, including NUL bytes and CRs.
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    std::string MakeFile(const std::string& Name) {
        std::ofstream(Folder.File(Name)) << ":00000001FF\n";
        return Folder.File(Name);
    }

    // The form is built with the temporary folder as its working folder, so relative names from
    // command lines resolve inside it. Arguments default to none, so no start job runs unless a
    // test passes some.
    TMainForm& Open(std::vector<std::string> Arguments = {}) {
        TMainFormOptions Options;
        Options.Dialogs = &Dialogs;
        Options.SettingsFile = IniFile();
        Options.Clock = [] { return kTime; };
        Options.Arguments = std::move(Arguments);
        Options.WorkingFolder = Folder.Path().string();
        // The engine is created inside the form's constructor; the lambda stores it in Engine so
        // the test can drive states and read Calls afterwards.
        Options.CreateEngine = [this](IApplication& App) -> IVarnostelicaPtr {
            if (EngineFails)
                throw Exception("Error: device table can not be built");
            Engine = std::make_shared<TFakeEngine>(App);
            return Engine;
        };
        Form = std::make_unique<TMainForm>(std::move(Options));
        return *Form;
    }

    TProgrammingPage& Page() { return *Form->TS5; }
    QString Protocol() { return Form->TS1->PlainText(); }
    std::vector<std::string> Operations() const {
        // Connect(true) and Disconnect are filtered out, leaving only the operations a button or
        // job asked for, in call order.
        std::vector<std::string> Out;
        for (const std::string& Call : Engine->Calls)
            if (Call != "Connect(true)" && Call != "Disconnect")
                Out.push_back(Call);
        return Out;
    }
};

TEST_F(MainWindow, PagesAndCaptionsInTheirOrder) {
    TMainForm& W = Open();
    const QStringList Expected = {"Pro&gramming",    "Protoco&l",     "Device &Information",
                                  "EEPR&OM Content", "S&RAM Content", "&Terminal",
                                  "Grap&h"};
    ASSERT_EQ(W.PC->count(), Expected.size());
    for (int I = 0; I < W.PC->count(); ++I)
        EXPECT_EQ(W.PC->tabText(I), Expected[I]);
    // Indices 5 and 6 are Terminal and Graph, which start without a visible tab.
    EXPECT_FALSE(W.PC->isTabVisible(5));
    EXPECT_FALSE(W.PC->isTabVisible(6));
    // The programming page TS5 comes first in the tab order and is current at start.
    EXPECT_EQ(W.PC->currentWidget(), W.TS5);
    EXPECT_EQ(W.windowTitle(), QStringLiteral("Varnostelica"));
    EXPECT_EQ(W.BtnConnect->text(), QStringLiteral("&Connect to device"));
}

// The Terminal and Graph pages have no tab to show: no key and no turn of the wheel may open
// them, from either end of the shown tabs.
TEST_F(MainWindow, HiddenPagesCannotBeReached) {
    TMainForm& W = Open();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    QTabBar* Bar = W.PC->tabBar();
    // The wheel event is sent at the centre of the first tab. A delta of 120 is one notch:
    // positive scrolls up, negative down.
    const auto Wheel = [Bar](int Delta) {
        const QPoint At = Bar->tabRect(0).center();
        QWheelEvent Event(At, Bar->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Bar, &Event);
    };
    struct TCase {
        const char* Name;
        QWidget* Start;
        std::function<void()> Act;
    } Cases[] = {
        {"ctrl+tab on the SRAM page", W.TS4,
         [&] { QTest::keyClick(W.TS4, Qt::Key_Tab, Qt::ControlModifier); }},
        {"ctrl+shift+tab on the programming page", W.TS5,
         [&] { QTest::keyClick(W.TS5, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"right arrow on the tab bar at the SRAM tab", W.TS4,
         [&] { QTest::keyClick(Bar, Qt::Key_Right); }},
        {"left arrow on the tab bar at the programming tab", W.TS5,
         [&] { QTest::keyClick(Bar, Qt::Key_Left); }},
        {"ctrl+page down on the SRAM page", W.TS4,
         [&] { QTest::keyClick(W.TS4, Qt::Key_PageDown, Qt::ControlModifier); }},
        {"ctrl+page up on the programming page", W.TS5,
         [&] { QTest::keyClick(W.TS5, Qt::Key_PageUp, Qt::ControlModifier); }},
        {"end on the tab bar", W.TS4, [&] { QTest::keyClick(Bar, Qt::Key_End); }},
        {"down arrow on the tab bar at the SRAM tab", W.TS4,
         [&] { QTest::keyClick(Bar, Qt::Key_Down); }},
        {"wheel down over the tab bar at the SRAM tab", W.TS4, [&] { Wheel(-120); }},
        {"wheel up over the tab bar at the programming tab", W.TS5, [&] { Wheel(120); }},
        {"the Terminal tab's mnemonic", W.TS5,
         [&] { QTest::keyClick(&W, Qt::Key_T, Qt::AltModifier); }},
        {"the Graph tab's mnemonic", W.TS5,
         [&] { QTest::keyClick(&W, Qt::Key_H, Qt::AltModifier); }},
    };
    // These are the five pages with visible tabs. Whatever each action does, the current page must
    // stay among them.
    const std::vector<QWidget*> Shown = {W.TS5, W.TS1, W.TS2, W.TS3, W.TS4};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        W.PC->setCurrentWidget(Case.Start);
        Case.Act();
        QWidget* Page = W.PC->currentWidget();
        EXPECT_TRUE(std::find(Shown.begin(), Shown.end(), Page) != Shown.end())
            << Page->objectName().toStdString();
        // The connect button is visible only while the programming page is current.
        EXPECT_EQ(W.BtnConnect->isVisible(), Page == static_cast<QWidget*>(W.TS5));
    }
}

TEST_F(MainWindow, ControlsFollowTheEngineState) {
    TMainForm& W = Open();
    struct TCase {
        TConnectionState State;
        const char* Title;
        const char* Connect;
        // Bold, ConnectEnabled and PagesEnabled give the expected font and enabled states of the
        // connect button and the five shown pages for each engine state.
        bool Bold, ConnectEnabled, PagesEnabled;
    } Cases[] = {
        {tsConnecting, "Varnostelica [connecting..., please press RESET on the Device]",
         "Abort &connecting...", true, true, false},
        {tsConnected, "Varnostelica [connected]", "Dis&connect device", true, true, true},
        {tsWorking, "Varnostelica [working...]", "working...", false, false, false},
        {tsAborting, "Varnostelica", "aborting...", false, false, false},
        {tsDisconnected, "Varnostelica", "&Connect to device", false, true, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Connect);
        // Each state change alone must update the title, button and pages; nothing else is called
        // in between.
        Engine->SetState(Case.State);
        EXPECT_EQ(W.windowTitle(), QString::fromLatin1(Case.Title));
        EXPECT_EQ(W.BtnConnect->text(), QString::fromLatin1(Case.Connect));
        EXPECT_EQ(W.BtnConnect->font().bold(), Case.Bold);
        EXPECT_EQ(W.BtnConnect->isEnabled(), Case.ConnectEnabled);
        for (QWidget* P : std::initializer_list<QWidget*>{W.TS1, W.TS2, W.TS3, W.TS4, W.TS5})
            EXPECT_EQ(P->isEnabled(), Case.PagesEnabled);
        // While the pages are disabled, PBase shows the wait cursor; otherwise it shows the arrow.
        EXPECT_EQ(W.PBase->cursor().shape(), Case.PagesEnabled ? Qt::ArrowCursor : Qt::WaitCursor);
    }
}

TEST_F(MainWindow, ConnectButtonActsByState) {
    TMainForm& W = Open();
    // From disconnected, the button connects with Connect(false); from connected, it disconnects.
    W.BtnConnect->click();
    EXPECT_EQ(Engine->GetState(), tsConnected);
    W.BtnConnect->click();
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    // While connecting, the button aborts instead, so the engine goes to tsAborting and Abort is
    // recorded.
    Engine->SetState(tsConnecting);
    W.BtnConnect->click();
    EXPECT_EQ(Engine->GetState(), tsAborting);
    EXPECT_EQ(Engine->Calls, (std::vector<std::string>{"Connect(false)", "Disconnect", "Abort"}));
}

TEST_F(MainWindow, WithoutEngineNothingCanConnectAndSettingsStayUntouched) {
    WriteIni("[System]\r\nPort=ttyS3\r\nVerify=1\r\n");
    EngineFails = true;
    TMainForm& W = Open();
    // The exception text thrown by CreateEngine reaches the user as exactly one error dialog.
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_EQ(Dialogs.Errors[0], QStringLiteral("Error: device table can not be built"));
    EXPECT_EQ(W.EngineOrNull(), nullptr);
    EXPECT_FALSE(W.BtnConnect->isEnabled());
    EXPECT_FALSE(W.TS5->isEnabled());
    // Without an engine, the button caption differs from the normal "&Connect to device".
    EXPECT_EQ(W.BtnConnect->text(), QStringLiteral("&Connect to the device"));
    W.show();
    // Toggling a box would normally be saved on close; here the file must keep its bytes exactly.
    Page().CBErase->setChecked(!Page().CBErase->isChecked());
    EXPECT_TRUE(W.close());
    EXPECT_EQ(ReadIni(), "[System]\r\nPort=ttyS3\r\nVerify=1\r\n");
}

// The window over the real engine: a device table without devices is named in one notice line,
// since every connection would only wait.
TEST_F(MainWindow, TableWithoutDevicesIsANoticeAtStart) {
    // AVR_TOOLS_PATH is pointed into the temporary folder for the real engine and restored after
    // the loop.
    const QByteArray OldTools = qgetenv("AVR_TOOLS_PATH");
    qputenv("AVR_TOOLS_PATH", QByteArray::fromStdString(Folder.File("tools")));
    const std::string Table = Folder.File("Varnostelica.dev");
    const std::string Header = std::string(DeviceTableHeader) + "\r\n";
    const std::string Notice =
        "The device table \"" + Table + "\" lists no device, so no device can be identified";
    struct TStartCase {
        std::string Table;
        bool Noticed;
    };
    // A header-only table must produce the single notice. A table with one device line must
    // produce no protocol line.
    const TStartCase Cases[] = {
        {Header, true},
        {Header + "9307=1e9307, MINE, 8192, 512, 1024, 96, 64, 4, 8, 16, 32\r\n", false},
    };
    for (const TStartCase& Case : Cases) {
        TTempFolder::Write(Table, Case.Table);
        TMainFormOptions Options;
        Options.Dialogs = &Dialogs;
        Options.SettingsFile = IniFile();
        // No CreateEngine is given, so the form builds its real engine from DeviceTableFile.
        Options.DeviceTableFile = Table;
        Options.Clock = [] { return kTime; };
        TMainForm W(std::move(Options));
        ASSERT_NE(W.EngineOrNull(), nullptr);
        // Empty lines are skipped, so only real protocol lines count.
        const QStringList Lines = W.TS1->PlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (Case.Noticed) {
            ASSERT_EQ(Lines.size(), 1) << Lines.join(QLatin1Char('\n')).toStdString();
            // The line must start with the fixed clock's stamp, then " > ", then the notice text.
            EXPECT_TRUE(Lines[0].startsWith(QStringLiteral("03.02.26-14:05:09-007 > ") +
                                            QString::fromStdString(Notice)))
                << Lines[0].toStdString();
        } else {
            EXPECT_TRUE(Lines.isEmpty()) << Lines.join(QLatin1Char('\n')).toStdString();
        }
        // The notice is not an error, so it must not beep.
        EXPECT_EQ(Dialogs.Beeps, 0);
    }
    qputenv("AVR_TOOLS_PATH", OldTools);
}

TEST_F(MainWindow, ErrorLineShowsTheProtocolAndBeepsOthersDoNot) {
    TMainForm& W = Open();
    W.show();
    // Note and info lines leave the current page alone and do not beep.
    W.Output("note", ocNote);
    W.Output("info", ocInfo);
    EXPECT_EQ(W.PC->currentWidget(), W.TS5);
    EXPECT_TRUE(W.BtnConnect->isVisible());
    EXPECT_EQ(Dialogs.Beeps, 0);

    // An error line switches to the protocol page, which hides the connect button, and beeps once.
    W.Output("Error: broken", ocError);
    EXPECT_EQ(W.PC->currentWidget(), W.TS1);
    EXPECT_FALSE(W.BtnConnect->isVisible());
    EXPECT_EQ(Dialogs.Beeps, 1);
    EXPECT_TRUE(Protocol().endsWith(QStringLiteral("03.02.26-14:05:09-007 > Error: broken")));

    // ESC with the error code clears, and still shows the page and beeps.
    W.PC->setCurrentWidget(W.TS5);
    EXPECT_TRUE(W.BtnConnect->isVisible());
    // An output of the single ESC character clears the protocol. With ocError it still switches to
    // the protocol page and beeps.
    W.Output("\x1b", ocError);
    EXPECT_TRUE(Protocol().isEmpty());
    EXPECT_EQ(W.PC->currentWidget(), W.TS1);
    EXPECT_EQ(Dialogs.Beeps, 2);
}

TEST_F(MainWindow, ErrorWhileWorkingStillShowsTheProtocol) {
    TMainForm& W = Open();
    W.show();
    // With OperationsSucceed false, the fake engine's operation fails and its error must still
    // bring the protocol page forward while the form is busy.
    Engine->OperationsSucceed = false;
    MakeFile("app.hex");
    W.SetFlashFile(Folder.File("app.hex"));
    Page().BtnProgram->click();
    EXPECT_EQ(W.PC->currentWidget(), W.TS1);
    // Program(1,0) shows the default options: Erase ticked and Verify unticked.
    EXPECT_TRUE(Protocol().contains(QStringLiteral("Program(1,0) failed")));
}

TEST_F(MainWindow, OperationButtonsCallTheEngineWithTheOptions) {
    TMainForm& W = Open();
    W.show();
    MakeFile("app.hex");
    W.SetFlashFile(Folder.File("app.hex"));
    ASSERT_TRUE(Page().BtnProgram->isEnabled());
    // Program takes the Erase and Verify ticks in that order, giving Program(0,1). Erase is ticked
    // again before Compile, giving Compile(1,1).
    Page().CBErase->setChecked(false);
    Page().CBVerify->setChecked(true);
    // While an operation runs the pages take no input and the connect button is disabled.
    bool PagesDuringOperation = true, ConnectDuringOperation = true;
    // The hook runs inside each operation and captures the enabled states while the form is busy.
    Engine->DuringOperation = [&](const std::string&) {
        PagesDuringOperation = W.TS5->isEnabled();
        ConnectDuringOperation = W.BtnConnect->isEnabled();
    };
    Page().BtnProgram->click();
    Page().BtnVerify->click();
    Page().CBErase->setChecked(true);
    Page().BtnCompile->click();
    Page().BtnEraseFlash->click();
    Page().BtnEraseEeprom->click();
    EXPECT_EQ(Operations(), (std::vector<std::string>{"Program(0,1)", "Verify", "Compile(1,1)",
                                                      "EraseFlash", "EraseEeprom"}));
    EXPECT_FALSE(PagesDuringOperation);
    EXPECT_FALSE(ConnectDuringOperation);
    EXPECT_EQ(W.PC->currentWidget(), W.TS5);

    // With CBOpenProto ticked, even a successful operation switches to the protocol page.
    Page().CBOpenProto->setChecked(true);
    Page().BtnEraseFlash->click();
    EXPECT_EQ(W.PC->currentWidget(), W.TS1);
}

TEST_F(MainWindow, FileStatesEnableProgramVerifyAndCompile) {
    TMainForm& W = Open();
    EXPECT_FALSE(Page().BtnProgram->isEnabled());
    EXPECT_FALSE(Page().BtnVerify->isEnabled());
    EXPECT_FALSE(Page().BtnCompile->isEnabled());
    // The erase buttons need no file, so they are enabled from the start.
    EXPECT_TRUE(Page().BtnEraseFlash->isEnabled());
    EXPECT_TRUE(Page().BtnEraseEeprom->isEnabled());

    const std::string Flash = MakeFile("app.hex");
    W.SetFlashFile(Flash);
    EXPECT_TRUE(Page().BtnProgram->isEnabled());
    EXPECT_TRUE(Page().BtnCompile->isEnabled());
    // The file's existence is tested once per name: deleting it changes nothing yet.
    std::filesystem::remove(Flash);
    W.UpdateControls();
    EXPECT_TRUE(Page().BtnProgram->isEnabled());
    W.SetFlashFile("");
    EXPECT_FALSE(Page().BtnProgram->isEnabled());

    // An EEPROM file alone enables Program, Verify and Compile, just as a flash file does.
    W.SetEepromFile(MakeFile("data.eep"));
    EXPECT_TRUE(Page().BtnProgram->isEnabled());
    EXPECT_TRUE(Page().BtnVerify->isEnabled());
    EXPECT_TRUE(Page().BtnCompile->isEnabled());
}

TEST_F(MainWindow, RefusedVerifyUnticksAndStoresTheOption) {
    WriteIni("[System]\r\nVerify=1\r\n");
    TMainForm& W = Open();
    W.show();
    ASSERT_TRUE(Page().CBVerify->isChecked());
    // This support set lacks verify support, so the Verify box is unticked, disabled and written
    // to the settings file at once, not only on close.
    Engine->SetSupport(spReadEeprom | spWriteEeprom | spReadRam);
    EXPECT_FALSE(Page().CBVerify->isChecked());
    EXPECT_FALSE(Page().CBVerify->isEnabled());
    EXPECT_NE(ReadIni().find("Verify=0"), std::string::npos);
}

TEST_F(MainWindow, LoadingWritesNothingAndClosingSaves) {
    WriteIni("[System]\r\nVerify=1\r\nErase=0\r\n");
    TMainForm& W = Open();
    // Building the form writes nothing, so the file keeps its exact bytes.
    EXPECT_EQ(ReadIni(), "[System]\r\nVerify=1\r\nErase=0\r\n");
    EXPECT_TRUE(Page().CBVerify->isChecked());
    EXPECT_FALSE(Page().CBErase->isChecked());
    W.show();
    W.SetPort("ttyUSB1");
    EXPECT_TRUE(W.close());
    const std::string Ini = ReadIni();
    EXPECT_NE(Ini.find("Port=ttyUSB1"), std::string::npos);
    // On close, the port is saved and also put first in the [Ports] history.
    EXPECT_NE(Ini.find("[Ports]\r\n0=ttyUSB1"), std::string::npos);
}

TEST_F(MainWindow, DamagedSettingsFileIsReportedAndNeverOverwritten) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL in the string, so the file really contains it.
    const std::string Damaged = "[System]\r\nPort=tty\0S1\r\nErase=0\r\n[Baudrates]\r\n0=9600\r\n"s;
    WriteIni(Damaged);
    TMainForm& W = Open();
    // The damaged file is reported once, and the engine is still built.
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    ASSERT_NE(W.EngineOrNull(), nullptr);
    // The controls show the defaults, not what the window was built with.
    EXPECT_TRUE(Page().CBErase->isChecked());
    EXPECT_FALSE(Page().CBVerify->isChecked());
    // The baud rate box stays empty, while the settings report the default of 9600.
    EXPECT_EQ(Page().CBBaudrate->count(), 0);
    EXPECT_EQ(W.Settings().Baudrate(), 9600);
    W.show();
    Page().CBErase->setChecked(!Page().CBErase->isChecked());
    EXPECT_TRUE(W.close());
    // The toggle and close must leave the damaged file byte for byte as it was.
    EXPECT_EQ(ReadIni(), Damaged);
}

TEST_F(MainWindow, SavedBoundsAreRestoredOnlyWhenTheyLieOnTheScreen) {
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    struct TCase {
        QRect Saved;
        bool Applied;
    } Cases[] = {
        {QRect(10, 20, 600, 450), true},
        {QRect(Screen.width() - 600, Screen.height() - 450, 600, 450), true},
        {QRect(Screen.width() - 599, 0, 600, 450), false},
        {QRect(-1, 0, 600, 450), false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Saved.x());
        WriteIni("[GUI]\r\nLeft=" + std::to_string(Case.Saved.x()) +
                 "\r\nTop=" + std::to_string(Case.Saved.y()) +
                 "\r\nWidth=" + std::to_string(Case.Saved.width()) +
                 "\r\nHeight=" + std::to_string(Case.Saved.height()) + "\r\n");
        TMainForm& W = Open();
        W.show();
        // frameGeometry is compared, since the saved values are the outer bounds.
        EXPECT_EQ(W.frameGeometry() == Case.Saved, Case.Applied)
            << ::testing::PrintToString(W.frameGeometry());
    }
}

// The settings keep the outer bounds, frame included: what one start saves, the next restores
// unchanged, so the window never creeps by its frame.
TEST_F(MainWindow, SavedBoundsAreTheFrameAndComeBackUnchanged) {
    const QRect Saved(40, 50, 620, 470);
    WriteIni("[GUI]\r\nLeft=40\r\nTop=50\r\nWidth=620\r\nHeight=470\r\n");
    // Two starts in a row: the second reads what the first saved, so any drift by the frame size
    // would show up here.
    for (int Start = 0; Start < 2; ++Start) {
        TMainForm& W = Open();
        W.show();
        EXPECT_EQ(W.frameGeometry(), Saved);
        EXPECT_TRUE(W.close());
        const std::string Ini = ReadIni();
        EXPECT_NE(Ini.find("Left=40\r\nTop=50\r\nWidth=620\r\nHeight=470\r\n"), std::string::npos)
            << Ini;
    }
}

// A settings file of the Windows code page: the byte that is no UTF-8 is read as Windows-1252,
// and the rest of the file counts.
TEST_F(MainWindow, EightBitSettingsFileIsRead) {
    // The \xE9 byte is not valid UTF-8; the lines after it must still be read.
    WriteIni("[System]\r\nPort=/dev/ttyS\xE9\r\nBaudrate=19200\r\nErase=0\r\n"
             "[Baudrates]\r\n0=9600\r\n1=19200\r\n");
    TMainForm& W = Open();
    EXPECT_TRUE(Dialogs.Errors.empty());
    // The setting holds the character as UTF-8, and the port box shows it as the same character.
    EXPECT_EQ(W.Settings().Port(), "/dev/ttyS\xC3\xA9");
    EXPECT_EQ(Page().CBPort->currentText(), QStringLiteral("/dev/ttyS\u00E9"));
    EXPECT_EQ(Page().CBBaudrate->currentText(), QStringLiteral("19200"));
    EXPECT_FALSE(Page().CBErase->isChecked());
}

TEST_F(MainWindow, ComboBoxesApplyTheirTextOnEnter) {
    WriteIni("[Baudrates]\r\n0=9600\r\n1=19200\r\n");
    TMainForm& W = Open();
    W.show();
    QComboBox* Port = Page().CBPort;
    Port->setFocus();
    // Leading and trailing spaces are trimmed. The entered port is stored and also becomes the
    // first history item.
    Port->setEditText(QStringLiteral("  ttyUSB0 "));
    QTest::keyClick(Port, Qt::Key_Return);
    EXPECT_EQ(W.Settings().Port(), "ttyUSB0");
    EXPECT_EQ(Port->itemText(0), QStringLiteral("ttyUSB0"));

    Page().CBBaudrate->setCurrentIndex(1);
    // Return and Enter both apply; this checks Enter on the baud rate box.
    QTest::keyClick(Page().CBBaudrate, Qt::Key_Enter);
    EXPECT_EQ(W.Settings().Baudrate(), 19200);
}

TEST_F(MainWindow, TimeoutsTakeTheBaseFromTheBaudRate) {
    WriteIni("[System]\r\nBaudrate=9600\r\n[Timeouts]\r\nFlash=30\r\nRTSPulse=-20\r\n");
    TMainForm& W = Open();
    TTimeouts T = W.GetTimeouts();
    // Base follows the baud rate, 104 at 9600 and 25 at 115200. Flash and the negative RTSPulse
    // are taken as stored.
    EXPECT_EQ(T.Base, 104);
    EXPECT_EQ(T.Flash, 30);
    EXPECT_EQ(T.RTSPulse, -20);
    W.SetBaudrate(115200);
    EXPECT_EQ(W.GetTimeouts().Base, 25);
    W.SetBaudrate(0);
    // A baud rate of 0 gives no base, so asking for the timeouts throws.
    EXPECT_THROW(W.GetTimeouts(), Exception);
}

TEST_F(MainWindow, CompiledFileNameIsProposedFromTheProgrammingFiles) {
    TMainForm& W = Open();
    struct TCase {
        std::string Flash, Eeprom;
        const char* Proposed;
    } Cases[] = {
        {"/work/app.hex", "", "app.cpf"},
        {"", "/work/data.eep", "data.cpf"},
        {"", "", "chosen.cpf"}, // neither file: the last name chosen stays
    };
    for (const TCase& Case : Cases) {
        W.SetFlashFile(Case.Flash);
        W.SetEepromFile(Case.Eeprom);
        // One queued answer per case, so each dialog returns the chosen path.
        Dialogs.FileAnswers.push_back(QString::fromStdString(Folder.File("chosen.cpf")));
        EXPECT_EQ(W.GetCompiledFile(), Folder.File("chosen.cpf"));
        EXPECT_EQ(Dialogs.FileDialogs.back().FileName, QString::fromLatin1(Case.Proposed));
        EXPECT_EQ(Dialogs.FileDialogs.back().Title, QStringLiteral("Select file"));
    }
    // Cancelling is the silent abort.
    EXPECT_THROW(W.GetCompiledFile(), EAbort);
}

TEST_F(MainWindow, FirstCompiledFileProposalIsDeviceCpf) {
    TMainForm& W = Open();
    // With no earlier choice and no programming files, the proposal is device.cpf. Cancelling
    // still throws EAbort.
    EXPECT_THROW(W.GetCompiledFile(), EAbort);
    EXPECT_EQ(Dialogs.FileDialogs.back().FileName, QStringLiteral("device.cpf"));
}

TEST_F(MainWindow, PasswordAndSignOnAskWhenTheSettingsHoldOnlyBlanks) {
    // Values made only of blanks count as unset, so both getters ask.
    WriteIni("[System]\r\nSign=   \r\nPassword=  \r\n");
    TMainForm& W = Open();
    // Answers are trimmed. An empty answer is a cancel: the password comes back empty and the sign
    // falls back to DefaultSign.
    Dialogs.InputAnswers = {QStringLiteral(" 00112233 "), QString(), QStringLiteral(" WAKE "),
                            QString()};
    EXPECT_EQ(W.GetPassword(), "00112233");
    EXPECT_EQ(W.GetPassword(), ""); // cancelled: empty, and asked again
    EXPECT_EQ(W.GetBootSign(), "WAKE");
    EXPECT_EQ(W.GetBootSign(), TMainForm::DefaultSign);
    // Four prompts in all, because nothing asked for is remembered.
    ASSERT_EQ(Dialogs.InputPrompts.size(), 4);
    EXPECT_EQ(Dialogs.InputPrompts[0],
              QStringLiteral("Encryptionpassword: input password in HEXadecimal notation"));
    // The password prompt is masked; the sign prompt is not and offers DefaultSign as its default.
    EXPECT_TRUE(Dialogs.InputMasked[0]);
    EXPECT_EQ(Dialogs.InputPrompts[2], QStringLiteral("Signature: input Boot Signature"));
    EXPECT_FALSE(Dialogs.InputMasked[2]);
    EXPECT_EQ(Dialogs.InputDefaults[2], QString::fromLatin1(TMainForm::DefaultSign));
}

TEST_F(MainWindow, StoredPasswordAndSignOnAreTrimmed) {
    WriteIni("[System]\r\nSign= BOOT \r\nPassword= 0A0B \r\n");
    TMainForm& W = Open();
    EXPECT_EQ(W.GetPassword(), "0A0B");
    EXPECT_EQ(W.GetBootSign(), "BOOT");
    // Trimmed stored values are used as they are, so no dialog is shown.
    EXPECT_TRUE(Dialogs.InputPrompts.isEmpty());
}

TEST_F(MainWindow, OpenCommunicationReportsPortAndBaudRate) {
    TMainForm& W = Open();
    // The port is a path in the temporary folder that does not exist, so opening must fail.
    W.SetPort(Folder.File("no-such-port"));
    try {
        W.OpenCommunication();
        FAIL() << "opened a missing port";
    } catch (const Exception& E) {
        EXPECT_EQ(std::string(E.what()),
                  "Error: can not open port \"" + Folder.File("no-such-port") + "\"");
    }
    // The system's reason reaches the protocol as a notice.
    EXPECT_TRUE(Protocol().contains(QStringLiteral("No such file or directory")))
        << Protocol().toStdString();
}

TEST_F(MainWindow, CloseAsksWhileConnectedAndRefusesWhileWorking) {
    TMainForm& W = Open();
    W.show();
    Engine->Connect(false);
    // Declining the question keeps the window open and the engine connected.
    Dialogs.ConfirmAnswers = {false};
    EXPECT_FALSE(W.close());
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("Do you want to disconnect device ?")});
    EXPECT_EQ(Engine->GetState(), tsConnected);

    // While working, close is refused without asking, so the question count stays at one.
    Engine->SetState(tsWorking);
    EXPECT_FALSE(W.close());
    EXPECT_EQ(Dialogs.Questions.size(), 1);

    Engine->SetState(tsConnected);
    // Accepting disconnects through the engine, and then the window closes.
    Dialogs.ConfirmAnswers = {true};
    EXPECT_TRUE(W.close());
    EXPECT_EQ(Engine->GetState(), tsDisconnected);
    EXPECT_EQ(Engine->Calls.back(), "Disconnect");
}

TEST_F(MainWindow, FileButtonsSetTheChosenFile) {
    TMainForm& W = Open();
    const std::string Flash = MakeFile("app.hex");
    const std::string Eeprom = MakeFile("data.eep");
    // The third, empty answer is a cancel, so the flash file stays as chosen first.
    Dialogs.FileAnswers = {QString::fromStdString(Flash), QString::fromStdString(Eeprom),
                           QString()};
    Page().BtnFlash->click();
    Page().BtnEeprom->click();
    Page().BtnFlash->click(); // cancelled: nothing changes
    EXPECT_EQ(W.Settings().FlashFile(), Flash);
    EXPECT_EQ(W.Settings().EepromFile(), Eeprom);
    EXPECT_EQ(Page().CBFlashFile->currentText(), QString::fromStdString(Flash));
    ASSERT_EQ(Dialogs.FileDialogs.size(), 3u);
    // The third dialog opens in the folder of the last chosen file, with a trailing slash.
    EXPECT_EQ(Dialogs.FileDialogs[2].Directory,
              QString::fromStdString(Folder.Path().string() + "/"));
}

TEST_F(MainWindow, SaveButtonWritesTheProtocolAsRtf) {
    TMainForm& W = Open();
    W.Output("saved line", ocNote);
    const std::string Target = Folder.File("Protocol.rtf");
    // The first click is cancelled and must write nothing; the second writes the file.
    Dialogs.FileAnswers = {QString(), QString::fromStdString(Target)};
    W.TS1->BtnSaveOutput->click();
    EXPECT_FALSE(std::filesystem::exists(Target));
    W.TS1->BtnSaveOutput->click();
    ASSERT_TRUE(std::filesystem::exists(Target));
    EXPECT_EQ(Dialogs.FileDialogs[0].Title, QStringLiteral("Save Protocol"));
    EXPECT_EQ(Dialogs.FileDialogs[0].FileName, QStringLiteral("Protocol.rtf"));
    // A failed save shows its reason and keeps the protocol.
    Dialogs.FileAnswers = {QString::fromStdString(Folder.File("missing/Protocol.rtf"))};
    W.TS1->BtnSaveOutput->click();
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Protocol().contains(QStringLiteral("saved line")));
}

TEST_F(MainWindow, CommandLineJobRunsThroughTheWindowAndCloses) {
    const std::string Flash = MakeFile("main.hex");
    TMainForm& W = Open();
    W.show();
    bool PagesDuringJob = true;
    // The hook records whether the pages were disabled while the job's operations ran.
    Engine->DuringOperation = [&](const std::string&) { PagesDuringJob = W.TS5->isEnabled(); };
    // -F names a file relative to the given working folder, which is why the stored flash path is
    // the full one from MakeFile.
    W.SetStartParam({"/usr/bin/Varnostelica", "-PttyUSB2", "-Fmain.hex", "-Aepvc"},
                    Folder.Path().string());
    EXPECT_EQ(W.Settings().Port(), "ttyUSB2");
    EXPECT_EQ(W.Settings().FlashFile(), Flash);
    // The -A letters lead to exactly these three operations, in this order.
    EXPECT_EQ(Operations(), (std::vector<std::string>{"EraseFlash", "Program(0,0)", "Verify"}));
    EXPECT_FALSE(PagesDuringJob);
    // Busy is back to 0 after the job, and the window is hidden once it succeeds.
    EXPECT_EQ(W.Busy(), 0);
    EXPECT_FALSE(W.isVisible()); // closed after success
    EXPECT_TRUE(Protocol().contains(QStringLiteral("Process commandline...")));
}

TEST_F(MainWindow, OwnCommandLineRunsOnceWhenTheWindowIsFirstShown) {
    TMainForm& W = Open({"/usr/bin/Varnostelica", "-PttyS9"});
    // Arguments passed to Open are not applied while the window is built; they wait for it to be
    // shown.
    EXPECT_EQ(W.Settings().Port(), "");
    W.show();
    // The wait and event processing deliver the queued start job.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(W.Settings().Port(), "ttyS9");
    // A second show must not apply -PttyS9 again, so the port set by hand stays.
    W.SetPort("ttyS1");
    W.hide();
    W.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(W.Settings().Port(), "ttyS1");
}

TEST_F(MainWindow, FileNameThatIsNotUtf8ReachesTheEngineFromTheCommandLine) {
    // The \xff byte makes the name invalid UTF-8; the raw bytes must reach GetFlashFile unchanged.
    const std::string Flash = MakeFile("fw\xff.hex");
    TMainForm& W = Open();
    W.show();
    std::string FlashAtProgram;
    Engine->DuringOperation = [&](const std::string&) { FlashAtProgram = W.GetFlashFile(); };
    W.SetStartParam({"prog", "-Ffw\xff.hex", "-Ap"}, Folder.Path().string());
    EXPECT_EQ(FlashAtProgram, Flash);
    // The box shows the name with a replacement character; leaving the box keeps the name.
    emit Page().ComboExit(Page().CBFlashFile);
    EXPECT_EQ(W.Settings().FlashFile(), Flash);
    Page().CBFlashFile->setEditText(QStringLiteral("/other.hex"));
    emit Page().ComboExit(Page().CBFlashFile);
    EXPECT_EQ(W.Settings().FlashFile(), "/other.hex");
    // chosen again from the history as the box shows it
    Page().CBFlashFile->setEditText(QString::fromStdString(Flash));
    emit Page().ComboExit(Page().CBFlashFile);
    EXPECT_EQ(W.Settings().FlashFile(), Flash);
}

TEST_F(MainWindow, CommandLineIsDroppedWhileConnecting) {
    TMainForm& W = Open();
    Engine->SetState(tsConnecting);
    // The state is tsConnecting, so the whole command line is dropped and the port stays empty.
    W.SetStartParam({"x", "-PttyS7"}, {});
    EXPECT_EQ(W.Settings().Port(), "");
}

TEST_F(MainWindow, DestroyingTheShownWindowWithFocusInABoxRunsNoHandler) {
    TMainForm& W = Open();
    W.show();
    QApplication::setActiveWindow(&W);
    Page().CBFlashFile->setFocus();
    // Edited text is left in the focused box, so that box has something to apply when it loses
    // focus.
    Page().CBFlashFile->setEditText(QStringLiteral("/typed.hex"));
    // The focus leaves the box while the window is torn down; its handler must not run then.
    // Only the sanitizer build sees the call into the half-destroyed window, and stops on it.
    Form.reset();
    SUCCEED();
}

} // namespace
} // namespace varnos
