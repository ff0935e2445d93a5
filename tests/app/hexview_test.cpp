/*
 * Drives the hex widget with simulated keys, mouse, wheel and context-menu events and checks the
 * model state, the emitted signals and the painted pixels. The HexView fixture loads 1000 counting
 * bytes into the widget's model, calls Invalidate, shows the widget and waits until it is exposed,
 * so each test starts on a shown view with the top row at 1. Helpers turn byte positions into cell
 * centres for mouse events and read colours from a grab of the viewport.
 */
#include "app/HexView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVector3D>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <numeric>
#include <ostream>
#include <vector>

// Colours in failure messages as #rrggbb.
static void PrintTo(const QColor& Colour, std::ostream* Out) {
    *Out << Colour.name().toStdString();
}

namespace varnos {
namespace {

using TPane = THexModel::TPane;
// 1000 / 16 = 62.5, so row 63 is the shorter last row, holding bytes 992..999.
constexpr int32_t kSize = 1000; // rows 1 to 63, more than a view shows

struct HexView : ::testing::Test {
    THexView View;
    HexView() {
        std::vector<uint8_t> Data(kSize);
        std::iota(Data.begin(), Data.end(), uint8_t{0});
        // The view takes its own sizeHint; tests read VisibleRows instead of assuming a row count.
        View.resize(View.sizeHint());
        View.Model().ReplaceContent(Data);
        View.Invalidate();
        View.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
    }
    THexModel& Model() { return View.Model(); }
    QPoint CellCentre(int32_t Col, int32_t Row) { return View.CellRect(Col, Row).center(); }
    // Centre of the byte's high-nibble cell: byte 20 sits at FirstHexCol + 8 in the row RowOf
    // gives it.
    QPoint HexCell(int32_t Pos) {
        return CellCentre(THexModel::FirstHexCol + 2 * (Pos % 16), Model().RowOf(Pos));
    }
    // Grabs only the viewport, whose coordinates are the ones CellRect and the mouse events use.
    QImage Render() { return View.viewport()->grab().toImage(); }
    // Whether the text of the byte at Pos is painted with Pen: its strongest pixel (off the grid
    // lines) has moved from Background at least a third of the way toward Pen, and lies close to
    // that way.
    bool InkOf(const QImage& Image, int32_t Pos, const QColor& Background, const QColor& Pen) {
        const int32_t Col = THexModel::FirstHexCol + 2 * (Pos % 16);
        const int32_t Row = Model().RowOf(Pos);
        const QRect Cells = View.CellRect(Col, Row).united(View.CellRect(Col + 1, Row));
        const auto Minus = [](const QColor& A, const QColor& B) {
            return QVector3D(A.red() - B.red(), A.green() - B.green(), A.blue() - B.blue());
        };
        QVector3D Strongest;
        // The loops stop short of bottom() and right(), which QRect counts inside the rectangle,
        // so the last pixel row and column of the two cells are not scanned.
        for (int Y = Cells.top(); Y < Cells.bottom(); ++Y)
            for (int X = Cells.left(); X < Cells.right(); ++X) {
                const QVector3D Move = Minus(Image.pixelColor(X, Y), Background);
                if (Move.lengthSquared() > Strongest.lengthSquared())
                    Strongest = Move;
            }
        const QVector3D Way = Minus(Pen, Background);
        // Share is how far along the background-to-pen line the strongest pixel lies, Off its
        // distance from that line. For red on white, a pixel (255, 128, 128) gives Share 127/255 ≈
        // 0.5 and Off 0, so it counts; navy (0, 0, 128) gives Share ≈ 0.75 but Off ≈ 270 against a
        // limit of 0.2 × 360 ≈ 72, so it does not.
        const float Share = QVector3D::dotProduct(Strongest, Way) / Way.lengthSquared();
        const float Off = (Strongest - Share * Way).length();
        return Share >= 1.0f / 3 && Off <= 0.2f * Way.length();
    }
    // A pixel of the cell away from its text and the grid line.
    QColor Sample(const QImage& Image, int32_t Col, int32_t Row) {
        const QRect Cell = View.CellRect(Col, Row);
        return Image.pixelColor(Cell.left() + 1, Cell.bottom() - 1);
    }
};

TEST_F(HexView, HexDigitsOverwriteNibblesAndMarkTheByte) {
    // The spy counts one changed signal per accepted digit; the refused 'x' adds none.
    QSignalSpy Changed(&View, &THexView::changed);
    Model().SetCaretPos(17);
    QTest::keyClicks(&View, QStringLiteral("c4x"));
    EXPECT_EQ(Model().Byte(17), 0xC4);
    EXPECT_TRUE(Model().Changed(17));
    EXPECT_TRUE(Model().Modified());
    EXPECT_EQ(Model().CaretPos(), 18);
    EXPECT_EQ(Model().Byte(18), 18); // 'x' is no hex digit
    EXPECT_EQ(Changed.count(), 2);
}

TEST_F(HexView, AKeyHandlerEatsEnterAndSwitchesThePane) {
    // A handler that sets Eaten takes the key; this one takes Return and Enter, with any
    // modifiers, and toggles the pane itself.
    QObject::connect(&View, &THexView::keyPressed, [this](QKeyEvent* Event, bool* Eaten) {
        if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
            *Eaten = true;
            Model().SetPane(Model().Pane() == TPane::Hex ? TPane::Char : TPane::Hex);
        }
    });
    Model().SetCaretPos(3);
    QTest::keyClick(&View, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(Model().Pane(), TPane::Char);
    // In the character pane each key writes its character code and advances: bytes 3 and 4, caret
    // ending on 5.
    QTest::keyClicks(&View, QStringLiteral("Hi"));
    EXPECT_EQ(Model().Byte(3), 'H');
    EXPECT_EQ(Model().Byte(4), 'i');
    EXPECT_EQ(Model().CaretPos(), 5);
    QTest::keyClick(&View, Qt::Key_Enter);
    EXPECT_EQ(Model().Pane(), TPane::Hex);
}

TEST_F(HexView, MovementKeys) {
    struct TCase {
        const char* Name;
        int32_t Caret;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        int32_t Start, End; // selection ends afterwards
    };
    // One page is 16 bytes per visible row.
    const int32_t Page = 16 * View.VisibleRows();
    // Down from 990, column 14 of row 62, would reach 1006 and stops on 999 in the shorter last
    // row. Page up from 40 would go below 0 and keeps column 8 of the first row. Moves that cannot
    // happen, such as left at 0 or down in the last row, leave both ends on the caret.
    const TCase Cases[] = {
        {"right", 5, Qt::Key_Right, Qt::NoModifier, 6, 6},
        {"left", 5, Qt::Key_Left, Qt::NoModifier, 4, 5 - 1},
        {"left at the start", 0, Qt::Key_Left, Qt::NoModifier, 0, 0},
        {"down", 5, Qt::Key_Down, Qt::NoModifier, 21, 21},
        {"up in the first row", 5, Qt::Key_Up, Qt::NoModifier, 5, 5},
        {"down onto the shorter last row", 990, Qt::Key_Down, Qt::NoModifier, 999, 999},
        {"down in the last row", 995, Qt::Key_Down, Qt::NoModifier, 995, 995},
        {"home", 37, Qt::Key_Home, Qt::NoModifier, 32, 32},
        {"end", 37, Qt::Key_End, Qt::NoModifier, 47, 47},
        {"end of the last row", 993, Qt::Key_End, Qt::NoModifier, 999, 999},
        {"ctrl+home", 537, Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {"ctrl+end", 37, Qt::Key_End, Qt::ControlModifier, 999, 999},
        {"page down", 2, Qt::Key_PageDown, Qt::NoModifier, 2 + Page, 2 + Page},
        {"page down in the last page", kSize - 1 - Page / 2, Qt::Key_PageDown, Qt::NoModifier,
         kSize - 1, kSize - 1},
        {"shift+page down in the last page", kSize - 1 - Page / 2, Qt::Key_PageDown,
         Qt::ShiftModifier, kSize - 1 - Page / 2, kSize - 1},
        {"page up near the top", 40, Qt::Key_PageUp, Qt::NoModifier, 8, 8},
        {"shift+right", 5, Qt::Key_Right, Qt::ShiftModifier, 5, 6},
        {"shift+down", 5, Qt::Key_Down, Qt::ShiftModifier, 5, 21},
        {"shift+up", 21, Qt::Key_Up, Qt::ShiftModifier, 21, 5},
        {"shift+ctrl+end", 990, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, 990, 999},
    };
    for (const TCase& C : Cases) {
        Model().SetCaretPos(C.Caret);
        // Cases share one view, so the caret is first brought into sight; afterwards a non-empty
        // CellRect shows the key kept it visible.
        View.EnsureCaretVisible();
        // The spy starts after the caret is placed, so it counts only the key: one signal for a
        // move, none when both ends stay on the caret.
        QSignalSpy Moved(&View, &THexView::selectionChanged);
        QTest::keyClick(&View, C.Key, C.Mods);
        EXPECT_EQ(Model().SelStart(), C.Start) << C.Name;
        EXPECT_EQ(Model().SelEnd(), C.End) << C.Name;
        EXPECT_EQ(Moved.count(), C.Start == C.Caret && C.End == C.Caret ? 0 : 1) << C.Name;
        EXPECT_FALSE(View.CellRect(Model().CaretCol(), Model().CaretRow()).isEmpty())
            << C.Name << ": the caret is out of sight";
    }
}

TEST_F(HexView, ShiftedMovesGrowOneSelection) {
    Model().SetCaretPos(10);
    for (int N = 0; N < 3; ++N)
        QTest::keyClick(&View, Qt::Key_Right, Qt::ShiftModifier);
    // Three shifted steps reach 13 and a shifted Down adds a row, 13 + 16 = 29, all from the
    // anchor 10.
    QTest::keyClick(&View, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Model().SelStart(), 10);
    EXPECT_EQ(Model().SelEnd(), 29);
    // An unshifted move drops the selection.
    QTest::keyClick(&View, Qt::Key_Right);
    EXPECT_FALSE(Model().InSelection(20));
}

TEST_F(HexView, CtrlZUndoesTheLastEdit) {
    Model().SetCaretPos(2);
    QTest::keyClicks(&View, QStringLiteral("ff"));
    ASSERT_EQ(Model().Byte(2), 0xFF);
    // The spy starts after typing, so it counts only the two undos, one signal each.
    QSignalSpy Changed(&View, &THexView::changed);
    QTest::keyClick(&View, Qt::Key_Z, Qt::ControlModifier);
    // Each Ctrl+Z takes back one nibble: 0xFF to 0xF2, then 0xF2 to the original 2.
    EXPECT_EQ(Model().Byte(2), 0xF2);
    QTest::keyClick(&View, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Model().Byte(2), 2);
    EXPECT_FALSE(Model().Modified());
    EXPECT_EQ(Changed.count(), 2);
}

TEST_F(HexView, InsertKeyTogglesInsertMode) {
    Model().SetCaretPos(4);
    QTest::keyClick(&View, Qt::Key_Insert);
    ASSERT_TRUE(Model().InsertMode());
    // In insert mode "7e" makes one new byte at 4; the old byte 4 moves to 5 and the size grows by
    // one.
    QTest::keyClicks(&View, QStringLiteral("7e"));
    EXPECT_EQ(Model().DataSize(), kSize + 1);
    EXPECT_EQ(Model().Byte(4), 0x7E);
    EXPECT_EQ(Model().Byte(5), 4);
    QTest::keyClick(&View, Qt::Key_Insert);
    EXPECT_FALSE(Model().InsertMode());
}

TEST_F(HexView, MouseDragSelectsAndClickReports) {
    QSignalSpy Clicked(&View, &THexView::clicked);
    QSignalSpy Moved(&View, &THexView::selectionChanged);
    QWidget* Port = View.viewport();
    // Press, moves and release go to the viewport, where the coordinates from HexCell apply.
    QTest::mousePress(Port, Qt::LeftButton, {}, HexCell(3));
    QTest::mouseMove(Port, HexCell(20));
    QTest::mouseMove(Port, HexCell(37));
    QTest::mouseRelease(Port, Qt::LeftButton, {}, HexCell(37));
    EXPECT_EQ(Model().SelStart(), 3);
    EXPECT_EQ(Model().SelEnd(), 37);
    EXPECT_TRUE(Model().InSelection(20));
    // The whole drag counts as one click, while the selection signal fires for the moves.
    EXPECT_EQ(Clicked.count(), 1);
    EXPECT_GE(Moved.count(), 2);

    // A plain click drops it; Shift with a click selects up to the clicked byte.
    QTest::mouseClick(Port, Qt::LeftButton, {}, HexCell(50));
    EXPECT_FALSE(Model().InSelection(20));
    EXPECT_EQ(Model().CaretPos(), 50);
    // Shift keeps the caret at 50 as the anchor, so the ends run backwards from 50 to 45.
    QTest::mouseClick(Port, Qt::LeftButton, Qt::ShiftModifier, HexCell(45));
    EXPECT_EQ(Model().SelStart(), 50);
    EXPECT_EQ(Model().SelEnd(), 45);
    EXPECT_EQ(Clicked.count(), 3);

    // A click in the character pane moves the caret there.
    QTest::mouseClick(Port, Qt::LeftButton, {}, CellCentre(THexModel::FirstCharCol + 2, 2));
    // Column FirstCharCol + 2 in row 2 is byte 16 + 2 = 18.
    EXPECT_EQ(Model().Pane(), TPane::Char);
    EXPECT_EQ(Model().CaretPos(), 18);
}

TEST_F(HexView, WheelScrolls) {
    ASSERT_EQ(Model().TopRow(), 1);
    const QPoint At = HexCell(20);
    // An angle delta of -120 is one wheel notch towards the end of the content.
    QWheelEvent Wheel(At, View.viewport()->mapToGlobal(At), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.viewport(), &Wheel);
    EXPECT_GT(Model().TopRow(), 1);
    // The scroll bar counts from 0 while content rows start at 1, so its value is one less than
    // the top row.
    EXPECT_EQ(View.verticalScrollBar()->value(), Model().TopRow() - 1);
}

TEST_F(HexView, PopupMenuOpensOnContextMenu) {
    QMenu Menu;
    Menu.addAction(QStringLiteral("select cells"));
    // The menu must open on a context-menu event in the viewport; it is closed afterwards so it
    // does not outlive the test.
    View.SetPopupMenu(&Menu);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, HexCell(5),
                            View.viewport()->mapToGlobal(HexCell(5)));
    QApplication::sendEvent(View.viewport(), &Event);
    EXPECT_TRUE(Menu.isVisible());
    Menu.close();
}

TEST_F(HexView, CellBackgrounds) {
    const QColor Green(0xE0, 0xFF, 0xE0);
    // The owner colours byte 5 in both panes (and its gap: none in this row) and leaves the rest.
    View.SetCellColour([Green](const THexView& Sender, int32_t Col, int32_t Row) {
        // The callback must never be asked for the ruler row or the gutter column.
        EXPECT_GT(Row, 0);
        EXPECT_GT(Col, 0);
        return Sender.Model().CellPos(Col, Row) == 5 ? std::optional<QColor>(Green) : std::nullopt;
    });
    Model().SetCaretPos(40);
    Model().SetChanged(7, true);
    // Byte 5 is both marked and coloured by the callback, so its cells show that the callback's
    // green wins over the mark colour.
    Model().SetChanged(5, true);
    Model().Select(11, 9); // the caret, on 9, stays off the sampled cells
    View.Invalidate();
    const QImage Image = Render();
    const QColor White(Qt::white);
    const QColor Marked(0xFF, 0xFF, 0xA8);
    const QColor Black(Qt::black);
    struct TCase {
        int32_t Col, Row;
        QColor Colour;
    };
    // Byte 10 lies in 9..11 and paints black as selected; byte 12 lies outside and stays white.
    // The gap cell of row 2 maps to byte 16, which the callback leaves alone. Row 63 lies beyond
    // the visible rows, so its cell rect is empty and no pixel is read.
    const TCase Cases[] = {
        {THexModel::FirstHexCol + 10, 1, Green},    // byte 5, high nibble: the owner's colour
        {THexModel::FirstHexCol + 11, 1, Green},    // low nibble
        {THexModel::FirstCharCol + 5, 1, Green},    // character pane
        {THexModel::FirstHexCol + 14, 1, Marked},   // byte 7, marked
        {THexModel::FirstCharCol + 7, 1, Marked},   //
        {THexModel::FirstHexCol + 20, 1, Black},    // byte 10, selected
        {THexModel::FirstCharCol + 10, 1, Black},   //
        {THexModel::FirstHexCol + 24, 1, White},    // byte 12
        {THexModel::FirstCharCol + 12, 1, White},   //
        {1, 2, White},                              // gap column
        {THexModel::FirstHexCol + 2, 63, QColor()}, // out of sight
    };
    for (const TCase& C : Cases) {
        // An invalid colour stands for the out-of-sight case, checked by an empty rect instead of
        // a sample.
        if (!C.Colour.isValid()) {
            EXPECT_TRUE(View.CellRect(C.Col, C.Row).isEmpty());
            continue;
        }
        EXPECT_EQ(Sample(Image, C.Col, C.Row), C.Colour) << C.Col << "," << C.Row;
    }
    // Marked text is red on the owner's background as on the view's own. Glyphs are antialiased
    // in whatever font the machine resolves, so the text shows as the pixel of the byte's cells
    // farthest from the background, lying on the blend from the background toward the pen.
    struct TInk {
        int32_t Pos;
        QColor Background, Pen;
        bool Expected;
    } Inks[] = {
        {5, Green, Qt::red, true},
        {7, Marked, Qt::red, true},
        {12, White, Qt::red, false},
        {12, White, QColor(0, 0, 0x80), true}, // unmarked: navy
    };
    // Marked bytes 5 and 7 must show red text on either background; unmarked byte 12 must not, and
    // shows navy instead.
    for (const TInk& Ink : Inks)
        EXPECT_EQ(InkOf(Image, Ink.Pos, Ink.Background, Ink.Pen), Ink.Expected)
            << "byte " << Ink.Pos << " in " << Ink.Pen.name().toStdString();
}

TEST_F(HexView, EmptyViewTakesNoKeysAndAsksNoColours) {
    bool Asked = false;
    // The flag records any call of the colour callback while the empty view is painted.
    View.SetCellColour([&Asked](const THexView&, int32_t, int32_t) {
        Asked = true;
        return std::optional<QColor>();
    });
    Model().ReplaceContent({});
    View.Invalidate();
    QSignalSpy Changed(&View, &THexView::changed);
    // Digits and Ctrl+End on empty content neither edit nor emit changed.
    QTest::keyClicks(&View, QStringLiteral("12"));
    QTest::keyClick(&View, Qt::Key_End, Qt::ControlModifier);
    (void)Render();
    // The grab above forced a paint; with no bytes, no cell was asked for a colour.
    EXPECT_FALSE(Asked);
    EXPECT_EQ(Changed.count(), 0);
    EXPECT_EQ(Model().DataSize(), 0);
}

} // namespace
} // namespace varnos
