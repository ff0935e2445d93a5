// What the memory views send or save: the runs of marked bytes, or the whole memory when no
// byte is marked.
#pragma once

#include "app/HexModel.h"
#include "engine/VarnosIntf.h"

#include <cstdint>

namespace varnos {

// The segments of the EEPROM view: one for each run of marked bytes at the run's first
// position, in ascending order and without length limit; with no mark, the whole view as one
// segment at address 0 (none for an empty view).
TPrgData EepromSegments(const THexModel& Model);

// The blocks the SRAM write sends, each to be written at its Address with bmRam. With any mark
// in the view: the runs of marked bytes from position 32 on (marks on the registers are never
// sent, so marks there alone give no block). With no mark: the SRAM itself, RamSize bytes from
// RamStart; a view too short for that raises the model's range error.
TPrgData RamWriteBlocks(const THexModel& Model, int32_t RamStart, int32_t RamSize);

} // namespace varnos
