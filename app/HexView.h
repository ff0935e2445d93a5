// A hex editor grid over a THexModel: an offset gutter, a ruler, the hex pane and the character
// pane, 16 bytes a row. It paints only the rows in sight and turns keys and the mouse into model
// calls. The background of each content cell may come from the owner through a colour callback;
// the owner changes the model directly and then calls Invalidate.
#pragma once

#include "app/HexModel.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QPainter;

namespace varnos {
class THexText;
}

namespace varnos {

// The view's own colours.
struct THexColours {
    QColor Background;              // white
    QColor ChangedBackground;       // of a marked byte: red $FF, green $FF, blue $A8
    QColor ChangedText;             // red
    QColor CursorFrame;             // navy: the caret, and its frame in the other pane
    QColor NonFocusCursorFrame;     // aqua: the caret's frames while the view has no focus
    QColor Offset;                  // grey: text of the gutter and the ruler
    QColor OffsetBackground;        // button face
    QColor CurrentOffset;           // button highlight: text of the caret's row and column
    QColor CurrentOffsetBackground; // button shadow
    QColor OddColumn;               // blue: hex text of the odd bytes of a row
    QColor EvenColumn;              // navy: hex text of the even bytes
    QColor Text;                    // window text: the character pane
    QColor Grid;                    // menu colour
};

class THexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int GutterWidth = 55;
    static constexpr int FontPixelHeight = 13;

    // The background of a cell of a content row (gap columns included) that shows a byte, or
    // nothing for the view's own colour.
    using TCellColour =
        std::function<std::optional<QColor>(const THexView& View, int32_t Col, int32_t Row)>;

    explicit THexView(QWidget* Parent = nullptr);
    ~THexView() override;

    THexModel& Model() { return FModel; }
    const THexModel& Model() const { return FModel; }
    const THexColours& Colours() const { return FColours; }

    void SetCellColour(TCellColour CellColour);
    // Shown on a right click or the menu key; the view does not own it.
    void SetPopupMenu(QMenu* Menu);
    QMenu* PopupMenu() const { return FPopupMenu; }

    // After the owner changed the model: the scroll bar follows its rows and top row, and the
    // whole control is painted again, at the next paint or at once.
    void Invalidate();
    void RepaintNow();
    // Scrolls so that the caret's row is in sight.
    void EnsureCaretVisible();

    // Geometry in viewport coordinates. CellRect is empty for a cell out of sight; CellAt gives
    // the column and row under a point (row 0 for the ruler, columns clamped to the grid).
    QRect CellRect(int32_t Col, int32_t Row) const;
    QPoint CellAt(QPoint Point) const;
    // Content rows wholly in sight below the ruler.
    int32_t VisibleRows() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user edited the content (a typed key that was taken, an undo).
    void changed();
    // The caret or the selection moved.
    void selectionChanged();
    // Before the view handles a key; a handler that sets *Eaten keeps the key from the view.
    void keyPressed(QKeyEvent* Event, bool* Eaten);
    // A left click ended (mouse button released) in the view.
    void clicked();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    struct TCaretState {
        int32_t Caret, Start, Pane;
        bool Selected, Low;
        bool operator==(const TCaretState&) const = default;
    };
    TCaretState CaretState() const;
    void AfterCaretMove(const TCaretState& Before);
    bool MoveKey(QKeyEvent* Event);
    bool TypeKey(QKeyEvent* Event);
    void UpdateMetrics();
    void UpdateColours();
    void SyncScrollBar();
    void PaintRow(QPainter& Painter, THexText& Text, int32_t Row, int Y) const;
    void PaintRuler(QPainter& Painter, THexText& Text) const;
    void PaintCaret(QPainter& Painter) const;
    QColor CellBackground(int32_t Col, int32_t Row, int32_t Pos) const;
    int ColWidth(int32_t Col) const { return FColX[Col + 1] - FColX[Col]; }

    THexModel FModel;
    THexColours FColours;
    TCellColour FCellColour;
    QMenu* FPopupMenu = nullptr;
    std::vector<int> FColX; // left edge of every column, and the right edge of the last
    QRawFont FRawFont;
    std::array<quint32, 256> FGlyphs{}; // of each Latin-1 character in FRawFont
    int FCharWidth = 8;
    int FRowHeight = 16;
    int FAscent = 12;
    bool FDragging = false;
    int32_t FDragAnchor = -1;
};

} // namespace varnos
