// The byte model behind a hex view: content, one changed mark per byte, the modified flag, the
// undo history, the selection, the caret with its pane, insert mode, and the mapping between grid
// cells and content positions. Plain C++ so that the memory pages' rules can be tested without
// widgets; THexView paints it and turns keys and mouse into calls of it.
#pragma once

#include <cstdint>
#include <vector>

namespace varnos {

class THexModel {
public:
    // The grid: column 0 is the offset gutter, then a gap column, two columns a byte in the hex
    // pane (one per nibble), a second gap column, then one column a byte in the character pane.
    // Row 0 is the ruler; content rows start at row 1.
    static constexpr int32_t BytesPerRow = 16;
    static constexpr int32_t FirstHexCol = 2;
    static constexpr int32_t CharGapCol = BytesPerRow * 2 + 2;
    static constexpr int32_t FirstCharCol = CharGapCol + 1;
    static constexpr int32_t ColCount = FirstCharCol + BytesPerRow;

    enum class TPane { Hex, Char };

    // Content
    int32_t DataSize() const { return static_cast<int32_t>(FData.size()); }
    // Position 0 to size - 1; anything else raises std::out_of_range.
    uint8_t Byte(int32_t Pos) const;
    // Changes the byte only: no mark, no undo step, no change of size.
    void SetByte(int32_t Pos, uint8_t Value);
    // Copies Count bytes from Pos; a run ending beyond the content raises std::out_of_range and
    // copies nothing.
    void ReadBuffer(uint8_t* Dest, int32_t Pos, int32_t Count) const;
    // Empties the content, then inserts Data at position 0. Marks, undo and selection go.
    void ReplaceContent(const std::vector<uint8_t>& Data);

    // Marks; in insert mode every byte reads as unmarked.
    bool Changed(int32_t Pos) const;
    void SetChanged(int32_t Pos, bool Value);
    bool AnyChanged() const;

    // Setting it false also empties the undo history and clears every mark.
    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    void ClearUndo();
    bool CanUndo() const { return !FUndo.empty(); }
    // Takes back the last user edit (byte value and mark, caret); false when there is none.
    bool Undo();

    // Selection: start is where it began, end its other end; without a selection both are the
    // caret's position.
    int32_t SelStart() const;
    int32_t SelEnd() const;
    bool InSelection(int32_t Pos) const;
    // Selects from Start to End (End may lie below Start); the caret goes to End.
    void Select(int32_t Start, int32_t End);
    void ClearSelection();

    // Caret
    int32_t CaretPos() const { return FCaret; }
    // Moves the caret (kept inside the content; in insert mode it may also stand after the last
    // byte); with Extend the selection grows from its anchor, else it is dropped.
    void SetCaretPos(int32_t Pos, bool Extend = false);
    // In the hex pane: whether the caret stands on the low nibble.
    bool CaretLowNibble() const { return FLowNibble; }
    TPane Pane() const { return FPane; }
    // No effect on an empty view.
    void SetPane(TPane Pane);
    bool InsertMode() const { return FInsertMode; }
    void SetInsertMode(bool Value);

    // User edits at the caret, as typed; each is one undo step. A byte that gets a different
    // value is marked and sets the modified flag. Returns false when the key is not taken (not a
    // hex digit in the hex pane, a character outside Latin-1, an empty view).
    bool TypeHexDigit(char Digit);
    bool TypeChar(uint8_t Char);

    // Cell <-> position. CellPos gives -1 for a cell that shows no content position (gutter,
    // ruler). Gap columns map to the byte on their right.
    int32_t CellPos(int32_t Col, int32_t Row) const;
    static bool IsCharCol(int32_t Col) { return Col >= FirstCharCol; }
    int32_t RowOf(int32_t Pos) const { return Pos / BytesPerRow + 1; }
    int32_t RowCount() const { return (DataSize() + BytesPerRow - 1) / BytesPerRow + 1; }
    // The last row the grid shows: the last content row, or the caret's row when the caret
    // stands after the last byte (only in insert mode, to append).
    int32_t LastRow() const;
    // The position a click on the cell means, kept inside the content (the gutter means the
    // row's first byte, a cell after the end the last byte); -1 for an empty view.
    int32_t NearestPos(int32_t Col, int32_t Row) const;
    // The grid cell of the caret, and setting it back (kept inside the content).
    int32_t CaretCol() const;
    int32_t CaretRow() const { return RowOf(FCaret); }
    void SetCaretCell(int32_t Col, int32_t Row);
    int32_t TopRow() const { return FTopRow; }
    void SetTopRow(int32_t Row);

private:
    struct TUndoStep {
        int32_t Pos;
        uint8_t Value;
        bool Mark;
        bool Inserted;
    };
    void ClampCaret();
    int32_t CaretLimit() const;
    bool AnyMark() const;
    void Overwrite(int32_t Pos, uint8_t Value);
    void Insert(int32_t Pos, uint8_t Value);

    std::vector<uint8_t> FData;
    std::vector<bool> FMarks;
    std::vector<TUndoStep> FUndo;
    bool FModified = false;
    bool FInsertMode = false;
    int32_t FCaret = 0;
    int32_t FAnchor = -1;
    bool FLowNibble = false;
    TPane FPane = TPane::Hex;
    int32_t FTopRow = 1;
};

} // namespace varnos
