// Hex view speed at the largest data space of the real part files (16896 bytes of SRAM image):
// loading the content, a full repaint of the rows in sight, and "select cells" over the whole
// view, each against a goal of 5 ms. The cells are coloured by a callback like the SRAM page's
// region rule. Runs headless on the offscreen platform unless a platform is named. Prints its
// figures.
#include "app/HexView.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using varnos::THexModel;
using varnos::THexView;

constexpr int32_t kSize = 16896;
constexpr int32_t kRamStart = 0x100;
constexpr int32_t kBufferEnd = kSize - 256 + 24;
constexpr double kGoalMs = 5.0;
constexpr int kRounds = 50;

// Counts the paints that reach the viewport, so that a figure is known to include one.
struct TPaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// The SRAM page's colours: selection black, register file, I/O registers and the data buffer in
// their light colours, the rest white, or tooltip-coloured in the character pane.
std::optional<QColor> RegionColour(const THexView& View, int32_t Col, int32_t Row) {
    if (Col == 1 || Col == THexModel::CharGapCol)
        ++Col;
    const THexModel& Model = View.Model();
    const int32_t Pos = Model.CellPos(Col, Row);
    if (Pos < 0)
        return std::nullopt;
    if (Model.InSelection(Pos))
        return QColor(Qt::black);
    if (Pos < 32)
        return QColor(0xFF, 0xE0, 0xE0);
    if (Pos < kRamStart)
        return QColor(0xE0, 0xE0, 0xFF);
    if (Pos < kBufferEnd)
        return QColor(0xE0, 0xFF, 0xE0);
    return THexModel::IsCharCol(Col) ? View.palette().color(QPalette::ToolTipBase)
                                     : View.Colours().Background;
}

// Mean and worst time of Rounds runs of Work, in milliseconds.
struct TFigure {
    double Mean = 0, Worst = 0;
};

TFigure Measure(int Rounds, const std::function<void()>& Work) {
    TFigure Figure;
    for (int N = 0; N < Rounds; ++N) {
        const auto Start = Clock::now();
        Work();
        const double Ms = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
        Figure.Mean += Ms / Rounds;
        Figure.Worst = std::max(Figure.Worst, Ms);
    }
    return Figure;
}

bool Report(const char* Name, const TFigure& Figure, bool HasGoal = true) {
    const bool Met = Figure.Mean < kGoalMs;
    std::printf("%-38s %7.3f ms mean, %7.3f ms worst", Name, Figure.Mean, Figure.Worst);
    if (HasGoal)
        std::printf("  (goal %.0f ms: %s)", kGoalMs, Met ? "met" : "MISSED");
    std::printf("\n");
    return Met;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication App(argc, argv);

    std::mt19937 Random(7);
    std::vector<std::vector<uint8_t>> Images(4, std::vector<uint8_t>(kSize));
    for (auto& Image : Images)
        for (uint8_t& Byte : Image)
            Byte = static_cast<uint8_t>(Random());

    THexView View;
    View.resize(View.sizeHint());
    View.SetCellColour(RegionColour);
    TPaintCounter Counter;
    View.viewport()->installEventFilter(&Counter);
    View.show();
    for (int N = 0; N < 10; ++N)
        QApplication::processEvents();

    // As the memory page loads a read: keep the caret's cell and the top row, replace the
    // content, put them back, clear marks and undo, and have the scroll bar follow.
    int Round = 0;
    const TFigure Load = Measure(kRounds, [&] {
        THexModel& Model = View.Model();
        const int32_t Col = Model.CaretCol();
        const int32_t Row = Model.CaretRow();
        const int32_t Top = Model.TopRow();
        Model.ReplaceContent(Images[static_cast<size_t>(Round++ % 4)]);
        Model.SetCaretCell(Col, Row);
        Model.SetTopRow(Top);
        Model.SetModified(false);
        View.Invalidate();
    });

    View.Model().SetCaretPos(kRamStart + 40);
    View.Model().SetTopRow(View.Model().RowOf(kRamStart) - 2);
    View.Invalidate();
    const int PaintsBefore = Counter.Paints;
    const TFigure Repaint = Measure(kRounds, [&] { View.RepaintNow(); });
    const int Paints = Counter.Paints - PaintsBefore;
    const int32_t RowsInSight = View.VisibleRows();

    // "select cells" of the SRAM page without a selection: every position from 32 on.
    const TFigure Select = Measure(kRounds, [&] {
        THexModel& Model = View.Model();
        Model.SetModified(false);
        for (int32_t Pos = 32; Pos < Model.DataSize(); ++Pos) {
            Model.SetChanged(Pos, true);
            Model.SetModified(true);
        }
    });
    const TFigure SelectPaint = Measure(kRounds, [&] {
        THexModel& Model = View.Model();
        Model.SetModified(false);
        for (int32_t Pos = 32; Pos < Model.DataSize(); ++Pos) {
            Model.SetChanged(Pos, true);
            Model.SetModified(true);
        }
        View.RepaintNow();
    });

    // For comparison, not a goal: a view as tall as a large screen shows four times the rows.
    View.resize(545, 1200);
    QApplication::processEvents();
    View.Model().Select(kRamStart, kRamStart + 2000);
    const TFigure TallRepaint = Measure(kRounds, [&] { View.RepaintNow(); });

    std::printf("hex view of %d bytes (%d rows), %d rows in sight at 545 x 310, %d paints for "
                "%d repaints\n",
                kSize, View.Model().RowCount() - 1, RowsInSight, Paints, kRounds);
    bool Met = Report("load content", Load);
    Met = Report("full repaint of the visible rows", Repaint) && Met;
    Met = Report("select cells (marks and modified)", Select) && Met;
    Report("select cells with its repaint", SelectPaint, false);
    Report("repaint at 545 x 1200, 2001 selected", TallRepaint, false);
    std::printf("%s\n", Met ? "all goals met" : "a goal was MISSED");
    return 0;
}
