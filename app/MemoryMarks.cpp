/*
 * Turns the popup commands into changes of a THexModel: RangeOf picks the positions and clamps
 * them to the model's size. Each command then walks them from the lowest position it may touch, so
 * select and clear skip the SRAM view's first 32 positions. The modified flag is set only when
 * something was really marked, or recomputed from the marks left after an unmark.
 */
#include "app/MemoryMarks.h"

#include <algorithm>

namespace varnos {

TPositionRange CommandRange(int32_t SelStart, int32_t SelEnd, int32_t WholeFirst, int32_t Size) {
    // Ordering the two ends makes a selection from 10 back to 4 give 4 to 10.
    if (SelStart != SelEnd)
        return {std::min(SelStart, SelEnd), std::max(SelStart, SelEnd)};
    return {WholeFirst, Size - 1};
}

namespace {

TPositionRange RangeOf(const THexModel& Model, int32_t WholeFirst) {
    TPositionRange Range =
        CommandRange(Model.SelStart(), Model.SelEnd(), WholeFirst, Model.DataSize());
    // Clamping keeps a selection end past the data inside the model; an empty model gives 0 to -1,
    // which no loop enters.
    Range.Last = std::min(Range.Last, Model.DataSize() - 1);
    return Range;
}

int32_t LowestWritable(TMemoryKind Kind) {
    return Kind == TMemoryKind::Ram ? kRegisterFileSize : 0;
}

} // namespace

void SelectCells(THexModel& Model, TMemoryKind Kind) {
    const int32_t Lowest = LowestWritable(Kind);
    const TPositionRange Range = RangeOf(Model, Lowest);
    bool Marked = false;
    for (int32_t Pos = std::max(Range.First, Lowest); Pos <= Range.Last; ++Pos) {
        Model.SetChanged(Pos, true);
        Marked = true;
    }
    if (Marked)
        Model.SetModified(true);
}

void RemoveSelection(THexModel& Model) {
    const TPositionRange Range = RangeOf(Model, 0);
    for (int32_t Pos = std::max(Range.First, 0); Pos <= Range.Last; ++Pos)
        Model.SetChanged(Pos, false);
    Model.SetModified(Model.AnyChanged());
}

void ClearCells(THexModel& Model, TMemoryKind Kind, std::optional<int32_t> RamStart) {
    const bool Ram = Kind == TMemoryKind::Ram;
    const uint8_t Cleared = Ram ? 0x00 : 0xFF;
    const int32_t Lowest = LowestWritable(Kind);
    // Without a device the whole SRAM range is empty: only a selection is cleared.
    const int32_t WholeFirst = !Ram ? 0 : RamStart ? *RamStart : Model.DataSize();
    const TPositionRange Range = RangeOf(Model, WholeFirst);
    bool Marked = false;
    for (int32_t Pos = std::max(Range.First, Lowest); Pos <= Range.Last; ++Pos) {
        // Bytes already at the cleared value stay unmarked, so clearing twice marks nothing new.
        if (Model.Byte(Pos) == Cleared)
            continue;
        Model.SetByte(Pos, Cleared);
        Model.SetChanged(Pos, true);
        Marked = true;
    }
    if (Marked)
        Model.SetModified(true);
}

} // namespace varnos
