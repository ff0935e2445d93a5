// The popup menu commands of the memory views: which positions a command works on, and how
// "select cells", "remove selection" and "clear cells" change a view's bytes and marks.
#pragma once

#include "app/HexModel.h"

#include <cstdint>
#include <optional>

namespace varnos {

enum class TMemoryKind { Eeprom, Ram };

// Data positions 0 to 31 of the SRAM view are the register file r0 to r31; they are never
// marked by a command, cleared or written to the device.
inline constexpr int32_t kRegisterFileSize = 32;

struct TPositionRange {
    int32_t First = 0;
    int32_t Last = -1;
    bool Empty() const { return Last < First; }
};

// A selection of two or more bytes is the range, whichever way it was made (a backwards
// selection works on its own bytes as well); no selection, or a selection of one byte, gives
// the command's whole range WholeFirst to Size - 1.
TPositionRange CommandRange(int32_t SelStart, int32_t SelEnd, int32_t WholeFirst, int32_t Size);

// "select cells": marks the range (EEPROM: the whole content; SRAM: from 32 on, and never below
// 32) and sets the modified flag when it marked anything.
void SelectCells(THexModel& Model, TMemoryKind Kind);

// "remove selection": unmarks the range (the whole content by default, registers included);
// the modified flag then tells whether any mark is left, and without one the undo history goes.
void RemoveSelection(THexModel& Model);

// "clear cells": EEPROM bytes become $FF, SRAM bytes 0; only bytes that change are marked.
// The SRAM command's whole range starts at RamStart, the SRAM start of the engine's device;
// without it (no engine) only a selection is cleared, since the I/O registers cannot be told
// from the SRAM then. Positions below 32 are never touched.
void ClearCells(THexModel& Model, TMemoryKind Kind, std::optional<int32_t> RamStart);

} // namespace varnos
