/*
 * Implements the hex view's byte model. Content, one mark per byte and the undo history change
 * together. Overwrite and Insert are the only edits that push undo steps and set marks. Undo pops
 * one step and either restores a byte's value and mark or removes an inserted byte, while
 * ReplaceContent and SetModified(false) reset marks and history. After any change that can shrink
 * the content or leave insert mode, ClampCaret and CaretLimit bring the caret, anchor and nibble
 * back into range. The cell functions map grid columns and rows to content positions using the
 * header's column constants.
 */
#include "app/HexModel.h"

#include <algorithm>
#include <stdexcept>

namespace varnos {

namespace {

// Accepts 0 to Size - 1 only, so on empty content every position throws.
void CheckPos(int32_t Pos, int32_t Size) {
    if (Pos < 0 || Pos >= Size)
        throw std::out_of_range("Hex view: position " + std::to_string(Pos) +
                                " outside the content of " + std::to_string(Size) + " bytes");
}

// Gives -1 for anything but 0-9, a-f and A-F, which TypeHexDigit takes as a refused key.
int HexDigitValue(char Digit) {
    if (Digit >= '0' && Digit <= '9')
        return Digit - '0';
    if (Digit >= 'a' && Digit <= 'f')
        return Digit - 'a' + 10;
    if (Digit >= 'A' && Digit <= 'F')
        return Digit - 'A' + 10;
    return -1;
}

} // namespace

uint8_t THexModel::Byte(int32_t Pos) const {
    CheckPos(Pos, DataSize());
    return FData[static_cast<size_t>(Pos)];
}

void THexModel::SetByte(int32_t Pos, uint8_t Value) {
    CheckPos(Pos, DataSize());
    FData[static_cast<size_t>(Pos)] = Value;
}

void THexModel::ReadBuffer(uint8_t* Dest, int32_t Pos, int32_t Count) const {
    // Checked in 64 bits: Pos + Count must not wrap past the end.
    if (Pos < 0 || Count < 0 || int64_t{Pos} + Count > DataSize())
        throw std::out_of_range("Hex view: a block of " + std::to_string(Count) +
                                " bytes at position " + std::to_string(Pos) +
                                " ends beyond the content of " + std::to_string(DataSize()) +
                                " bytes");
    // Pos and Count are both checked non-negative and in range above, so a Count of 0 copies
    // nothing and never throws at the end.
    std::copy_n(FData.begin() + Pos, Count, Dest);
}

void THexModel::ReplaceContent(const std::vector<uint8_t>& Data) {
    FData = Data;
    // One cleared mark per byte keeps FMarks the same length as FData.
    FMarks.assign(FData.size(), false);
    FUndo.clear();
    FModified = false;
    FAnchor = -1;
    ClampCaret();
    // Re-clamping the top row fits it to the new size. With 100 bytes outside insert mode,
    // RowCount is 8, the caret is cut back to 99 on row 7, LastRow is 7, and a top row of 40
    // becomes 7.
    SetTopRow(FTopRow);
}

bool THexModel::Changed(int32_t Pos) const {
    CheckPos(Pos, DataSize());
    // Insert mode hides every mark, though FMarks keeps them for when the mode ends.
    return !FInsertMode && FMarks[static_cast<size_t>(Pos)];
}

void THexModel::SetChanged(int32_t Pos, bool Value) {
    CheckPos(Pos, DataSize());
    FMarks[static_cast<size_t>(Pos)] = Value;
}

bool THexModel::AnyChanged() const {
    return !FInsertMode && AnyMark();
}

bool THexModel::AnyMark() const {
    // Ignores insert mode, unlike AnyChanged, so Undo judges the modified flag by the stored
    // marks.
    return std::find(FMarks.begin(), FMarks.end(), true) != FMarks.end();
}

void THexModel::SetModified(bool Value) {
    FModified = Value;
    if (!Value) {
        FUndo.clear();
        // After a save or load marks the content as unmodified, no byte shows as changed and
        // nothing before that point can be undone.
        FMarks.assign(FData.size(), false);
    }
}

void THexModel::ClearUndo() {
    FUndo.clear();
}

bool THexModel::Undo() {
    if (FUndo.empty())
        return false;
    // The history is last in, first out: each call takes back only the newest edit.
    const TUndoStep Step = FUndo.back();
    FUndo.pop_back();
    const auto At = static_cast<size_t>(Step.Pos);
    if (Step.Inserted) {
        // An inserted byte is removed together with its mark; the Value and Mark stored in an
        // insertion step are not used.
        FData.erase(FData.begin() + Step.Pos);
        FMarks.erase(FMarks.begin() + Step.Pos);
    } else {
        FData[At] = Step.Value;
        FMarks[At] = Step.Mark;
    }
    // The caret returns to the undone byte's high nibble with no selection. Clamping follows
    // because erasing a byte can leave the caret past the new end outside insert mode.
    FAnchor = -1;
    FCaret = Step.Pos;
    FLowNibble = false;
    ClampCaret();
    // Nothing left to take back and no mark left: the content is as it was loaded or marked.
    FModified = !FUndo.empty() || AnyMark();
    return true;
}

int32_t THexModel::SelStart() const {
    // With an anchor, the start is where the selection began; without one, both ends are the
    // caret.
    return FAnchor >= 0 ? FAnchor : FCaret;
}

int32_t THexModel::SelEnd() const {
    return FCaret;
}

bool THexModel::InSelection(int32_t Pos) const {
    if (FAnchor < 0)
        return false;
    // Inclusive at both ends and in either order: anchor 5 and caret 2 cover positions 2 to 5.
    return Pos >= std::min(FAnchor, FCaret) && Pos <= std::max(FAnchor, FCaret);
}

// Both ends are clamped to existing bytes, so a selection never takes in the append position. An
// empty view ignores the call.
void THexModel::Select(int32_t Start, int32_t End) {
    if (FData.empty())
        return;
    const int32_t Last = DataSize() - 1;
    FAnchor = std::clamp(Start, 0, Last);
    FCaret = std::clamp(End, 0, Last);
    FLowNibble = false;
}

void THexModel::ClearSelection() {
    FAnchor = -1;
}

void THexModel::SetCaretPos(int32_t Pos, bool Extend) {
    FLowNibble = false;
    if (Extend) {
        // A selection never takes in the append position after the last byte.
        if (FData.empty())
            return;
        const int32_t Last = DataSize() - 1;
        // The anchor starts at the caret, pulled onto the last byte when the caret stood at the
        // append position in insert mode.
        if (FAnchor < 0)
            FAnchor = std::min(FCaret, Last);
        FCaret = std::clamp(Pos, 0, Last);
        return;
    }
    FAnchor = -1;
    // A plain move drops the selection. CaretLimit lets the caret reach the append position only
    // in insert mode.
    FCaret = std::clamp(Pos, 0, CaretLimit());
}

void THexModel::SetPane(TPane Pane) {
    if (FData.empty())
        return;
    FPane = Pane;
    FLowNibble = false;
}

void THexModel::SetInsertMode(bool Value) {
    FInsertMode = Value;
    // Leaving insert mode pulls a caret at the append position back onto the last byte and drops
    // any selection that reached past the content.
    ClampCaret();
}

bool THexModel::TypeHexDigit(char Digit) {
    const int Value = HexDigitValue(Digit);
    // Content must already exist: an empty view takes no digit, even in insert mode.
    if (FPane != TPane::Hex || FData.empty() || Value < 0)
        return false;
    FAnchor = -1;
    const auto Nibble = static_cast<uint8_t>(Value);
    // In insert mode a first digit, say 'a', inserts 0xA0. The caret stays on that byte's low
    // nibble, and the next digit '5' overwrites it to 0xA5, which is a second undo step.
    if (FInsertMode && !FLowNibble) {
        // A new byte with the digit as its high nibble; the low nibble comes next.
        Insert(FCaret, static_cast<uint8_t>(Nibble << 4));
        FLowNibble = true;
        return true;
    }
    const uint8_t Old = FData[static_cast<size_t>(FCaret)];
    if (FLowNibble) {
        // The low nibble replaces the byte's lower four bits, then the caret moves to the next
        // byte's high nibble. At CaretLimit, the last byte outside insert mode, it stays on the
        // low nibble, so further digits keep replacing it.
        Overwrite(FCaret, static_cast<uint8_t>((Old & 0xF0) | Nibble));
        if (FCaret < CaretLimit()) {
            ++FCaret;
            FLowNibble = false;
        }
    } else {
        // The high nibble replaces the upper four bits: 0x3C with '7' becomes 0x7C, and the caret
        // moves on to the low nibble.
        Overwrite(FCaret, static_cast<uint8_t>((Nibble << 4) | (Old & 0x0F)));
        FLowNibble = true;
    }
    return true;
}

bool THexModel::TypeChar(uint8_t Char) {
    if (FPane != TPane::Char || FData.empty())
        return false;
    FAnchor = -1;
    if (FInsertMode)
        Insert(FCaret, Char);
    else
        Overwrite(FCaret, Char);
    // In overwrite mode the caret stops on the last byte. In insert mode it may step to the append
    // position, after which the next character is added at the end.
    FCaret = std::min(FCaret + 1, CaretLimit());
    return true;
}

// Row 0, column 0 and columns outside the grid give -1. Gap columns move one to the right, onto
// the next byte. Hex columns come in pairs: columns 4 and 5 both mean index 1. So row 3, column 5
// is position 2 * 16 + 1 = 33, and a position past the content gives -1.
int32_t THexModel::CellPos(int32_t Col, int32_t Row) const {
    if (Row <= 0 || Col <= 0 || Col >= ColCount)
        return -1;
    if (Col == FirstHexCol - 1 || Col == CharGapCol)
        ++Col;
    const int32_t Index = IsCharCol(Col) ? Col - FirstCharCol : (Col - FirstHexCol) / 2;
    const int64_t Pos = int64_t{Row - 1} * BytesPerRow + Index;
    return Pos < DataSize() ? static_cast<int32_t>(Pos) : -1;
}

int32_t THexModel::LastRow() const {
    // The caret's row counts only when it lies below the content. With 32 bytes and the caret at
    // 32 in insert mode, RowCount - 1 is 2 but the caret is on row 3, so 3 is returned.
    return std::max(RowCount() - 1, CaretRow());
}

int32_t THexModel::NearestPos(int32_t Col, int32_t Row) const {
    if (FData.empty())
        return -1;
    // Clamping maps the gutter and the first gap column onto the first hex column, and column
    // numbers past the grid onto the last character column. Rows above 1 count as row 1, and
    // positions past the end become the last byte.
    Col = std::clamp(Col, FirstHexCol, ColCount - 1);
    if (Col == CharGapCol)
        Col = FirstCharCol;
    const int32_t Index = IsCharCol(Col) ? Col - FirstCharCol : (Col - FirstHexCol) / 2;
    const int64_t Pos = int64_t{std::max(Row, 1) - 1} * BytesPerRow + Index;
    return static_cast<int32_t>(std::min<int64_t>(Pos, DataSize() - 1));
}

int32_t THexModel::CaretCol() const {
    const int32_t Index = FCaret % BytesPerRow;
    if (FPane == TPane::Char)
        return FirstCharCol + Index;
    // In the hex pane each byte takes two columns: caret 17 on its low nibble has index 1 and
    // column 2 + 2 + 1 = 5.
    return FirstHexCol + 2 * Index + (FLowNibble ? 1 : 0);
}

void THexModel::SetCaretCell(int32_t Col, int32_t Row) {
    const int32_t Pos = NearestPos(Col, Row);
    if (Pos < 0)
        return;
    FAnchor = -1;
    FCaret = Pos;
    // The pane follows the column as given, so only columns from FirstCharCol onwards choose the
    // character pane.
    FPane = IsCharCol(Col) ? TPane::Char : TPane::Hex;
    // The low nibble only where the cell is one, and the position was not cut back to the end.
    const int64_t Asked = int64_t{std::max(Row, 1) - 1} * BytesPerRow +
                          (std::max(Col, FirstHexCol) - FirstHexCol) / 2;
    FLowNibble =
        FPane == TPane::Hex && Col >= FirstHexCol && (Col - FirstHexCol) % 2 == 1 && Asked == Pos;
}

void THexModel::SetTopRow(int32_t Row) {
    // The top row stays between 1 and the last shown row; on an empty view that range is just 1.
    FTopRow = std::clamp(Row, 1, std::max(1, LastRow()));
}

int32_t THexModel::CaretLimit() const {
    // Insert mode may append after the last byte; otherwise the caret stays on a byte.
    return FInsertMode ? DataSize() : std::max(0, DataSize() - 1);
}

void THexModel::ClampCaret() {
    // The append position has no low nibble and cannot be part of a selection, so both go when the
    // caret stands there. An anchor left beyond a shrunken content goes as well.
    FCaret = std::clamp(FCaret, 0, CaretLimit());
    if (FCaret >= DataSize())
        FLowNibble = false;
    if (FAnchor >= DataSize() || FCaret >= DataSize())
        FAnchor = -1;
}

void THexModel::Overwrite(int32_t Pos, uint8_t Value) {
    const auto At = static_cast<size_t>(Pos);
    // Writing the value a byte already holds adds no undo step, sets no mark and leaves the
    // modified flag as it was.
    if (FData[At] == Value)
        return;
    // The old value and old mark are both kept, so Undo can restore a byte that was already marked
    // before this edit.
    FUndo.push_back({Pos, FData[At], FMarks[At], false});
    FData[At] = Value;
    FMarks[At] = true;
    FModified = true;
}

void THexModel::Insert(int32_t Pos, uint8_t Value) {
    FData.insert(FData.begin() + Pos, Value);
    // The new byte is new content for the device: marked, though insert mode hides marks.
    FMarks.insert(FMarks.begin() + Pos, true);
    // An insertion step needs only its position; Value and Mark are placeholders.
    FUndo.push_back({Pos, 0, false, true});
    FModified = true;
}

} // namespace varnos
