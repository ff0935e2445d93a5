/*
 * Drives the editing window through real Qt input events and checks its points, curve, wave list,
 * labels and files. A fixture builds a fresh TForm1 for each test and hands it three things:
 * FakeDialogs, which answers file dialogs from a queue and records requests and errors; a
 * temporary folder that serves as the program's folder; and a counting clock that shows whether
 * playback ran. Mouse helpers post presses, moves and releases to the chart's viewport at pixels
 * from ChartPixel, so dragging and panning go through the user's path. Files enter through the
 * Load button and leave through Save and Export, and are compared byte for byte with
 * WaveFileBytes.
 */
#include "glimwave/EditorChartView.h"
#include "glimwave/LedShape.h"
#include "glimwave/Unit7.h"
#include "glimwave/WaveListBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <deque>
#include <gtest/gtest.h>

namespace glimwave {
namespace {

// Answers the window's dialogs from a queue; an unexpected dialog counts as a cancel.
class FakeDialogs : public DialogService {
public:
    // Every request is recorded before it is answered, so a test can inspect the folder, file name
    // and forSave of the last dialog even when it was cancelled. An empty queue returns an empty
    // string, which the window takes as a cancel.
    QString ChooseFile(const FileDialogRequest& request) override {
        requests.push_back(request);
        if (answers.empty())
            return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Messages are only collected; tests clear this list between steps and count the entries to
    // tell exactly one failure from none.
    void ShowError(const QString& text) override { errors.push_back(text); }

    // Consumed front first, one answer per dialog in the order the window opens them.
    std::deque<QString> answers;
    std::vector<FileDialogRequest> requests;
    std::vector<QString> errors;
};

// A file that cannot be opened yields the marker text rather than empty bytes, so a missing file
// never compares equal to an expected empty one.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An ASSERT inside a void helper returns only from the helper, so the calling test goes on after a
// failed open.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A wave file: count as 4 little-endian bytes, then the points.
QByteArray WaveFileBytes(const std::vector<int>& points) {
    // For example, 201 points give the count bytes C9 00 00 00 followed by 201 point bytes: 205
    // bytes in all, as the start-up test checks.
    QByteArray bytes;
    const auto n = static_cast<std::uint32_t>(points.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((n >> shift) & 0xFF));
    // Each point keeps only its low byte, so 200 is written as 0xC8.
    for (int p : points)
        bytes.append(static_cast<char>(p));
    return bytes;
}

// Member order matters: form_ is declared last and destroyed first, while the dialogs_ and dir_ it
// was given still exist.
class WindowTest : public ::testing::Test {
protected:
    // The clock is installed before the window is shown. The wait for exposure and the event pass
    // let the chart lay itself out before any test maps times and values to pixels.
    void SetUp() override {
        form_ = std::make_unique<TForm1>(dialogs_, dir_.path());
        // Each reading of the clock advances it by one millisecond.
        form_->SetTickClock([this] { return ticks_++; });
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        QApplication::processEvents();
    }

    // Every file a test touches lives in the temporary folder, which is removed together with the
    // fixture.
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Mouse events go to the viewport of the chart view, the widget on which a scroll-area view
    // receives its input.
    QWidget* ChartViewport() const { return form_->Chart1->viewport(); }

    void Press(Qt::MouseButton button, QPoint at) {
        QTest::mousePress(ChartViewport(), button, {}, at);
    }
    // The move event is built by hand because it must carry the held buttons in buttons() while
    // button() stays NoButton. That is how a drag reaches the window.
    void Move(QPoint to, Qt::MouseButtons held) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), ChartViewport()->mapToGlobal(QPointF(to)),
                         Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(ChartViewport(), &move);
    }
    void Release(Qt::MouseButton button, QPoint at) {
        QTest::mouseRelease(ChartViewport(), button, {}, at);
    }

    // Loads the points through the Load button.
    void Load(const std::vector<int>& points) {
        WriteFile(Path("input.dat"), WaveFileBytes(points));
        dialogs_.answers.push_back(Path("input.dat"));
        QTest::mouseClick(form_->BtnLoad, Qt::LeftButton);
    }

    // Returns the text of each row in order, for comparison with the expected wave descriptions.
    QStringList ListLines() const {
        QStringList lines;
        for (int i = 0; i < form_->LB->count(); ++i)
            lines << form_->LB->item(i)->text();
        return lines;
    }

    // Twenty points with peaks at 3 and 10: two simple waves of 23 samples and their chain.
    static std::vector<int> TwoPeaks() {
        std::vector<int> points(20, 0);
        points[3] = 100;
        points[10] = 200;
        return points;
    }

    QTemporaryDir dir_;
    FakeDialogs dialogs_;
    // Tests read this counter to prove that no playback happened; it stays 0 as long as nothing
    // reads the clock.
    std::uint32_t ticks_ = 0;
    std::unique_ptr<TForm1> form_;
};

// A new window holds 201 zero points and shows the first 10 seconds. Saving it writes the count
// plus 201 bytes, 205 in all.
TEST_F(WindowTest, StartsWith201ZeroPointsAndAnEmptyCurve) {
    EXPECT_EQ(form_->ControlPoints(), std::vector<int>(201, 0));
    EXPECT_TRUE(form_->Curve().empty());
    EXPECT_EQ(form_->DragIndex(), -1);
    EXPECT_DOUBLE_EQ(form_->TimeAxisMin(), 0);
    EXPECT_DOUBLE_EQ(form_->TimeAxisMax(), 10);
    EXPECT_EQ(form_->LED->BrushColour(), QColor(Qt::black));

    dialogs_.answers.push_back(Path("start.dat"));
    QTest::mouseClick(form_->BtnSave, Qt::LeftButton);
    EXPECT_EQ(ReadFile(Path("start.dat")), WaveFileBytes(std::vector<int>(201, 0)));
    EXPECT_EQ(ReadFile(Path("start.dat")).size(), 205);
}

// ChartPixel takes a time in seconds and a value. Across the tests, times 0.3, 1.0, 2.0 and 5 grab
// points 3, 10, 20 and 50, one point per 0.1 s.
TEST_F(WindowTest, DraggingAPointWithTheLeftButtonMovesItVerticallyOnly) {
    Press(Qt::LeftButton, form_->ChartPixel(0.3, 0));
    EXPECT_EQ(form_->DragIndex(), 3);
    // The move goes to 0.35 s, yet point 3 keeps the grab and point 4 stays 0.
    Move(form_->ChartPixel(0.35, 100), Qt::LeftButton);
    EXPECT_NEAR(form_->ControlPoints()[3], 100, 1);
    EXPECT_EQ(form_->ControlPoints()[4], 0); // never sideways
    // The curve holds 12 samples per point: 201 × 12 = 2412, and sample 36 = 3 × 12 carries point
    // 3's value.
    ASSERT_EQ(form_->Curve().size(), 2412u);
    EXPECT_EQ(form_->Curve()[36], form_->ControlPoints()[3]);
    EXPECT_TRUE(form_->LB->count() == 0); // the list waits for a compile

    // Far above the plot gives 250, far below 0.
    Move(form_->ChartPixel(0.3, 400), Qt::LeftButton);
    EXPECT_EQ(form_->ControlPoints()[3], 250);
    Move(form_->ChartPixel(0.3, -100), Qt::LeftButton);
    EXPECT_EQ(form_->ControlPoints()[3], 0);
    Move(form_->ChartPixel(0.3, 50), Qt::LeftButton);
    Release(Qt::LeftButton, form_->ChartPixel(0.3, 50));
    // Roughly 50, kept to prove that later moves without the button leave it alone.
    const int kept = form_->ControlPoints()[3];

    // Moving without the left button changes nothing although the grab stays.
    Move(form_->ChartPixel(0.3, 200), Qt::NoButton);
    EXPECT_EQ(form_->ControlPoints()[3], kept);
    EXPECT_EQ(form_->DragIndex(), 3);
}

// The first left press grabs point 10. A right or middle press clears the grab, and so does a left
// press at value 150, far from any point.
TEST_F(WindowTest, PressesAwayFromPointsOrWithOtherButtonsReleaseTheGrab) {
    Press(Qt::LeftButton, form_->ChartPixel(1.0, 0));
    EXPECT_EQ(form_->DragIndex(), 10);
    Press(Qt::RightButton, form_->ChartPixel(1.0, 0));
    EXPECT_EQ(form_->DragIndex(), -1);
    Press(Qt::LeftButton, form_->ChartPixel(1.0, 0));
    Press(Qt::MiddleButton, form_->ChartPixel(1.0, 0));
    EXPECT_EQ(form_->DragIndex(), -1);
    Press(Qt::LeftButton, form_->ChartPixel(1.0, 0));
    Press(Qt::LeftButton, form_->ChartPixel(1.0, 150));
    EXPECT_EQ(form_->DragIndex(), -1);
    // With no point grabbed, a left drag changes nothing, so all 201 points are still 0.
    Move(form_->ChartPixel(1.0, 100), Qt::LeftButton);
    EXPECT_EQ(form_->ControlPoints(), std::vector<int>(201, 0));
}

// The second press of a double click reaches the chart as a double-click event; it grabs too.
TEST_F(WindowTest, SecondPressOfADoubleClickGrabsAsEveryPress) {
    // Sends only the double-click event, with no press before it, as the second press of a double
    // click reaches the chart.
    const auto doubleClick = [this](Qt::MouseButton button, QPoint at) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at),
                          ChartViewport()->mapToGlobal(QPointF(at)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(ChartViewport(), &event);
    };
    Press(Qt::LeftButton, form_->ChartPixel(1.0, 0));
    Release(Qt::LeftButton, form_->ChartPixel(1.0, 0));
    // Time 2.0 maps to point 20 even though the previous click grabbed point 10.
    doubleClick(Qt::LeftButton, form_->ChartPixel(2.0, 0));
    EXPECT_EQ(form_->DragIndex(), 20);
    doubleClick(Qt::RightButton, form_->ChartPixel(2.0, 0));
    EXPECT_EQ(form_->DragIndex(), -1);
}

// Pressing at 0.5 s grabs point 5, and raising it to 120 gives the curve a single wave, so the
// compile has exactly one row to list.
TEST_F(WindowTest, CompileListsWavesAndReleasesTheGrab) {
    Press(Qt::LeftButton, form_->ChartPixel(0.5, 0));
    Move(form_->ChartPixel(0.5, 120), Qt::LeftButton);
    ASSERT_GE(form_->DragIndex(), 0);
    QTest::mouseClick(form_->BtnCompile, Qt::LeftButton);
    EXPECT_EQ(form_->DragIndex(), -1);
    ASSERT_EQ(form_->LB->count(), 1);
    EXPECT_EQ(form_->Label1->text(),
              QStringLiteral("1 waves, %1 samples").arg(form_->Samples().size()));
}

// Load opens an open dialog in the program's folder, then compiles at once. The two peaks give two
// simple waves plus their chain, and the chain reuses both waves' samples, so 46 samples are
// stored, not 92.
TEST_F(WindowTest, LoadCompilesSaveWritesTheSameBytes) {
    Load(TwoPeaks());
    EXPECT_TRUE(dialogs_.errors.empty());
    EXPECT_FALSE(dialogs_.requests.back().forSave);
    EXPECT_EQ(dialogs_.requests.back().folder, dir_.path());
    EXPECT_EQ(form_->ControlPoints(), TwoPeaks());
    EXPECT_EQ(ListLines(),
              (QStringList{QStringLiteral("Start: 0.00s Stop: 0.19s Time: 0.19s Energy:   327"),
                           QStringLiteral("Start: 0.00s Stop: 0.38s Time: 0.38s Energy:   729"),
                           QStringLiteral("Start: 0.19s Stop: 0.38s Time: 0.19s Energy:   652")}));
    EXPECT_EQ(form_->Label1->text(), QStringLiteral("3 waves, 46 samples"));

    // Saving into a new subfolder makes that folder the start of the next save dialog. The second
    // click has no queued answer, so it is cancelled, but its request is still recorded.
    QDir(dir_.path()).mkdir(QStringLiteral("out"));
    dialogs_.answers.push_back(Path("out/saved.dat"));
    QTest::mouseClick(form_->BtnSave, Qt::LeftButton);
    EXPECT_EQ(ReadFile(Path("out/saved.dat")), WaveFileBytes(TwoPeaks()));
    // The save dialog starts in the chosen folder next time.
    QTest::mouseClick(form_->BtnSave, Qt::LeftButton);
    EXPECT_EQ(dialogs_.requests.back().folder, Path("out"));
    EXPECT_EQ(dialogs_.requests.back().fileName, QStringLiteral("wave.dat"));
}

// The three files are: a count of 5 with only 2 point bytes, 3 bytes that are too short for the
// count, and 2 bytes. Each one must give exactly one "damaged" error and keep the earlier points
// and rows.
TEST_F(WindowTest, DamagedWaveFileIsRejectedAndThePointsStay) {
    Load(TwoPeaks());
    const QStringList lines = ListLines();
    for (const QByteArray& bad : {QByteArray("\x05\x00\x00\x00\x01\x02", 6),
                                  QByteArray("\xFF\xFF\xFF", 3), QByteArray("\x01\x00", 2)}) {
        dialogs_.errors.clear();
        WriteFile(Path("bad.dat"), bad);
        dialogs_.answers.push_back(Path("bad.dat"));
        QTest::mouseClick(form_->BtnLoad, Qt::LeftButton);
        ASSERT_EQ(dialogs_.errors.size(), 1u);
        EXPECT_TRUE(dialogs_.errors[0].contains(QStringLiteral("damaged")))
            << dialogs_.errors[0].toStdString();
        EXPECT_EQ(form_->ControlPoints(), TwoPeaks());
        EXPECT_EQ(ListLines(), lines);
    }
}

TEST_F(WindowTest, FileOfFewerThanTwoPointsLeavesAnEmptyCurveAndAMessage) {
    // A count of 0 or less adds no point.
    WriteFile(Path("negative.dat"), QByteArray("\xFF\xFF\xFF\xFF\x07", 5));
    // The negative count loads as an empty point list, which still counts as an error because a
    // curve needs at least two points.
    dialogs_.answers.push_back(Path("negative.dat"));
    QTest::mouseClick(form_->BtnLoad, Qt::LeftButton);
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_TRUE(form_->ControlPoints().empty());
    EXPECT_TRUE(form_->Curve().empty());

    dialogs_.errors.clear();
    // A single point is kept, but it leaves the curve empty and raises one message.
    Load({100});
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(form_->ControlPoints(), std::vector<int>{100});
    EXPECT_TRUE(form_->Curve().empty());
    // The export rebuilds the curve first and stops there, writing nothing.
    dialogs_.errors.clear();
    QTest::mouseClick(form_->BtnExport, Qt::LeftButton);
    EXPECT_EQ(dialogs_.errors.size(), 1u);
}

// The template lies in the folder given to the form. It has five placeholders: the wave count, the
// sample count, the sample list, the wave count again and the entry list.
TEST_F(WindowTest, ExportFillsTheTemplateBesideTheProgram) {
    WriteFile(Path("wave.template"),
              "#define WAVES %d\r\nconst unsigned char wave[%d] = {%s\r\n};\r\n"
              "const entry waves[%d] = {%s\r\n};\r\n");
    Load(TwoPeaks());
    dialogs_.answers.push_back(Path("wave.h"));
    QTest::mouseClick(form_->BtnExport, Qt::LeftButton);
    // The streamed message is evaluated only when the assertion fails, and then the list is
    // non-empty, so errors[0] exists.
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].toStdString();
    EXPECT_EQ(dialogs_.requests.back().fileName, QStringLiteral("wave.h"));
    const QByteArray header = ReadFile(Path("wave.h"));
    EXPECT_TRUE(header.startsWith("#define WAVES 3\r\nconst unsigned char wave[46] = {\r\n\t0x09,"))
        << header.toStdString();
    // Each entry gives the start and stop sample offsets, padded to four digits, and the energy,
    // padded to three. They match the three rows: 0 to 23, 0 to 46 and 23 to 46.
    EXPECT_TRUE(header.endsWith("\r\n\t{&wave[   0], &wave[  23],  327},"
                                "\r\n\t{&wave[   0], &wave[  46],  729},"
                                "\r\n\t{&wave[  23], &wave[  46],  652}\r\n};\r\n"))
        << header.toStdString();
}

// This template has six placeholders, one more than the export fills, so the export refuses it and
// keeps the old header. The second click finds no queued answer and is cancelled.
TEST_F(WindowTest, BadTemplateOrCancelLeavesTheHeaderAsItWas) {
    Load(TwoPeaks());
    WriteFile(Path("wave.h"), "old");
    WriteFile(Path("wave.template"), "%d %d %s %d %s %d");
    dialogs_.answers.push_back(Path("wave.h"));
    QTest::mouseClick(form_->BtnExport, Qt::LeftButton);
    EXPECT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(ReadFile(Path("wave.h")), QByteArray("old"));
    QTest::mouseClick(form_->BtnExport, Qt::LeftButton); // cancelled
    EXPECT_EQ(ReadFile(Path("wave.h")), QByteArray("old"));
}

// A template exists, so a missing header proves that the export stopped before opening a dialog.
TEST_F(WindowTest, AllZeroCurveEmptiesTheListSoNothingIsExported) {
    WriteFile(Path("wave.template"), "%d");
    Load(TwoPeaks());
    ASSERT_EQ(form_->LB->count(), 3);
    Load(std::vector<int>(20, 0));
    EXPECT_EQ(form_->LB->count(), 0);
    EXPECT_TRUE(form_->Waves().empty());
    EXPECT_TRUE(form_->Samples().empty());
    EXPECT_EQ(form_->Label1->text(), QStringLiteral("0 waves, 0 samples"));
    // The number of dialogs shown so far; an unchanged count after the click means the export
    // opened none.
    const std::size_t dialogsShown = dialogs_.requests.size();
    QTest::mouseClick(form_->BtnExport, Qt::LeftButton);
    EXPECT_EQ(dialogs_.requests.size(), dialogsShown);
    EXPECT_FALSE(QFile::exists(Path("wave.h")));
}

// Return plays the current row: Label2 shows the wave's length. By the time the key event returns,
// the LED is black again and no override cursor remains.
TEST_F(WindowTest, EnterAndDoubleClickPlayTheSelectedWave) {
    Load(TwoPeaks());
    form_->LB->setFocus();
    form_->LB->setCurrentRow(0);
    QTest::keyClick(form_->LB, Qt::Key_Return);
    EXPECT_EQ(form_->Label2->text(), QStringLiteral("0.19s"));
    EXPECT_EQ(form_->LED->BrushColour(), QColor(Qt::black));
    // The row did not move, so the Return key was handled by the window rather than by the list.
    EXPECT_EQ(form_->LB->currentRow(), 0); // the key did not reach the list

    const QRect row1 = form_->LB->visualItemRect(form_->LB->item(1));
    QTest::mouseDClick(form_->LB->viewport(), Qt::LeftButton, {}, row1.center());
    EXPECT_EQ(form_->LB->currentRow(), 1);
    EXPECT_EQ(form_->Label2->text(), QStringLiteral("0.38s"));

    // Row 2 is the wave from 0.19 s to 0.38 s, so Space plays it and shows 0.19s.
    QTest::keyClick(form_->LB, Qt::Key_Down); // other keys still move through the list
    EXPECT_EQ(form_->LB->currentRow(), 2);
    QTest::keyClick(form_->LB, Qt::Key_Space);
    EXPECT_EQ(form_->Label2->text(), QStringLiteral("0.19s"));
    EXPECT_EQ(form_->LED->BrushColour(), QColor(Qt::black));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A right or middle double click leaves Label2 empty and never reads the clock.
TEST_F(WindowTest, OnlyTheLeftDoubleClickPlays) {
    Load(TwoPeaks());
    const QRect row1 = form_->LB->visualItemRect(form_->LB->item(1));
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseDClick(form_->LB->viewport(), button, {}, row1.center());
        EXPECT_TRUE(form_->Label2->text().isEmpty()) << button;
    }
    EXPECT_EQ(ticks_, 0u);
}

// Return is pressed twice with nothing to play: once before any load, with no rows, and once after
// clearing the current row.
TEST_F(WindowTest, NothingPlaysWithoutASelection) {
    QTest::keyClick(form_->LB, Qt::Key_Return);
    Load(TwoPeaks());
    form_->LB->clearSelection();
    form_->LB->setCurrentRow(-1);
    QTest::keyClick(form_->LB, Qt::Key_Return);
    EXPECT_TRUE(form_->Label2->text().isEmpty());
    EXPECT_EQ(ticks_, 0u);
}

// Dragging from 6 s to 4 s shifts the view two seconds later, to 2..12, and keeps its width of 10
// s.
TEST_F(WindowTest, RightButtonPansTheTimeAxisWithinItsLimits) {
    const QPoint from = form_->ChartPixel(6, 100);
    const QPoint to = form_->ChartPixel(4, 100); // two seconds to the left
    Press(Qt::RightButton, from);
    Move(to, Qt::RightButton);
    Release(Qt::RightButton, to);
    EXPECT_NEAR(form_->TimeAxisMin(), 2, 0.02);
    EXPECT_NEAR(form_->TimeAxisMax() - form_->TimeAxisMin(), 10, 1e-6);
    // Beyond 20 s or before -0.1 s is refused.
    const double min = form_->TimeAxisMin();
    // A shift of 20 would move the end to about 32 s, past the 20 s limit, so it is refused and
    // the view stays.
    EXPECT_FALSE(form_->PanTimeAxis(20));
    // This shift would move the start to -0.2 s, below the -0.1 s limit.
    EXPECT_FALSE(form_->PanTimeAxis(-min - 0.2));
    EXPECT_DOUBLE_EQ(form_->TimeAxisMin(), min);
    // Moves the start to 10, so the end lands exactly on the 20 s limit, which is accepted.
    EXPECT_TRUE(form_->PanTimeAxis(10 - min));
    EXPECT_DOUBLE_EQ(form_->TimeAxisMax(), 20);
    EXPECT_TRUE(form_->PanTimeAxis(-10.1));
    EXPECT_DOUBLE_EQ(form_->TimeAxisMin(), -0.1);
    // Back to 0..10, so time 5 maps to point 50 again.
    EXPECT_TRUE(form_->PanTimeAxis(0.1));
    // A point in the new view can be grabbed.
    Press(Qt::LeftButton, form_->ChartPixel(5, 0));
    EXPECT_EQ(form_->DragIndex(), 50);
}

// The pan follows the mouse pixel by pixel, not in whole grid steps; the time labels stay on
// whole and half seconds because they are anchored at 0, whatever the range.
TEST_F(WindowTest, PanFollowsTheMouseAndLabelsStayOnHalfSeconds) {
    const QPoint from = form_->ChartPixel(5, 100);
    Press(Qt::RightButton, from);
    for (int step = 1; step <= 3; ++step)
        Move(from - QPoint(step, 0), Qt::RightButton);
    Release(Qt::RightButton, from - QPoint(3, 0));
    // The view is 10 s wide, so for a plot 500 pixels wide one pixel is 0.02 s and the expected
    // start is 0.06 s.
    const double perPixel = 10.0 / form_->Chart1->chart()->plotArea().width();
    EXPECT_NEAR(form_->TimeAxisMin(), 3 * perPixel, 1e-5);
    const auto axes = form_->Chart1->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    const auto* time = qobject_cast<QValueAxis*>(axes[0]);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->tickType(), QValueAxis::TicksDynamic);
    EXPECT_DOUBLE_EQ(time->tickAnchor(), 0);
    EXPECT_DOUBLE_EQ(time->tickInterval(), 0.5);
}

} // namespace
} // namespace glimwave
