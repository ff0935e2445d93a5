// The two pages with hidden tabs: the terminal's line history, clear and save, and the graph's
// random walks.
#include "FakeDialogs.h"
#include "FakeEngine.h"
#include "FakeWindow.h"
#include "QtPrinters.h"
#include "RtfReader.h"
#include "TempFolder.h"
#include "app/GraphPage.h"
#include "app/Main.h"
#include "app/RandomWalk.h"
#include "app/TerminalPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace varnos {
namespace {

using test::TFakeDialogs;
using test::TFakeEngine;

// Fixture for the terminal and graph pages: each test opens the main form through the fake window
// base, with its fake dialogs and engine, and then works directly on the form's widgets.
class HiddenPages : public test::TFakeWindowTest<> {
protected:
    // The window is shown before the test drives it with key clicks; IniText is handed to
    // OpenWindow as the settings text the form starts from.
    TMainForm& Open(const std::string& IniText = {}) {
        OpenWindow(IniText).show();
        return *Form;
    }

    // Reads the terminal combo box's items from top to bottom, which is the order the history is
    // compared in.
    QStringList History() const {
        QStringList Out;
        for (int I = 0; I < Form->TS6->CBTerm->count(); ++I)
            Out << Form->TS6->CBTerm->itemText(I);
        return Out;
    }
    // Types Line into the combo's edit field and presses Key on its line edit, as a user would;
    // the tests use both Return and Enter.
    void Enter(const QString& Line, Qt::Key Key = Qt::Key_Return) {
        QComboBox* Box = Form->TS6->CBTerm;
        Box->setEditText(Line);
        QTest::keyClick(Box->lineEdit(), Key);
    }
};

// The two tabs are hidden at start and stay hidden after a connect and a disconnect through the
// fake engine.
TEST_F(HiddenPages, TabsStayHidden) {
    TMainForm& W = Open();
    EXPECT_FALSE(W.PC->isTabVisible(W.PC->indexOf(W.TS6)));
    EXPECT_FALSE(W.PC->isTabVisible(W.PC->indexOf(W.TS7)));
    Engine->Connect(false);
    Engine->Disconnect();
    EXPECT_FALSE(W.PC->isTabVisible(W.PC->indexOf(W.TS6)));
    EXPECT_FALSE(W.PC->isTabVisible(W.PC->indexOf(W.TS7)));
}

TEST_F(HiddenPages, EnterPutsTheLineAtTheTopOfTheHistoryAndSendsNothing) {
    // The history loads in the order of the file's lines, whatever their keys ("0", "x").
    TMainForm& W = Open("[Commands]\r\n0=status\r\nx=Reset\r\n");
    EXPECT_EQ(History(), (QStringList{"status", "Reset"}));
    EXPECT_TRUE(W.TS6->CBTerm->currentText().isEmpty());

    Enter(QStringLiteral("read 10"));
    EXPECT_EQ(History(), (QStringList{"read 10", "status", "Reset"}));
    EXPECT_TRUE(W.TS6->CBTerm->currentText().isEmpty());
    // An equal line in another letter case moves the entry, which keeps its own case.
    Enter(QStringLiteral("RESET"), Qt::Key_Enter);
    // The count stays at three, so the moved line is not added a second time.
    EXPECT_EQ(History(), (QStringList{"Reset", "read 10", "status"}));
    EXPECT_EQ(W.TS6->CBTerm->currentIndex(), 0);
    EXPECT_TRUE(W.TS6->CBTerm->currentText().isEmpty());
    // An empty line changes nothing.
    Enter(QString());
    EXPECT_EQ(History(), (QStringList{"Reset", "read 10", "status"}));

    EXPECT_TRUE(W.TS6->MTerminal->toPlainText().isEmpty());
    EXPECT_TRUE(Engine->Calls.empty());
    EXPECT_TRUE(W.TS1->PlainText().isEmpty());

    // The history is saved with the settings, at most 12 lines.
    for (int I = 0; I < 12; ++I)
        Enter(QStringLiteral("line %1").arg(I));
    // Twelve new lines and the three from before give 15 entries in the box; only the saved
    // history is limited.
    EXPECT_EQ(W.TS6->CBTerm->count(), 15);
    ASSERT_TRUE(W.close());
    const std::string Ini = TTempFolder::Read(IniFile());
    // The "x" key read from the file keeps its place after 0, while keys 0 to 11 take the twelve
    // newest lines, so "read 10" is not saved.
    EXPECT_NE(Ini.find("[Commands]\r\n0=line 11\r\nx=Reset\r\n1=line 10\r\n2=line 9\r\n"),
              std::string::npos)
        << Ini;
    EXPECT_NE(Ini.find("11=line 0\r\n"), std::string::npos) << Ini;
    EXPECT_EQ(Ini.find("=read 10"), std::string::npos) << Ini;
}

TEST_F(HiddenPages, TerminalClearsAndSavesItsText) {
    TMainForm& W = Open();
    TTerminalPage& Page = *W.TS6;
    EXPECT_FALSE(Page.BtnConnectTerminal->isEnabled());
    Page.MTerminal->setPlainText(QStringLiteral("a {braced} line"));

    // The folder is made so that the second answer can be written; FileAnswers are used one per
    // click, and the first click cancels.
    const std::string Target = Folder.File("out/session.rtf");
    std::filesystem::create_directories(Folder.Path() / "out");
    Dialogs.FileAnswers = {QString(), QString::fromStdString(Target)};
    Page.BtnSaveTerminal->click(); // cancelled
    EXPECT_FALSE(std::filesystem::exists(Target));
    Page.BtnSaveTerminal->click();
    // Both clicks opened a dialog; the first one's title, name, suffix and pipe-separated filter
    // pairs are checked.
    ASSERT_EQ(Dialogs.FileDialogs.size(), 2u);
    const TFileDialogSpec& Spec = Dialogs.FileDialogs[0];
    EXPECT_EQ(Spec.Title, QStringLiteral("Save Terminal Session"));
    EXPECT_EQ(Spec.FileName, QStringLiteral("Terminal.rtf"));
    EXPECT_EQ(Spec.DefaultSuffix, QStringLiteral("rtf"));
    EXPECT_EQ(Spec.Filter, QStringLiteral("Textfiles (*.rtf)|*.rtf|All Files (*.*)|*.*"));
    // The braces come back as plain text after the RTF round trip, with a newline at the end, in
    // Courier New.
    const test::TRtfDocument Rtf = test::ReadRtf(TTempFolder::Read(Target));
    EXPECT_EQ(Rtf.PlainText(), QStringLiteral("a {braced} line\n"));
    EXPECT_EQ(Rtf.Font, QStringLiteral("Courier New"));

    // The next save starts where the last one went; a failed one shows why and changes nothing.
    Dialogs.FileAnswers = {QString::fromStdString(Folder.File("missing/session.rtf"))};
    // The dialog opens in the folder of the last successful save; the missing folder is not
    // created, and exactly one error is reported.
    Page.BtnSaveTerminal->click();
    EXPECT_EQ(Dialogs.FileDialogs.back().Directory, QString::fromStdString(Folder.File("out")));
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("missing")));

    Page.BtnClearTerminal->click();
    EXPECT_TRUE(Page.MTerminal->toPlainText().isEmpty());
}

// From a fixed seed, 300 fills for each count must reach every extreme. The first value spans -128
// to 127, and later values span -127 to 127. Steps span -32..31 for A, -16..15 for B and -8..7 for
// C, so each range is half the one before.
TEST(RandomWalks, PointsStepsAndBounds) {
    std::mt19937 Random(7);
    int FirstMin = 0, FirstMax = 0;
    int StepMin[3] = {0, 0, 0}, StepMax[3] = {0, 0, 0};
    for (const int Count : {16, 256, 2048}) {
        for (int Fill = 0; Fill < 300; ++Fill) {
            const TRandomWalks W = RandomWalks(Count, Random);
            const std::vector<int>* Walks[] = {&W.A, &W.B, &W.C};
            for (int S = 0; S < 3; ++S) {
                const std::vector<int>& V = *Walks[S];
                ASSERT_EQ(V.size(), static_cast<std::size_t>(Count));
                FirstMin = std::min(FirstMin, V[0]);
                FirstMax = std::max(FirstMax, V[0]);
                ASSERT_GE(V[0], -128);
                ASSERT_LE(V[0], 127);
                for (std::size_t I = 1; I < V.size(); ++I) {
                    ASSERT_GE(V[I], -127);
                    ASSERT_LE(V[I], 127);
                    // Steps away from the bounds show the whole range of a draw.
                    if (std::abs(V[I - 1]) < 90) {
                        StepMin[S] = std::min(StepMin[S], V[I] - V[I - 1]);
                        StepMax[S] = std::max(StepMax[S], V[I] - V[I - 1]);
                    }
                }
            }
        }
    }
    // The extremes must be met exactly, so a draw that is too narrow fails just as one that is too
    // wide.
    EXPECT_EQ(FirstMin, -128);
    EXPECT_EQ(FirstMax, 127);
    EXPECT_EQ(StepMin[0], -32);
    EXPECT_EQ(StepMax[0], 31);
    EXPECT_EQ(StepMin[1], -16);
    EXPECT_EQ(StepMax[1], 15);
    EXPECT_EQ(StepMin[2], -8);
    EXPECT_EQ(StepMax[2], 7);
}

// Copies a series' points into a vector so that gtest can compare and print two snapshots.
std::vector<QPointF> PointsOf(const QLineSeries& Series) {
    const QList<QPointF> P = Series.points();
    return {P.begin(), P.end()};
}

// The page starts at 256 samples, with a spin box from 16 to 2048 in steps of 16. The left axis at
// ±130 covers the walks' -128 to 127.
TEST_F(HiddenPages, GraphIsFilledAtStartAndRefilledByTheSpinBoxAndClear) {
    TMainForm& W = Open();
    TGraphPage& Page = *W.TS7;
    EXPECT_EQ(Page.ESamples->text(), QStringLiteral("256"));
    EXPECT_EQ(Page.ESamples->objectName(), QStringLiteral("ESamples"));
    EXPECT_EQ(Page.UDSamples->minimum(), 16);
    EXPECT_EQ(Page.UDSamples->maximum(), 2048);
    EXPECT_EQ(Page.UDSamples->singleStep(), 16);
    EXPECT_EQ(Page.LeftAxis->min(), -130);
    EXPECT_EQ(Page.LeftAxis->max(), 130);

    // Each of the three series must hold Count points at x = 0 .. Count-1; the bottom axis spans 0
    // to Count, one past the last x.
    const auto Check = [&](int Count) {
        for (const QLineSeries* Series : {Page.Series1, Page.Series2, Page.Series3}) {
            const std::vector<QPointF> P = PointsOf(*Series);
            ASSERT_EQ(P.size(), static_cast<std::size_t>(Count));
            for (int I = 0; I < Count; ++I)
                ASSERT_EQ(P[I].x(), I);
        }
        EXPECT_EQ(Page.BottomAxis->max(), Count);
        EXPECT_EQ(Page.BottomAxis->min(), 0);
    };
    Check(256);

    // Down in the edit field steps the spin box by 16, from 256 to 240, and the graph is refilled
    // at once.
    QTest::keyClick(Page.ESamples, Qt::Key_Down);
    EXPECT_EQ(Page.UDSamples->value(), 240);
    Check(240);
    Page.UDSamples->setValue(16);
    // At the minimum of 16, Down leaves the value at 16.
    QTest::keyClick(Page.ESamples, Qt::Key_Down); // no wrap-around
    Check(16);
    // Typing over the selected text sets the maximum, 2048, and the graph is refilled with that
    // count.
    Page.ESamples->selectAll();
    QTest::keyClicks(Page.ESamples, QStringLiteral("2048"));
    Check(2048);

    // Save leaves the points as they were; Clear draws new walks of the same length, so the points
    // change.
    const std::vector<QPointF> Before = PointsOf(*Page.Series1);
    Page.BtnSaveGraph->click();
    EXPECT_EQ(PointsOf(*Page.Series1), Before);
    Page.BtnClearGraph->click();
    Check(2048);
    EXPECT_NE(PointsOf(*Page.Series1), Before);
}

} // namespace
} // namespace varnos
