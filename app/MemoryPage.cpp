/*
 * Builds one memory page around a THexView: the kind picks the object names, the EEPROM page's
 * file buttons and the SRAM page's register label. The page passes user actions on as signals:
 * menu items, edits and caret moves. It handles Enter and the cell colours itself. Cell colours
 * come from CellShade through the view's colour callback, which asks the Regions callback anew
 * each time a cell is coloured.
 */
#include "app/MemoryPage.h"

#include "app/HexView.h"
#include "app/PageWidgets.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace varnos {

namespace {

QAction* MakeItem(QMenu* Menu, const char* Name, const QString& Caption) {
    QAction* Item = Menu->addAction(Caption);
    Item->setObjectName(QString::fromLatin1(Name));
    return Item;
}

} // namespace

TMemoryPage::TMemoryPage(TMemoryKind Kind, QWidget* Parent) : QWidget(Parent), FKind(Kind) {
    const bool Ram = Kind == TMemoryKind::Ram;
    setObjectName(Ram ? QStringLiteral("TS4") : QStringLiteral("TS3"));

    View = new THexView(this);
    View->setObjectName(Ram ? QStringLiteral("HES") : QStringLiteral("HEE"));
    // The view scrolls only up and down: the page is never narrower than the whole grid.
    View->setMinimumWidth(View->CellRect(THexModel::ColCount - 1, 0).right() + 1 +
                          2 * View->frameWidth() + View->verticalScrollBar()->sizeHint().width());
    // A nullopt from CellBackground leaves the cell to the view's own colours.
    View->SetCellColour(
        [this](const THexView&, int32_t Col, int32_t Row) { return CellBackground(Col, Row); });

    Popup = new QMenu(this);
    Popup->setObjectName(Ram ? QStringLiteral("PopupRam") : QStringLiteral("PopupEeprom"));
    MItemSelect = MakeItem(Popup, Ram ? "MItemSelectRam" : "MItemSelect", tr("select cells"));
    MItemUnselect =
        MakeItem(Popup, Ram ? "MItemUnselectRam" : "MItemUnselect", tr("remove selection"));
    MItemClear = MakeItem(Popup, Ram ? "MItemRamClear" : "MItemClear", tr("clear cells"));
    View->SetPopupMenu(Popup);
    // The items are enabled or disabled just before the menu opens, so they follow the current
    // data size without being updated on every edit.
    connect(Popup, &QMenu::aboutToShow, this, [this] { PopupShowing(); });
    connect(MItemSelect, &QAction::triggered, this, [this] { emit MenuCommand(TCommand::Select); });
    connect(MItemUnselect, &QAction::triggered, this,
            [this] { emit MenuCommand(TCommand::Unselect); });
    connect(MItemClear, &QAction::triggered, this, [this] { emit MenuCommand(TCommand::Clear); });

    // Enter, with any modifier, switches the caret between the hex and the character pane and
    // goes no further.
    connect(View, &THexView::keyPressed, this, [this](QKeyEvent* Event, bool* Eaten) {
        if (Event->key() != Qt::Key_Return && Event->key() != Qt::Key_Enter)
            return;
        *Eaten = true;
        Model().SetPane(Model().Pane() == THexModel::TPane::Hex ? THexModel::TPane::Char
                                                                : THexModel::TPane::Hex);
        // The pane holding the caret changes the drawing, so the whole view is repainted.
        Repaint();
    });
    connect(View, &THexView::changed, this, [this] { emit ContentChanged(); });
    // A selection change moves the selected cells' colour, so the view is repainted before the
    // caret signal goes out.
    connect(View, &THexView::selectionChanged, this, [this] {
        Repaint();
        emit CaretMoved();
    });
    connect(View, &THexView::clicked, this, [this] { emit CaretMoved(); });

    BtnRead = MakePageButton(this, Ram ? "BtnReadRam" : "BtnReadEeprom", tr("&Read from device"));
    BtnWrite = MakePageButton(this, Ram ? "BtnWriteRam" : "BtnWriteEeprom", tr("&Write to device"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(BtnRead);
    Buttons->addWidget(BtnWrite);
    Buttons->addStretch(1);
    // Load and save exist only on the EEPROM page; on the SRAM page BtnLoad and BtnSave stay null.
    if (!Ram) {
        BtnLoad = MakePageButton(this, "BtnLoadEeprom", tr("&Load from file"));
        BtnSave = MakePageButton(this, "BtnSaveEeprom", tr("&Save to file"));
        Buttons->addWidget(BtnLoad);
        Buttons->addWidget(BtnSave);
    }

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    // Stretch factor 1 gives the view all the spare height; the rows below keep their natural
    // height.
    Layout->addWidget(View, 1);
    if (Ram) {
        LInfo = new QLabel(this);
        LInfo->setObjectName(QStringLiteral("LInfo"));
        QFont Font(QStringLiteral("Courier New"));
        Font.setStyleHint(QFont::TypeWriter);
        Font.setPointSize(8);
        LInfo->setFont(Font);
        LInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Layout->addWidget(LInfo);
    }
    Layout->addLayout(Buttons);
}

THexModel& TMemoryPage::Model() {
    return View->Model();
}

const THexModel& TMemoryPage::Model() const {
    return View->Model();
}

void TMemoryPage::Repaint() {
    View->Invalidate();
}

void TMemoryPage::SuspendRepaint(bool Suspend) {
    // Disabling updates stops all painting of the view; on resume RepaintNow draws it without
    // waiting for a later paint event.
    View->setUpdatesEnabled(!Suspend);
    if (!Suspend)
        View->RepaintNow();
}

std::optional<QColor> TMemoryPage::CellBackground(int32_t Col, int32_t Row) const {
    const bool Ram = FKind == TMemoryKind::Ram;
    // Only the SRAM page asks for regions, and only when the Regions callback is set; otherwise
    // CellShade gets no device.
    const std::optional<TRamRegions> Device = Ram && Regions ? Regions() : std::nullopt;
    const QColor Colour = ShadeColour(CellShade(Model(), Col, Row, Ram, Device), palette());
    // An invalid colour becomes nullopt, the view's sign to use its own colours.
    if (!Colour.isValid())
        return std::nullopt;
    return Colour;
}

void TMemoryPage::PopupShowing() {
    // With no data every command would work on an empty range, so all three items are disabled.
    const bool HasData = Model().DataSize() > 0;
    for (QAction* Item : {MItemSelect, MItemUnselect, MItemClear})
        Item->setEnabled(HasData);
}

} // namespace varnos
