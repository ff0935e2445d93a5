#include "app/MemoryCellColour.h"

#include "app/MemoryMarks.h"

namespace varnos {

TCellShade CellShade(const THexModel& Model, int32_t Col, int32_t Row, bool RamView,
                     const std::optional<TRamRegions>& Device) {
    // The gap columns before the two panes take the colour of the cell to their right.
    if (Col == THexModel::FirstHexCol - 1 || Col == THexModel::CharGapCol)
        ++Col;
    if (Col <= 0 || Row <= 0 || Model.DataSize() == 0)
        return TCellShade::Default;
    const int32_t Pos = Model.CellPos(Col, Row);
    if (Pos < 0 || Pos >= Model.DataSize())
        return TCellShade::Default;
    if (Model.InSelection(Pos))
        return TCellShade::Selected;
    const TCellShade Pane = THexModel::IsCharCol(Col) ? TCellShade::CharPane : TCellShade::HexPane;
    if (!RamView)
        return Pane;
    if (Pos < kRegisterFileSize)
        return TCellShade::Registers;
    if (!Device)
        return Pane;
    if (Pos < Device->RamStart)
        return TCellShade::IoRegisters;
    // What the bootloader's data buffer may fill; the top of SRAM above it, a page less 24
    // bytes, the bootloader keeps for itself.
    if (Pos < Device->RamStart + Device->RamSize - Device->PageSize + 24)
        return TCellShade::DataBuffer;
    return Pane;
}

QColor ShadeColour(TCellShade Shade, const QPalette& Palette) {
    switch (Shade) {
    case TCellShade::Selected:
        return QColor(0, 0, 0);
    case TCellShade::HexPane:
        return QColor(255, 255, 255);
    case TCellShade::CharPane:
        return Palette.color(QPalette::ToolTipBase);
    case TCellShade::Registers:
        return QColor(0xFF, 0xE0, 0xE0);
    case TCellShade::IoRegisters:
        return QColor(0xE0, 0xE0, 0xFF);
    case TCellShade::DataBuffer:
        return QColor(0xE0, 0xFF, 0xE0);
    default:
        return QColor();
    }
}

} // namespace varnos
