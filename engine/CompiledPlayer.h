// Plays a compiled programming stream on the connected device through its command set.
#pragma once

#include "engine/Elapsed.h"
#include "engine/VarnosIntf.h"

#include <functional>
#include <string>

namespace varnos {

using TInfoLine = std::function<void(const std::string& Line)>;

// The bootloader's boot page count, as the device data of the connection imply it.
int32_t BootPagesOf(IDevice& Device);

// Checks the header against the device before the first record goes out, then plays every
// record. False when the stream does not begin with the magic; every failure raises. Quiet
// suppresses the progress lines, never a failure. Clock times the play for its last line.
bool PlayCompiled(TStream& Stream, bool Quiet, IDevice& Device, ICommandSet& Commands,
                  const TInfoLine& Info, const TTickClock& Clock = TickCount);

} // namespace varnos
