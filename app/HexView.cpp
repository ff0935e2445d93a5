/*
 * A scrollable hex editor widget that paints a THexModel and turns keys and mouse actions into
 * calls on it. UpdateMetrics works out the columns' x edges (FColX) and the glyph of every Latin-1
 * code once per font. paintEvent then draws the ruler, the visible rows, the grid lines, the
 * batched text and the caret. The scroll bar's value is the model's top row minus one, kept in
 * step by SyncScrollBar and scrollContentsBy. Each handler that may move the caret records
 * CaretState first and ends with AfterCaretMove, which scrolls the caret into sight, repaints, and
 * emits selectionChanged only when that state differs. Edits also emit changed.
 */
#include "app/HexView.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cstdio>

namespace varnos {

namespace {

using TPane = THexModel::TPane;

// Lower-case hex digits, indexed by a nibble's value.
constexpr char kHexDigits[] = "0123456789abcdef";

// The complement of each channel, used for selected cells: white turns black.
QColor Inverted(const QColor& Colour) {
    return QColor(255 - Colour.red(), 255 - Colour.green(), 255 - Colour.blue());
}

// C0 controls, DEL and the C1 range 0x7F to 0x9F are shown as dots.
bool IsControl(int Value) {
    return Value < 0x20 || (Value >= 0x7F && Value < 0xA0);
}

// Columns 1 and CharGapCol hold no byte and keep the plain background.
bool IsGapCol(int32_t Col) {
    return Col == THexModel::FirstHexCol - 1 || Col == THexModel::CharGapCol;
}

} // namespace

THexView::THexView(QWidget* Parent) : QAbstractScrollArea(Parent) {
    // The TypeWriter hint and fixed pitch ask for a monospaced font when Courier New is missing;
    // the column layout assumes equal advances.
    QFont Font(QStringLiteral("Courier New"));
    Font.setStyleHint(QFont::TypeWriter);
    Font.setFixedPitch(true);
    Font.setPixelSize(FontPixelHeight);
    setFont(Font);
    setFocusPolicy(Qt::StrongFocus);
    // No horizontal scrolling: the grid's width is fixed by FColX.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // With input methods off, typed characters arrive as key events whose text TypeKey reads.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Metrics must exist before SyncScrollBar, which uses the row height to count the visible
    // rows.
    UpdateColours();
    UpdateMetrics();
    SyncScrollBar();
}

THexView::~THexView() = default;

void THexView::SetCellColour(TCellColour CellColour) {
    FCellColour = std::move(CellColour);
    viewport()->update();
}

void THexView::SetPopupMenu(QMenu* Menu) {
    FPopupMenu = Menu;
}

// For changes made outside the view, such as new content: the scroll range is fitted again, then
// the viewport and frame are repainted later.
void THexView::Invalidate() {
    SyncScrollBar();
    viewport()->update();
    update();
}

void THexView::RepaintNow() {
    SyncScrollBar();
    // Paints at once, instead of waiting for the event loop.
    repaint(); // the frame and the viewport
}

// Scrolls only as far as needed. With 10 visible rows, top row 1 and the caret on row 12, the top
// row becomes 12 - 10 + 1 = 3.
void THexView::EnsureCaretVisible() {
    const int32_t Row = FModel.CaretRow();
    const int32_t Rows = std::max(1, VisibleRows());
    if (Row < FModel.TopRow())
        FModel.SetTopRow(Row);
    else if (Row >= FModel.TopRow() + Rows)
        FModel.SetTopRow(Row - Rows + 1);
    SyncScrollBar();
}

// Row 0 is the ruler at y 0; content rows are placed relative to the top row, one row height below
// the ruler. With a row height of 16, top row 5 and row 7, Y is (7 - 5 + 1) * 16 = 48. Rows above
// the top or below the viewport give an empty rect.
QRect THexView::CellRect(int32_t Col, int32_t Row) const {
    if (Col < 0 || Col >= THexModel::ColCount || Row < 0)
        return {};
    int Y = 0;
    if (Row > 0) {
        if (Row < FModel.TopRow())
            return {};
        Y = (Row - FModel.TopRow() + 1) * FRowHeight;
        if (Y >= viewport()->height())
            return {};
    }
    return QRect(FColX[Col], Y, ColWidth(Col), FRowHeight);
}

QPoint THexView::CellAt(QPoint Point) const {
    // upper_bound finds the first column edge right of x, and the column before it holds x. Points
    // left of 0 clamp to column 0, and points past the last edge clamp to the last column.
    const auto It = std::upper_bound(FColX.begin(), FColX.end(), Point.x());
    const auto Col = std::clamp<int32_t>(static_cast<int32_t>(It - FColX.begin()) - 1, 0,
                                         THexModel::ColCount - 1);
    // The first row band is always the ruler, whatever the scroll position.
    if (Point.y() < FRowHeight)
        return {Col, 0};
    return {Col, FModel.TopRow() + (Point.y() - FRowHeight) / FRowHeight};
}

int32_t THexView::VisibleRows() const {
    // The ruler takes one band and a partly visible row does not count: a height of 170 with rows
    // of 16 gives (170 - 16) / 16 = 9.
    return std::max(0, (viewport()->height() - FRowHeight) / FRowHeight);
}

QSize THexView::sizeHint() const {
    return QSize(545, 310);
}

QSize THexView::minimumSizeHint() const {
    // A quarter of the full grid's width and three rows: the ruler and two content rows.
    return QSize(FColX.back() / 4, 3 * FRowHeight);
}

void THexView::UpdateMetrics() {
    const QFontMetrics Metrics(font());
    // The advance of '0' is the width of every character cell; it is kept at least 1.
    FCharWidth = std::max(1, Metrics.horizontalAdvance(QLatin1Char('0')));
    FRowHeight = Metrics.height() + 2; // one line of text, a pixel of air and the grid line
    FAscent = Metrics.ascent() + 1;
    // The glyph of every Latin-1 character; one the font lacks shows as a dot.
    FRawFont = QRawFont::fromFont(font(), QFontDatabase::Latin);
    std::array<QChar, 256> Latin1;
    for (int Char = 0; Char < 256; ++Char)
        Latin1[Char] = QChar(static_cast<char16_t>(Char));
    int Count = 256;
    FGlyphs.fill(0);
    // Glyph index 0 is the font's missing glyph; every such entry, and every entry when the raw
    // font is invalid, takes the glyph of '.'.
    if (FRawFont.isValid())
        FRawFont.glyphIndexesForChars(Latin1.data(), 256, FGlyphs.data(), &Count);
    for (quint32& Glyph : FGlyphs)
        if (Glyph == 0)
            Glyph = FGlyphs[u'.'];
    // Spacing is half a character, at least 2 pixels. It is added between hex bytes, not between
    // the two nibbles of one byte.
    const int Spacing = std::max(2, FCharWidth / 2);
    FColX.assign(THexModel::ColCount + 1, 0);
    int X = 0;
    // Even hex columns (high nibbles) get Spacing / 2 and odd ones get the rest, so each byte is 2
    // characters plus one Spacing wide. With a character width of 7, Spacing is 3, so the two
    // nibbles are 8 and 9 pixels wide. The character gap and the character columns are plain
    // character width.
    for (int32_t Col = 0; Col < THexModel::ColCount; ++Col) {
        FColX[Col] = X;
        int Width = FCharWidth;
        if (Col == 0)
            Width = GutterWidth;
        else if (Col == THexModel::FirstHexCol - 1)
            Width = Spacing;
        else if (Col < THexModel::CharGapCol)
            Width = FCharWidth +
                    ((Col - THexModel::FirstHexCol) % 2 == 0 ? Spacing / 2 : Spacing - Spacing / 2);
        X += Width;
    }
    // The closing edge is the grid's full width, used as its right border and by CellAt.
    FColX[THexModel::ColCount] = X;
}

void THexView::UpdateColours() {
    const QPalette& Pal = palette();
    // Most colours are fixed, but the gutter, ruler, text and grid take palette colours;
    // changeEvent reruns this on a palette change.
    FColours.Background = Qt::white;
    FColours.ChangedBackground = QColor(0xFF, 0xFF, 0xA8);
    FColours.ChangedText = QColor(0xFF, 0, 0);
    FColours.CursorFrame = QColor(0, 0, 0x80);
    FColours.NonFocusCursorFrame = QColor(0, 0xFF, 0xFF);
    FColours.Offset = QColor(0x80, 0x80, 0x80);
    FColours.OffsetBackground = Pal.color(QPalette::Button);
    FColours.CurrentOffset = Pal.color(QPalette::Light);
    FColours.CurrentOffsetBackground = Pal.color(QPalette::Dark);
    FColours.OddColumn = QColor(0, 0, 0xFF);
    FColours.EvenColumn = QColor(0, 0, 0x80);
    FColours.Text = Pal.color(QPalette::WindowText);
    FColours.Grid = Pal.color(QPalette::Window);
}

void THexView::SyncScrollBar() {
    QScrollBar* Bar = verticalScrollBar();
    const int32_t Rows = std::max(1, VisibleRows());
    // Blocking the bar's signals keeps the range and value changes below from calling
    // scrollContentsBy in the middle.
    const QSignalBlocker Block(Bar);
    // The largest value lets the last row reach the bottom: with a last row of 20 and 9 visible
    // rows, the maximum is 11, which is top row 12 showing rows 12 to 20.
    Bar->setRange(0, std::max(0, FModel.LastRow() - Rows));
    Bar->setPageStep(Rows);
    Bar->setSingleStep(1);
    Bar->setValue(FModel.TopRow() - 1);
    // Reading the value back takes over the bar's clamping, so a top row beyond a shrunken range
    // follows it.
    FModel.SetTopRow(Bar->value() + 1);
}

// The pixel deltas are ignored: the view scrolls by whole rows, taken from the bar's value.
void THexView::scrollContentsBy(int, int) {
    FModel.SetTopRow(verticalScrollBar()->value() + 1);
    viewport()->update();
}

void THexView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    // A new height changes how many rows fit, and with it the range and page step.
    SyncScrollBar();
}

void THexView::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        // The row height changes with the font, so the metrics come before the scroll bar is
        // fitted again.
        UpdateMetrics();
        SyncScrollBar();
        viewport()->update();
    } else if (Event->type() == QEvent::PaletteChange) {
        UpdateColours();
        viewport()->update();
    }
}

void THexView::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    viewport()->update();
}

void THexView::focusOutEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
}

// Painting --------------------------------------------------------------------------------------

QColor THexView::CellBackground(int32_t Col, int32_t Row, int32_t Pos) const {
    // The callback wins when it returns a colour; nothing falls through to the view's rules. Gap
    // columns stay plain even inside a selection, and selection outranks the changed mark.
    if (FCellColour)
        if (const std::optional<QColor> Colour = FCellColour(*this, Col, Row))
            return *Colour;
    if (IsGapCol(Col))
        return FColours.Background;
    if (FModel.InSelection(Pos))
        return Inverted(FColours.Background);
    if (FModel.Changed(Pos))
        return FColours.ChangedBackground;
    return FColours.Background;
}

// Text goes out as glyph runs, one per colour for the whole paint: shaping every cell's text
// would take most of a repaint's time.
class THexText {
public:
    // Keeps a reference to the view's glyph table, so it is used only within one paint.
    THexText(const std::array<quint32, 256>& Glyphs) : FGlyphs(Glyphs) {}

    void Add(const QColor& Colour, char16_t Char, int X, int Baseline) {
        // Text mostly comes in runs of one colour, so the last batch is tried first; otherwise the
        // batches are searched, and a new colour opens a new batch.
        if (FLast >= FBatches.size() || FBatches[FLast].Colour != Colour) {
            FLast = 0;
            while (FLast < FBatches.size() && FBatches[FLast].Colour != Colour)
                ++FLast;
            if (FLast == FBatches.size())
                FBatches.push_back({Colour, {}, {}});
        }
        // Only the low byte of Char picks the glyph, so it stays inside the 256-entry table.
        FBatches[FLast].Glyphs.push_back(FGlyphs[Char & 0xFF]);
        FBatches[FLast].Points.push_back(QPointF(X, Baseline));
    }
    void AddLatin1(const QColor& Colour, const char* Text, int X, int Baseline, int Advance) {
        // Each character is placed Advance pixels right of the one before, up to the terminating
        // zero.
        for (; *Text != 0; ++Text, X += Advance)
            Add(Colour, static_cast<unsigned char>(*Text), X, Baseline);
    }
    void Draw(QPainter& Painter, const QRawFont& Font) const {
        for (const TBatch& Batch : FBatches) {
            QGlyphRun Run;
            Run.setRawFont(Font);
            Run.setGlyphIndexes(Batch.Glyphs);
            Run.setPositions(Batch.Points);
            Painter.setPen(Batch.Colour);
            // Positions are already in viewport coordinates, so the run is drawn at the origin.
            Painter.drawGlyphRun(QPointF(0, 0), Run);
        }
    }

private:
    struct TBatch {
        QColor Colour;
        QList<quint32> Glyphs;
        QList<QPointF> Points;
    };
    const std::array<quint32, 256>& FGlyphs;
    std::vector<TBatch> FBatches;
    size_t FLast = 0;
};

void THexView::paintEvent(QPaintEvent* Event) {
    QPainter Painter(viewport());
    const QRect Area = viewport()->rect();

    // One collector serves the ruler and all the rows. It is drawn after the backgrounds and grid
    // lines so that the text lies on top.
    THexText Text(FGlyphs);
    PaintRuler(Painter, Text);
    int Y = FRowHeight;
    int32_t Row = FModel.TopRow();
    const int32_t LastRow = FModel.RowCount() - 1;
    // Only rows that touch the repaint area are drawn, but Y advances for every row, so the
    // background below starts after the last content row. An append row in insert mode holds no
    // content and gets that plain background.
    for (; Row <= LastRow && Y < Area.height(); ++Row, Y += FRowHeight)
        if (Y + FRowHeight > Event->rect().top() && Y <= Event->rect().bottom())
            PaintRow(Painter, Text, Row, Y);
    // The rows cover the rest.
    Painter.fillRect(FColX[THexModel::ColCount], 0, Area.width(), Area.height(),
                     FColours.Background);
    Painter.fillRect(0, Y, Area.width(), Area.height(), FColours.Background);

    // Grid lines: under every row, and at the edges of the gutter, of each byte of the hex pane
    // and of the character pane.
    Painter.setPen(FColours.Grid);
    const int Right = FColX[THexModel::ColCount] - 1;
    // Grid lines stop at the last drawn row or at the viewport's bottom, whichever is higher.
    const int Bottom = std::min(Y, Area.height()) - 1;
    // One line on the bottom pixel of each row, the ruler included.
    for (int LineY = FRowHeight - 1; LineY <= Bottom; LineY += FRowHeight)
        Painter.drawLine(0, LineY, Right, LineY);
    Painter.drawLine(FColX[1] - 1, 0, FColX[1] - 1, Bottom);
    // Odd columns from 3 on are low nibbles, so each line marks the right edge of a byte. The last
    // one, for column 33, is the end of the hex pane.
    for (int32_t Col = THexModel::FirstHexCol + 1; Col < THexModel::CharGapCol; Col += 2)
        Painter.drawLine(FColX[Col + 1] - 1, 0, FColX[Col + 1] - 1, Bottom);
    Painter.drawLine(Right, 0, Right, Bottom);

    Text.Draw(Painter, FRawFont);
    PaintCaret(Painter);

    if (hasFocus()) {
        // A dotted focus frame, as the platform's styles may draw theirs only after Tab.
        Painter.setPen(QPen(FColours.Text, 1, Qt::DotLine));
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(Area.adjusted(0, 0, -1, -1));
    }
}

void THexView::PaintRuler(QPainter& Painter, THexText& Text) const {
    // The ruler highlights the caret's index in both panes, and nothing when the content is empty.
    const int32_t CaretIndex = FModel.CaretPos() % THexModel::BytesPerRow;
    const bool Content = FModel.DataSize() > 0;
    Painter.fillRect(0, 0, FColX[THexModel::ColCount], FRowHeight, FColours.OffsetBackground);
    for (int32_t Index = 0; Index < THexModel::BytesPerRow; ++Index) {
        const bool Current = Content && Index == CaretIndex;
        const int32_t HexCol = THexModel::FirstHexCol + 2 * Index;
        const int32_t CharCol = THexModel::FirstCharCol + Index;
        if (Current) {
            Painter.fillRect(FColX[HexCol], 0, FColX[HexCol + 2] - FColX[HexCol], FRowHeight,
                             FColours.CurrentOffsetBackground);
            Painter.fillRect(FColX[CharCol], 0, ColWidth(CharCol), FRowHeight,
                             FColours.CurrentOffsetBackground);
        }
        const QColor& Colour = Current ? FColours.CurrentOffset : FColours.Offset;
        // PairX plus half a character centres the single ruler digit over the byte's two nibble
        // columns.
        const int PairX = FColX[HexCol + 1] - FCharWidth;
        Text.Add(Colour, kHexDigits[Index], PairX + FCharWidth / 2, FAscent);
        Text.Add(Colour, kHexDigits[Index], FColX[CharCol], FAscent);
    }
}

void THexView::PaintRow(QPainter& Painter, THexText& Text, int32_t Row, int Y) const {
    // The gutter is highlighted on the caret's row only when there is content.
    const bool CaretRow = FModel.DataSize() > 0 && Row == FModel.CaretRow();
    Painter.fillRect(0, Y, GutterWidth, FRowHeight,
                     CaretRow ? FColours.CurrentOffsetBackground : FColours.OffsetBackground);
    const int Baseline = Y + FAscent;
    // The row's first position: row 3 starts at 32.
    const int32_t Base = (Row - 1) * THexModel::BytesPerRow;

    // Backgrounds, neighbouring cells of one colour in one fill.
    int RunX = FColX[1];
    QColor RunColour = FColours.Background;
    for (int32_t Col = 1; Col < THexModel::ColCount; ++Col) {
        const int32_t Pos = FModel.CellPos(Col, Row);
        const QColor Colour = Pos >= 0 ? CellBackground(Col, Row, Pos) : FColours.Background;
        if (Colour != RunColour) {
            Painter.fillRect(RunX, Y, FColX[Col] - RunX, FRowHeight, RunColour);
            RunX = FColX[Col];
            RunColour = Colour;
        }
    }
    Painter.fillRect(RunX, Y, FColX[THexModel::ColCount] - RunX, FRowHeight, RunColour);

    // "0x" and at least four lower-case hex digits, then "|"; it may reach into the gap column.
    char Offset[16];
    // Row 3 shows "0x0020|"; positions beyond 0xFFFF simply get more digits, and the 16-byte
    // buffer holds even eight of them.
    std::snprintf(Offset, sizeof Offset, "0x%04x|", static_cast<unsigned>(Base));
    Text.AddLatin1(CaretRow ? FColours.CurrentOffset : FColours.Offset, Offset, 0, Baseline,
                   FCharWidth);

    // The last row may be short: with 20 bytes, row 2 starts at 16 and shows 4 bytes.
    const int32_t Count = std::min(THexModel::BytesPerRow, FModel.DataSize() - Base);
    for (int32_t Index = 0; Index < Count; ++Index) {
        const int32_t Pos = Base + Index;
        const uint8_t Value = FModel.Byte(Pos);
        const bool Selected = FModel.InSelection(Pos);
        const bool Marked = FModel.Changed(Pos);
        // Marked bytes are red in both panes; other hex bytes alternate two blues by column, and
        // selection inverts whichever colour was chosen.
        QColor Colour = Marked             ? FColours.ChangedText
                        : (Index % 2 != 0) ? FColours.OddColumn
                                           : FColours.EvenColumn;
        if (Selected)
            Colour = Inverted(Colour);
        const int X = FColX[THexModel::FirstHexCol + 2 * Index + 1] - FCharWidth;
        Text.Add(Colour, kHexDigits[Value >> 4], X, Baseline);
        Text.Add(Colour, kHexDigits[Value & 15], X + FCharWidth, Baseline);
        Colour = Marked ? FColours.ChangedText : FColours.Text;
        // The character pane shows each byte as its Latin-1 character, with controls as dots.
        Text.Add(Selected ? Inverted(Colour) : Colour, IsControl(Value) ? u'.' : Value,
                 FColX[THexModel::FirstCharCol + Index], Baseline);
    }
}

void THexView::PaintCaret(QPainter& Painter) const {
    // An empty view has no caret to draw.
    if (FModel.DataSize() == 0)
        return;
    const int32_t Pos = FModel.CaretPos();
    const int32_t Row = FModel.CaretRow();
    const int32_t Index = Pos % THexModel::BytesPerRow;
    const int32_t HexCol = THexModel::FirstHexCol + 2 * Index;
    const int32_t CharCol = THexModel::FirstCharCol + Index;
    const QRect Caret = CellRect(FModel.CaretCol(), Row);
    // A caret row scrolled out of sight gives an empty rect, and nothing is framed.
    if (Caret.isEmpty())
        return;
    const QRect HexByte = CellRect(HexCol, Row).united(CellRect(HexCol + 1, Row));
    // Other is the caret's twin in the pane without focus: the character cell when editing hex,
    // otherwise the whole hex byte.
    const QRect Other = FModel.Pane() == TPane::Hex ? CellRect(CharCol, Row) : HexByte;
    const auto Frame = [&Painter](const QRect& R, const QColor& Colour) {
        Painter.setPen(Colour);
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(R.adjusted(0, 0, -2, -2)); // inside the grid line
    };
    // Without focus both panes get a light frame. In the hex pane it covers the whole byte, not
    // only the caret's nibble.
    if (!hasFocus()) {
        Frame(FModel.Pane() == TPane::Hex ? HexByte : Caret, FColours.NonFocusCursorFrame);
        Frame(Other, FColours.NonFocusCursorFrame);
        return;
    }
    Frame(Other, FColours.CursorFrame);
    const QRect Cell = Caret.adjusted(0, 0, -1, -1);
    // Insert mode, or a caret at the append position, shows a thin bar instead of the filled cell.
    if (FModel.InsertMode() || Pos >= FModel.DataSize()) {
        // A bar before the cell tells insert mode from overwriting.
        Painter.fillRect(Cell.left(), Cell.top(), 2, Cell.height(), FColours.CursorFrame);
        return;
    }
    // The full caret: the cell in the caret's colour, its sign in the background's.
    Painter.fillRect(Cell, FColours.CursorFrame);
    const uint8_t Value = FModel.Byte(Pos);
    THexText Text(FGlyphs);
    const int Baseline = Caret.top() + FAscent;
    if (FModel.Pane() == TPane::Char) {
        Text.Add(FColours.Background, IsControl(Value) ? u'.' : Value, Caret.left(), Baseline);
    } else {
        const bool Low = FModel.CaretLowNibble();
        Text.Add(FColours.Background, kHexDigits[Low ? Value & 15 : Value >> 4],
                 FColX[HexCol + 1] - FCharWidth + (Low ? FCharWidth : 0), Baseline);
    }
    Text.Draw(Painter, FRawFont);
}

// Keys and mouse --------------------------------------------------------------------------------

THexView::TCaretState THexView::CaretState() const {
    // Everything a caret move can change that the selection's listeners see; AfterCaretMove
    // compares two of these snapshots.
    return {FModel.CaretPos(), FModel.SelStart(), static_cast<int32_t>(FModel.Pane()),
            FModel.InSelection(FModel.CaretPos()), FModel.CaretLowNibble()};
}

void THexView::AfterCaretMove(const TCaretState& Before) {
    EnsureCaretVisible();
    viewport()->update();
    if (CaretState() != Before)
        emit selectionChanged();
}

bool THexView::MoveKey(QKeyEvent* Event) {
    const bool Shift = Event->modifiers() & Qt::ShiftModifier;
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    const int32_t Caret = FModel.CaretPos();
    const int32_t Row = THexModel::BytesPerRow;
    const int32_t Page = Row * std::max(1, VisibleRows());
    // Without Shift in insert mode the caret may reach the append position; a selection stops at
    // the last byte.
    const int32_t Last = FModel.InsertMode() && !Shift ? FModel.DataSize() : FModel.DataSize() - 1;
    int32_t Target = Caret;
    switch (Event->key()) {
    case Qt::Key_Left:
        // From a low nibble back to its byte's high nibble first.
        Target = FModel.CaretLowNibble() && !Shift ? Caret : Caret - 1;
        break;
    case Qt::Key_Right:
        Target = Caret + 1;
        break;
    case Qt::Key_Up:
        Target = Caret - Row;
        break;
    case Qt::Key_Down:
        // Onto the last byte when the row below is shorter; never out of the last row.
        Target = std::min(Caret + Row, Last);
        if (Target / Row == Caret / Row)
            Target = Caret;
        break;
    case Qt::Key_PageUp:
        Target = Caret - Page;
        // With a page of 160 positions, caret 37 gives -123, which becomes 37 % 16 = 5: the same
        // column in the first row.
        if (Target < 0)
            Target = Caret % Row;
        // The view scrolls a page along with the caret; SetTopRow clamps the new top row.
        FModel.SetTopRow(FModel.TopRow() - Page / Row);
        break;
    case Qt::Key_PageDown:
        Target = std::min(Caret + Page, Last);
        FModel.SetTopRow(FModel.TopRow() + Page / Row);
        break;
    case Qt::Key_Home:
        Target = Ctrl ? 0 : Caret - Caret % Row;
        break;
    case Qt::Key_End:
        // Without Ctrl the caret goes to the row's end, or to Last when the row is short.
        Target = Ctrl ? Last : std::min(Caret - Caret % Row + Row - 1, Last);
        break;
    default:
        return false;
    }
    // On an empty view the movement keys are still consumed but move nothing.
    if (FModel.DataSize() == 0)
        return true;
    // Targets out of range, such as Up from the first row, keep the caret. SetCaretPos still runs,
    // so without Shift the selection is dropped.
    if (Target < 0 || Target > Last)
        Target = Caret;
    const TCaretState Before = CaretState();
    FModel.SetCaretPos(Target, Shift);
    AfterCaretMove(Before);
    return true;
}

bool THexView::TypeKey(QKeyEvent* Event) {
    // Keys with Ctrl, Alt or Meta are left for shortcuts.
    if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString Text = Event->text();
    // Only keys that produce exactly one character are typed.
    if (Text.size() != 1)
        return false;
    const QChar Char = Text.at(0);
    const TCaretState Before = CaretState();
    bool Taken = false;
    if (FModel.Pane() == TPane::Hex)
        Taken = Char.unicode() < 128 && FModel.TypeHexDigit(Char.toLatin1());
    else if (Char.unicode() <= 0xFF && Char.isPrint())
        Taken = FModel.TypeChar(static_cast<uint8_t>(Char.unicode()));
    if (!Taken)
        return false;
    SyncScrollBar(); // insert mode may have added a row
    AfterCaretMove(Before);
    emit changed();
    return true;
}

void THexView::keyPressEvent(QKeyEvent* Event) {
    bool Eaten = false;
    // A receiver takes the key by setting *Eaten during the emit; only then is the view's own
    // handling skipped.
    emit keyPressed(Event, &Eaten);
    if (Eaten) {
        Event->accept();
        return;
    }
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    // Both the platform's undo shortcut and plain Ctrl+Z undo, whatever keypad flag the key
    // carries. The key is consumed even when there is nothing to undo.
    if (Event->matches(QKeySequence::Undo) ||
        (Event->key() == Qt::Key_Z && Mods == Qt::ControlModifier)) {
        const TCaretState Before = CaretState();
        if (FModel.Undo()) {
            SyncScrollBar();
            AfterCaretMove(Before);
            emit changed();
        }
        Event->accept();
        return;
    }
    // Leaving insert mode may pull the caret back onto the last byte, hence the caret update.
    if (Event->key() == Qt::Key_Insert && Mods == Qt::NoModifier) {
        const TCaretState Before = CaretState();
        FModel.SetInsertMode(!FModel.InsertMode());
        AfterCaretMove(Before);
        Event->accept();
        return;
    }
    if (MoveKey(Event) || TypeKey(Event)) {
        Event->accept();
        return;
    }
    // Ignored keys go on to the parent widget.
    Event->ignore();
}

void THexView::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    // Only the left button places the caret; other buttons go to the base class.
    setFocus(Qt::MouseFocusReason);
    const QPoint Cell = CellAt(Event->position().toPoint());
    if (Cell.y() == 0 || FModel.DataSize() == 0)
        return; // the ruler
    const TCaretState Before = CaretState();
    // Shift extends the selection from its existing anchor, and a drag started this way continues
    // from that anchor.
    if (Event->modifiers() & Qt::ShiftModifier) {
        FModel.SetCaretPos(FModel.NearestPos(Cell.x(), Cell.y()), true);
        FDragAnchor = FModel.SelStart();
    } else {
        // A plain click sets the caret, pane and nibble from the cell, and the drag anchors there.
        FModel.SetCaretCell(Cell.x(), Cell.y());
        FDragAnchor = FModel.CaretPos();
    }
    FDragging = true;
    AfterCaretMove(Before);
}

void THexView::mouseMoveEvent(QMouseEvent* Event) {
    // Only a drag begun by a left press on content selects.
    if (!FDragging || !(Event->buttons() & Qt::LeftButton))
        return;
    const QPoint Point = Event->position().toPoint();
    QPoint Cell = CellAt(Point);
    // Above or below the rows in sight the view scrolls a row at each move.
    if (Point.y() < FRowHeight)
        Cell.setY(std::max(1, FModel.TopRow() - 1));
    else if (Point.y() >= viewport()->height())
        Cell.setY(FModel.TopRow() + VisibleRows());
    const int32_t Target = FModel.NearestPos(Cell.x(), Cell.y());
    // Until a selection exists, moving within the anchor byte selects nothing, so a plain click
    // leaves the nibble caret. Once a selection exists, returning to the anchor selects just that
    // byte.
    if (Target < 0 || (Target == FDragAnchor && !FModel.InSelection(FDragAnchor)))
        return;
    const TCaretState Before = CaretState();
    // Select puts the caret on the target and resets the nibble.
    FModel.Select(FDragAnchor, Target);
    AfterCaretMove(Before);
}

void THexView::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !FDragging) {
        QAbstractScrollArea::mouseReleaseEvent(Event);
        return;
    }
    FDragging = false;
    // clicked follows only the release of a left press that started a drag on content; a press on
    // the ruler leaves FDragging unset.
    emit clicked();
}

void THexView::contextMenuEvent(QContextMenuEvent* Event) {
    // Without a menu the event is ignored, so a parent widget may show its own.
    if (!FPopupMenu) {
        Event->ignore();
        return;
    }
    FPopupMenu->popup(Event->globalPos());
    Event->accept();
}

} // namespace varnos
