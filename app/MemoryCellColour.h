// The background of a memory view's cell: black when selected, the regions of the data space in
// the SRAM view (registers, I/O registers, the bootloader's data buffer), white in the hex pane
// and the tooltip colour in the character pane otherwise.
#pragma once

#include "app/HexModel.h"

#include <QColor>
#include <QPalette>
#include <cstdint>
#include <optional>

namespace varnos {

enum class TCellShade {
    Default,     // the view's own colours: gutter, ruler, and cells without content
    Selected,    // black
    HexPane,     // white
    CharPane,    // the tooltip background
    Registers,   // SRAM view, positions 0 to 31: light red
    IoRegisters, // SRAM view, positions 32 up to the SRAM start: light blue
    DataBuffer,  // SRAM view, the SRAM that the bootloader's data buffer leaves free: light green
};

// The engine's current device, which gives the SRAM view its regions.
struct TRamRegions {
    int32_t RamStart = 0;
    int32_t RamSize = 0;
    int32_t PageSize = 0;
};

// Col and Row are grid cells of the model (a gap column takes the byte on its right). Device is
// empty without an engine: then only the register file has its colour.
TCellShade CellShade(const THexModel& Model, int32_t Col, int32_t Row, bool RamView,
                     const std::optional<TRamRegions>& Device);

// The colour of a shade; Default gives an invalid colour (the view draws its own).
QColor ShadeColour(TCellShade Shade, const QPalette& Palette);

} // namespace varnos
