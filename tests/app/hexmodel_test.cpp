/*
 * Checks the byte model behind the hex view: its content, per-byte marks, modified flag, undo
 * history, caret and selection, the hex and character panes, insert mode and the mapping between
 * grid cells and byte positions. Each model comes from Loaded, which fills it through
 * ReplaceContent with counting bytes, so below 256 a byte's value equals its position. Tests then
 * drive the model only through its public calls. MarkedPositions reads marks back in position
 * order, and since insert mode reads every byte as unmarked, tests leave insert mode before
 * calling it.
 */
#include "app/HexModel.h"

#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnos {
namespace {

using TPane = THexModel::TPane;

// Bytes 0, 1, 2 ... Size-1 as uint8_t, so values wrap after 255; every size used here stays below
// 256, which lets a check compare a byte directly with its position.
std::vector<uint8_t> Counting(int32_t Size) {
    std::vector<uint8_t> Data(static_cast<size_t>(Size));
    std::iota(Data.begin(), Data.end(), uint8_t{0});
    return Data;
}

// ReplaceContent is the only loading step, so the model starts unmodified, unmarked and with no
// undo history, as the replacing test confirms.
THexModel Loaded(int32_t Size) {
    THexModel Model;
    Model.ReplaceContent(Counting(Size));
    return Model;
}

// Goes through Changed for every position, so the result is empty whenever insert mode is on, even
// if marks are stored.
std::vector<int32_t> MarkedPositions(const THexModel& Model) {
    std::vector<int32_t> Marked;
    for (int32_t Pos = 0; Pos < Model.DataSize(); ++Pos)
        if (Model.Changed(Pos))
            Marked.push_back(Pos);
    return Marked;
}

TEST(HexModel, BlockReadPastTheEndRaisesAndCopiesNothing) {
    const THexModel Model = Loaded(40);
    struct TCase {
        int32_t Pos, Count;
        bool Fits;
    };
    // Fitting cases include a zero-length read at the very end (40, 0). Failing ones cover
    // negative positions and counts, a zero-length read one past the end, and sums that overflow
    // int32_t such as 1 + INT32_MAX, which must be rejected rather than wrap into range.
    const TCase Cases[] = {
        {0, 40, true},  {39, 1, true},  {40, 0, true},         {10, 5, true},
        {39, 2, false}, {0, 41, false}, {40, 1, false},        {-1, 1, false},
        {5, -1, false}, {41, 0, false}, {1, INT32_MAX, false}, {INT32_MAX, 2, false},
    };
    for (const TCase& C : Cases) {
        // The buffer is prefilled with 0xEE and is larger than any fitting read, so a stray write
        // past the requested count, or any write by a failing read, shows up in the scan below.
        std::vector<uint8_t> Dest(64, 0xEE);
        if (C.Fits) {
            Model.ReadBuffer(Dest.data(), C.Pos, C.Count);
            // With counting content the byte copied into slot N must equal Pos + N, e.g. case 10 +
            // 5 gives 10..14.
            for (int32_t N = 0; N < C.Count; ++N)
                EXPECT_EQ(Dest[static_cast<size_t>(N)], C.Pos + N) << C.Pos << "+" << C.Count;
        } else {
            EXPECT_THROW(Model.ReadBuffer(Dest.data(), C.Pos, C.Count), std::out_of_range)
                << C.Pos << "+" << C.Count;
        }
        // On success only the first Count bytes may change; on failure none may, so the scan
        // starts at 0.
        for (size_t N = static_cast<size_t>(C.Fits ? C.Count : 0); N < Dest.size(); ++N)
            ASSERT_EQ(Dest[N], 0xEE) << C.Pos << "+" << C.Count << " wrote byte " << N;
    }
}

TEST(HexModel, SingleBytesOutsideTheContentRaise) {
    THexModel Model = Loaded(3);
    // One before, one past and far past the three bytes: each byte and mark accessor must throw
    // rather than clamp.
    for (int32_t Pos : {-1, 3, INT32_MAX}) {
        EXPECT_THROW((void)Model.Byte(Pos), std::out_of_range) << Pos;
        EXPECT_THROW(Model.SetByte(Pos, 1), std::out_of_range) << Pos;
        EXPECT_THROW((void)Model.Changed(Pos), std::out_of_range) << Pos;
        EXPECT_THROW(Model.SetChanged(Pos, true), std::out_of_range) << Pos;
    }
    // An empty model has no valid position, not even 0.
    THexModel Empty;
    EXPECT_THROW((void)Empty.Byte(0), std::out_of_range);
}

TEST(HexModel, WritingAByteNeitherMarksNorRecordsNorResizes) {
    THexModel Model = Loaded(8);
    // SetByte is a raw write: it changes the value but leaves marks, the modified flag and the
    // undo history alone, unlike typing.
    Model.SetByte(2, 0xAB);
    EXPECT_EQ(Model.Byte(2), 0xAB);
    EXPECT_EQ(Model.DataSize(), 8);
    EXPECT_FALSE(Model.Changed(2));
    EXPECT_FALSE(Model.Modified());
    EXPECT_FALSE(Model.CanUndo());
}

TEST(HexModel, ReplacingTheContentDropsMarksUndoAndSelection) {
    THexModel Model = Loaded(64);
    Model.SetCaretPos(50);
    // Typing 'f' on byte 50 leaves a mark, an undo step and the modified flag, so each of them can
    // be seen to go.
    ASSERT_TRUE(Model.TypeHexDigit('f'));
    Model.SetChanged(3, true);
    Model.Select(10, 20);
    // Replacing with 20 bytes also drops the selection and pulls the caret, which was on 50, back
    // inside.
    Model.ReplaceContent(Counting(20));
    EXPECT_EQ(Model.DataSize(), 20);
    EXPECT_EQ(MarkedPositions(Model), std::vector<int32_t>{});
    EXPECT_FALSE(Model.CanUndo());
    EXPECT_FALSE(Model.Modified());
    EXPECT_FALSE(Model.InSelection(15));
    EXPECT_EQ(Model.SelStart(), Model.SelEnd());
    EXPECT_LT(Model.CaretPos(), 20); // kept inside the shorter content

    // Empty content leaves only position 0 for the caret.
    Model.ReplaceContent({});
    EXPECT_EQ(Model.DataSize(), 0);
    EXPECT_EQ(Model.CaretPos(), 0);
}

TEST(HexModel, InsertModeReadsEveryByteAsUnmarked) {
    THexModel Model = Loaded(16);
    Model.SetChanged(4, true);
    // Insert mode hides marks without clearing them: byte 4's mark and the one set while inserting
    // both read back once overwrite mode returns.
    Model.SetInsertMode(true);
    EXPECT_FALSE(Model.Changed(4));
    EXPECT_FALSE(Model.AnyChanged());
    Model.SetChanged(5, true); // kept, only hidden
    Model.SetInsertMode(false);
    EXPECT_EQ(MarkedPositions(Model), (std::vector<int32_t>{4, 5}));
    EXPECT_TRUE(Model.AnyChanged());
}

TEST(HexModel, ClearingTheModifiedFlagClearsMarksAndUndo) {
    THexModel Model = Loaded(32);
    // The caret starts at 0, so '9' writes the high nibble: 0x00 becomes 0x90, marked and recorded
    // for undo.
    ASSERT_TRUE(Model.TypeHexDigit('9'));
    Model.SetChanged(20, true);
    ASSERT_TRUE(Model.Modified());
    ASSERT_TRUE(Model.CanUndo());

    Model.SetModified(true);
    EXPECT_EQ(MarkedPositions(Model), (std::vector<int32_t>{0, 20}));
    EXPECT_TRUE(Model.CanUndo());

    // Setting the flag to false acts as a save point: marks and undo history go, the bytes stay.
    Model.SetModified(false);
    EXPECT_FALSE(Model.Modified());
    EXPECT_FALSE(Model.AnyChanged());
    EXPECT_FALSE(Model.CanUndo());
    EXPECT_EQ(Model.Byte(0), 0x90); // the content stays

    ASSERT_TRUE(Model.TypeHexDigit('1'));
    // ClearUndo, unlike SetModified(false), keeps the mark of the edit.
    Model.ClearUndo();
    EXPECT_FALSE(Model.CanUndo());
    EXPECT_TRUE(Model.Changed(0)); // only the history went
}

TEST(HexModel, SelectionEnds) {
    // Each case moves the caret of a 64-byte view and reports start, end and the selected span.
    struct TCase {
        const char* Name;
        void (*Act)(THexModel&);
        int32_t Start, End;
        int32_t Low, High; // selected positions; Low > High for none
    };
    // The caret always ends on SelEnd. A caret alone selects nothing although SelStart equals
    // SelEnd, while Select(5, 5) selects one byte, so emptiness is not read from the ends alone. A
    // backwards Select keeps its order in the ends but covers the same bytes, and ends outside
    // 0..63 are clamped.
    const TCase Cases[] = {
        {"caret only", [](THexModel& M) { M.SetCaretPos(7); }, 7, 7, 1, 0},
        {"forwards", [](THexModel& M) { M.Select(10, 20); }, 10, 20, 10, 20},
        {"backwards", [](THexModel& M) { M.Select(20, 10); }, 20, 10, 10, 20},
        {"one byte", [](THexModel& M) { M.Select(5, 5); }, 5, 5, 5, 5},
        {"extended from the caret",
         [](THexModel& M) {
             M.SetCaretPos(30);
             // Extending keeps the anchor at 30, so the later 35 replaces 33 as the end.
             M.SetCaretPos(33, true);
             M.SetCaretPos(35, true);
         },
         30, 35, 30, 35},
        {"moved without extending",
         [](THexModel& M) {
             M.Select(1, 9);
             // A move without extending drops the selection and puts both ends on the new caret.
             M.SetCaretPos(12);
         },
         12, 12, 1, 0},
        {"cleared",
         [](THexModel& M) {
             M.Select(1, 9);
             // ClearSelection leaves the caret at the old end, 9.
             M.ClearSelection();
         },
         9, 9, 1, 0},
        {"clamped", [](THexModel& M) { M.Select(-5, 100); }, 0, 63, 0, 63},
    };
    for (const TCase& C : Cases) {
        THexModel Model = Loaded(64);
        C.Act(Model);
        EXPECT_EQ(Model.SelStart(), C.Start) << C.Name;
        EXPECT_EQ(Model.SelEnd(), C.End) << C.Name;
        EXPECT_EQ(Model.CaretPos(), C.End) << C.Name;
        for (int32_t Pos = 0; Pos < 64; ++Pos)
            EXPECT_EQ(Model.InSelection(Pos), Pos >= C.Low && Pos <= C.High)
                << C.Name << " at " << Pos;
    }
}

TEST(HexModel, PaneSwitchesOnlyWithContent) {
    THexModel Empty;
    // Without content the pane stays Hex and neither kind of key is taken.
    Empty.SetPane(TPane::Char);
    EXPECT_EQ(Empty.Pane(), TPane::Hex);
    EXPECT_FALSE(Empty.TypeHexDigit('1'));
    EXPECT_FALSE(Empty.TypeChar('a'));

    THexModel Model = Loaded(20);
    Model.SetCaretPos(17);
    Model.SetPane(TPane::Char);
    EXPECT_EQ(Model.Pane(), TPane::Char);
    // Byte 17 is second in its row (17 % 16 = 1); the character pane has one column per byte, the
    // hex pane two, so the hex high nibble is at FirstHexCol + 2.
    EXPECT_EQ(Model.CaretCol(), THexModel::FirstCharCol + 1);
    EXPECT_EQ(Model.CaretPos(), 17);
    Model.SetPane(TPane::Hex);
    EXPECT_EQ(Model.CaretCol(), THexModel::FirstHexCol + 2);
}

TEST(HexModel, Typing) {
    struct TCase {
        const char* Name;
        TPane Pane;
        bool Insert;
        int32_t Caret;
        std::string Keys;
        std::vector<uint8_t> Bytes;  // the whole content afterwards (from 00 01 02 03)
        std::vector<int32_t> Marked; // read in overwrite mode
        bool Modified;
        int32_t CaretAfter;
        bool LowNibbleAfter;
    };
    // Worked case "stays on the last byte": at byte 3, '1' gives 0x13 and moves to the low nibble,
    // '2' gives 0x12 but the caret cannot leave the last byte, so '3' and '4' keep overwriting
    // that nibble, giving 0x13 and then 0x14 with the caret still on the low nibble. In insert
    // mode a high nibble inserts a new byte and the low nibble fills it in place.
    const TCase Cases[] = {
        {"high then low nibble", TPane::Hex, false, 1, "ab", {0, 0xAB, 2, 3}, {1}, true, 2, false},
        {"upper-case digits", TPane::Hex, false, 0, "C3", {0xC3, 1, 2, 3}, {0}, true, 1, false},
        {"same value leaves it unmarked",
         TPane::Hex,
         false,
         2,
         "02",
         {0, 1, 2, 3},
         {},
         false,
         3,
         false},
        {"one nibble", TPane::Hex, false, 3, "f", {0, 1, 2, 0xF3}, {3}, true, 3, true},
        {"stays on the last byte",
         TPane::Hex,
         false,
         3,
         "1234",
         {0, 1, 2, 0x14},
         {3},
         true,
         3,
         true},
        {"not a digit", TPane::Hex, false, 0, "g", {0, 1, 2, 3}, {}, false, 0, false},
        {"characters", TPane::Char, false, 1, "Az", {0, 'A', 'z', 3}, {1, 2}, true, 3, false},
        {"character past the end",
         TPane::Char,
         false,
         3,
         "xy",
         {0, 1, 2, 'y'},
         {3},
         true,
         3,
         false},
        {"insert a byte", TPane::Hex, true, 1, "5", {0, 0x50, 1, 2, 3}, {1}, true, 1, true},
        {"insert two bytes",
         TPane::Hex,
         true,
         1,
         "5a6b",
         {0, 0x5A, 0x6B, 1, 2, 3},
         {1, 2},
         true,
         3,
         false},
        {"insert characters",
         TPane::Char,
         true,
         0,
         "hi",
         {'h', 'i', 0, 1, 2, 3},
         {0, 1},
         true,
         2,
         false},
        {"insert before the last byte",
         TPane::Char,
         true,
         3,
         "ab",
         {0, 1, 2, 'a', 'b', 3},
         {3, 4},
         true,
         5,
         false},
        {"append in insert mode",
         TPane::Char,
         true,
         4,
         "ab",
         {0, 1, 2, 3, 'a', 'b'},
         {4, 5},
         true,
         6,
         false},
    };
    for (const TCase& C : Cases) {
        THexModel Model;
        Model.ReplaceContent({0, 1, 2, 3});
        // Insert mode is set before the caret so that position 4, the append position, can be
        // reached in the append case.
        Model.SetInsertMode(C.Insert);
        Model.SetPane(C.Pane);
        Model.SetCaretPos(C.Caret);
        for (char Key : C.Keys) {
            // Only the "not a digit" case expects a refused key; every key of every other case
            // must be taken.
            const bool Taken = C.Pane == TPane::Hex ? Model.TypeHexDigit(Key)
                                                    : Model.TypeChar(static_cast<uint8_t>(Key));
            EXPECT_EQ(Taken, std::string(C.Name) != "not a digit") << C.Name;
        }
        EXPECT_EQ(Model.CaretPos(), C.CaretAfter) << C.Name;
        EXPECT_EQ(Model.CaretLowNibble(), C.LowNibbleAfter) << C.Name;
        // Marks read as unset in insert mode, so overwrite mode is restored before comparing them.
        Model.SetInsertMode(false);
        std::vector<uint8_t> Bytes(static_cast<size_t>(Model.DataSize()));
        Model.ReadBuffer(Bytes.data(), 0, Model.DataSize());
        EXPECT_EQ(Bytes, C.Bytes) << C.Name;
        EXPECT_EQ(MarkedPositions(Model), C.Marked) << C.Name;
        EXPECT_EQ(Model.Modified(), C.Modified) << C.Name;
    }
}

TEST(HexModel, TypingReplacesTheSelectionWithTheCaret) {
    THexModel Model = Loaded(16);
    // Select(2, 6) leaves the caret on 6; the digit lands there, 0x06 becoming 0xE6, and the
    // selection collapses onto it.
    Model.Select(2, 6);
    ASSERT_TRUE(Model.TypeHexDigit('e'));
    EXPECT_FALSE(Model.InSelection(2));
    EXPECT_EQ(Model.Byte(6), 0xE6);
    EXPECT_EQ(Model.SelStart(), 6);
}

TEST(HexModel, KeysOfTheOtherPaneAreNotTaken) {
    THexModel Model = Loaded(4);
    // A fresh model starts in the hex pane, where character keys are refused.
    EXPECT_FALSE(Model.TypeChar('a')); // hex pane
    Model.SetPane(TPane::Char);
    EXPECT_FALSE(Model.TypeHexDigit('a'));
    EXPECT_FALSE(Model.Modified());
}

TEST(HexModel, UndoTakesBackEachEditInTurn) {
    THexModel Model = Loaded(8);
    // A mark set directly is no undo step, yet undo restores it together with the byte it covers.
    Model.SetChanged(1, true); // a mark of the menu, not an edit
    Model.SetModified(true);
    Model.SetCaretPos(1);
    ASSERT_TRUE(Model.TypeHexDigit('7')); // 01 -> 71
    ASSERT_TRUE(Model.TypeHexDigit('7')); // 71 -> 77
    Model.SetPane(TPane::Char);
    Model.SetCaretPos(5);
    ASSERT_TRUE(Model.TypeChar('Q'));

    // Each nibble and each character is its own step, undone newest first, and each undo puts the
    // caret back on the edited byte.
    ASSERT_TRUE(Model.Undo());
    EXPECT_EQ(Model.Byte(5), 5);
    EXPECT_FALSE(Model.Changed(5));
    EXPECT_EQ(Model.CaretPos(), 5);
    ASSERT_TRUE(Model.Undo());
    EXPECT_EQ(Model.Byte(1), 0x71);
    ASSERT_TRUE(Model.Undo());
    EXPECT_EQ(Model.Byte(1), 1);
    EXPECT_TRUE(Model.Changed(1)); // the mark it had before the edit
    // Modified stays true because it was set before the first edit.
    EXPECT_TRUE(Model.Modified());
    EXPECT_EQ(Model.CaretPos(), 1);
    EXPECT_FALSE(Model.Undo());
}

TEST(HexModel, UndoingTheOnlyEditLeavesTheViewUnmodified) {
    THexModel Model = Loaded(8);
    Model.SetCaretPos(3);
    ASSERT_TRUE(Model.TypeHexDigit('a'));
    // Undoing the only edit restores the flag and the marks to their state after loading, both
    // unset.
    ASSERT_TRUE(Model.Undo());
    EXPECT_FALSE(Model.Modified());
    EXPECT_FALSE(Model.AnyChanged());
}

TEST(HexModel, UndoRemovesAnInsertedByte) {
    THexModel Model = Loaded(4);
    Model.SetInsertMode(true);
    Model.SetCaretPos(2);
    // The first digit inserts a new byte 0xA0 at 2 and the second fills its low nibble, so the
    // size grows only once and there are two undo steps.
    ASSERT_TRUE(Model.TypeHexDigit('a'));
    ASSERT_TRUE(Model.TypeHexDigit('b'));
    ASSERT_EQ(Model.DataSize(), 5);
    ASSERT_TRUE(Model.Undo()); // the low nibble
    EXPECT_EQ(Model.Byte(2), 0xA0);
    ASSERT_TRUE(Model.Undo()); // the byte itself
    EXPECT_EQ(Model.DataSize(), 4);
    EXPECT_EQ(Model.Byte(2), 2);
    EXPECT_EQ(Model.CaretPos(), 2);
}

TEST(HexModel, CellToPosition) {
    const THexModel Model = Loaded(40); // rows 1 and 2 full, row 3 holds 32..39
    struct TCase {
        int32_t Col, Row, Pos;
    };
    // Row 0 is the ruler and column 0 the gutter, both giving -1; a gap column maps to the first
    // byte on its right. Two hex columns per byte: FirstHexCol + 14 in row 3 is byte 32 + 7 = 39,
    // while FirstHexCol + 16 there would be byte 40, past the end.
    const TCase Cases[] = {
        {0, 1, -1},                           // gutter
        {5, 0, -1},                           // ruler
        {1, 1, 0},                            // gap before the hex pane: the byte on its right
        {THexModel::FirstHexCol, 1, 0},       //
        {THexModel::FirstHexCol + 1, 1, 0},   // low nibble
        {THexModel::FirstHexCol + 31, 2, 31}, // last low nibble of row 2
        {THexModel::CharGapCol, 2, 16},       // gap before the character pane
        {THexModel::FirstCharCol + 15, 1, 15},
        {THexModel::FirstHexCol + 14, 3, 39},
        {THexModel::FirstHexCol + 16, 3, -1}, // after the end
        {THexModel::FirstCharCol, 4, -1},
        {THexModel::ColCount, 1, -1},
        {-3, 2, -1},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(Model.CellPos(C.Col, C.Row), C.Pos) << C.Col << "," << C.Row;
    EXPECT_TRUE(THexModel::IsCharCol(THexModel::FirstCharCol));
    EXPECT_FALSE(THexModel::IsCharCol(THexModel::CharGapCol));
    // Forty bytes fill three content rows plus the ruler; an empty model keeps only the ruler.
    EXPECT_EQ(Model.RowCount(), 4);
    EXPECT_EQ(THexModel().RowCount(), 1);
}

TEST(HexModel, CaretCellRoundTrip) {
    THexModel Model = Loaded(40);
    struct TCase {
        int32_t Col, Row;
        int32_t Pos;
        TPane Pane;
        bool Low;
        int32_t ColAfter, RowAfter;
    };
    // Cells beyond the content clamp to the last byte: FirstHexCol + 31 in row 3 asks for 32 + 15
    // = 47 and lands on 39's high nibble at FirstHexCol + 14. The gutter gives the row's first
    // byte in the hex pane, and an odd hex column selects the low nibble.
    const TCase Cases[] = {
        {THexModel::FirstHexCol + 7, 2, 19, TPane::Hex, true, THexModel::FirstHexCol + 7, 2},
        {THexModel::FirstCharCol + 4, 3, 36, TPane::Char, false, THexModel::FirstCharCol + 4, 3},
        {0, 2, 16, TPane::Hex, false, THexModel::FirstHexCol, 2},
        {THexModel::FirstHexCol + 31, 3, 39, TPane::Hex, false, THexModel::FirstHexCol + 14, 3},
        {THexModel::FirstCharCol, 9, 39, TPane::Char, false, THexModel::FirstCharCol + 7, 3},
    };
    for (const TCase& C : Cases) {
        // A selection is set before each cell so the check below shows that placing the caret on a
        // cell drops it.
        Model.Select(0, 5);
        Model.SetCaretCell(C.Col, C.Row);
        EXPECT_EQ(Model.CaretPos(), C.Pos) << C.Col << "," << C.Row;
        EXPECT_EQ(Model.Pane(), C.Pane) << C.Col << "," << C.Row;
        EXPECT_EQ(Model.CaretLowNibble(), C.Low) << C.Col << "," << C.Row;
        EXPECT_EQ(Model.CaretCol(), C.ColAfter) << C.Col << "," << C.Row;
        EXPECT_EQ(Model.CaretRow(), C.RowAfter) << C.Col << "," << C.Row;
        EXPECT_FALSE(Model.InSelection(0));
    }
    THexModel Empty;
    // An empty model ignores the cell: the caret stays at 0 and the pane at Hex.
    Empty.SetCaretCell(THexModel::FirstCharCol, 3);
    EXPECT_EQ(Empty.CaretPos(), 0);
    EXPECT_EQ(Empty.Pane(), TPane::Hex);
}

TEST(HexModel, TopRowStaysOnTheContentRows) {
    THexModel Model = Loaded(100); // rows 1 to 7
    Model.SetTopRow(5);
    EXPECT_EQ(Model.TopRow(), 5);
    // The top row is clamped to the content rows, 1 to 7.
    Model.SetTopRow(50);
    EXPECT_EQ(Model.TopRow(), 7);
    Model.SetTopRow(-2);
    EXPECT_EQ(Model.TopRow(), 1);
    Model.SetTopRow(7);
    // Shrinking to 20 bytes, two rows, pulls a top row of 7 back to 2.
    Model.ReplaceContent(Counting(20));
    EXPECT_EQ(Model.TopRow(), 2);
}

TEST(HexModel, AppendPositionOnlyInInsertMode) {
    THexModel Model = Loaded(32);
    Model.SetInsertMode(true);
    // In insert mode the caret may sit one past the last byte, here on a row of its own because 32
    // bytes fill two rows exactly; no byte lies under that cell.
    Model.SetCaretPos(32);
    EXPECT_EQ(Model.CaretPos(), 32);
    EXPECT_EQ(Model.LastRow(), 3); // the row after the two full ones
    EXPECT_EQ(Model.CellPos(Model.CaretCol(), Model.CaretRow()), -1);
    // Extending from there stops at 31, the last byte, not at 32 or 40.
    Model.SetCaretPos(40, true); // a selection stops at the last byte
    EXPECT_EQ(Model.SelEnd(), 31);
    Model.SetCaretPos(32);
    // Leaving insert mode pulls the caret back onto the last byte and the extra row goes.
    Model.SetInsertMode(false);
    EXPECT_EQ(Model.CaretPos(), 31);
    EXPECT_EQ(Model.LastRow(), 2);
}

} // namespace
} // namespace varnos
