// A memory page of the main window: the hex view of the EEPROM (HEE) or of the SRAM (HES) with
// its popup menu, the transfer buttons below it and, on the SRAM page, the register line LInfo.
// It holds the controls, draws the cell colours and switches panes on Enter; the main window
// runs the transfers and the menu commands.
#pragma once

#include "app/HexModel.h"
#include "app/MemoryCellColour.h"
#include "app/MemoryMarks.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace varnos {

class THexView;

class TMemoryPage : public QWidget {
    Q_OBJECT
public:
    enum class TCommand { Select, Unselect, Clear };

    explicit TMemoryPage(TMemoryKind Kind, QWidget* Parent = nullptr);

    TMemoryKind Kind() const { return FKind; }
    THexModel& Model();
    const THexModel& Model() const;

    // Repaints the whole view (the cell colours follow the selection and the device) after
    // the model changed; the scroll range follows its rows.
    void Repaint();
    // While suspended the view does not draw; resuming repaints it at once.
    void SuspendRepaint(bool Suspend);
    // The SRAM regions of the engine's current device, for the cell colours.
    std::function<std::optional<TRamRegions>()> Regions;

    THexView* View = nullptr;       // HEE or HES
    QPushButton* BtnRead = nullptr; // BtnReadEeprom or BtnReadRam
    QPushButton* BtnWrite = nullptr;
    QPushButton* BtnLoad = nullptr; // EEPROM page only
    QPushButton* BtnSave = nullptr; // EEPROM page only
    QMenu* Popup = nullptr;         // PopupEeprom or PopupRam
    QAction* MItemSelect = nullptr;
    QAction* MItemUnselect = nullptr;
    QAction* MItemClear = nullptr;
    QLabel* LInfo = nullptr; // SRAM page only

signals:
    // The user edited the content.
    void ContentChanged();
    // A menu item was chosen.
    void MenuCommand(TCommand Command);
    // A click in the view or a change of its selection: the register line follows the caret.
    void CaretMoved();

private:
    std::optional<QColor> CellBackground(int32_t Col, int32_t Row) const;
    void PopupShowing();

    TMemoryKind FKind;
};

} // namespace varnos
