/*
 * Builds the programming page and its controls: a banner, three group boxes (communication, files,
 * options) and a row of four operation buttons. Its four combo boxes all come from MakeCombo,
 * which makes the page their event filter. Picking an item, pressing Enter in a box and the box
 * losing the focus all reach the same ComboExit signal. The page runs no handlers of its own; the
 * owner connects to the public control pointers and to ComboExit once the constructor has filled
 * them.
 */
#include "app/ProgrammingPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnos {

namespace {

// Sets the tooltip only when a hint is given, so a button made without one keeps Qt's empty
// tooltip.
QPushButton* MakeButton(QWidget* Parent, const char* Name, const QString& Caption,
                        const QString& Hint = {}) {
    auto* Button = new QPushButton(Caption, Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty())
        Button->setToolTip(Hint);
    return Button;
}

// The narrow "..." and "E" buttons beside a file box. They are a fixed 28 pixels wide so the
// grid's stretching column goes to the combo box alone.
QPushButton* MakeSmallButton(QWidget* Parent, const char* Name, const QString& Caption,
                             const QString& Hint) {
    QPushButton* Button = MakeButton(Parent, Name, Caption, Hint);
    Button->setFixedWidth(28);
    // Keeps the focused button from becoming a default button that Enter would press, because
    // Enter in a combo box is already taken as "apply the text".
    Button->setAutoDefault(false);
    return Button;
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* Label = new QLabel(Caption, Parent);
    Label->setObjectName(QString::fromLatin1(Name));
    return Label;
}

QCheckBox* MakeCheckBox(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* Box = new QCheckBox(Caption, Parent);
    Box->setObjectName(QString::fromLatin1(Name));
    return Box;
}

} // namespace

// The combo boxes are parented to the page but are added later to a group box layout, which moves
// them into that group box.
QComboBox* TProgrammingPage::MakeCombo(const char* Name, bool Editable) {
    auto* Combo = new QComboBox(this);
    Combo->setObjectName(QString::fromLatin1(Name));
    Combo->setEditable(Editable);
    // Up to 21 entries are shown in the drop-down before it scrolls.
    Combo->setMaxVisibleItems(21);
    // The history is kept by the window, not by the box.
    Combo->setInsertPolicy(QComboBox::NoInsert);
    // The filter goes on the box and, when the box is editable, on its line edit too, because
    // typed keys and focus changes of an editable box arrive at the line edit. A box that is not
    // editable has no line edit, hence the check.
    Combo->installEventFilter(this);
    if (Combo->lineEdit())
        Combo->lineEdit()->installEventFilter(this);
    // Choosing an item from the list applies it at once, just like Enter or leaving the box.
    connect(Combo, &QComboBox::activated, this, [this, Combo](int) { emit ComboExit(Combo); });
    return Combo;
}

TProgrammingPage::TProgrammingPage(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("TS5"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Without an auto-filled background the window colour set below would not be painted behind
    // the banner.
    Panel1->setAutoFillBackground(true);
    QPalette Banner = Panel1->palette();
    Banner.setColor(QPalette::Window, Banner.color(QPalette::ToolTipBase));
    Banner.setColor(QPalette::WindowText, Banner.color(QPalette::ToolTipText));
    Panel1->setPalette(Banner);
    // The banner keeps a fixed height of 79 pixels however the page is resized.
    Panel1->setFixedHeight(79);
    auto* Title = new QLabel(QStringLiteral("Varnostelica"), Panel1);
    QFont TitleFont = Title->font();
    TitleFont.setPointSize(20);
    TitleFont.setBold(true);
    Title->setFont(TitleFont);
    auto* Subtitle =
        new QLabel(tr("serial bootloader programmer for AVR microcontrollers"), Panel1);
    Label1 = MakeLabel(Panel1, "Label1", tr("Version 2.0"));
    QFont SmallFont = Label1->font();
    SmallFont.setItalic(true);
    SmallFont.setPointSize(SmallFont.pointSize() - 1);
    Label1->setFont(SmallFont);
    QPalette Grey = Label1->palette();
    Grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    Label1->setPalette(Grey);
    auto* BannerLayout = new QGridLayout(Panel1);
    BannerLayout->setContentsMargins(12, 6, 8, 4);
    BannerLayout->addWidget(Title, 0, 0);
    BannerLayout->addWidget(Subtitle, 1, 0);
    // The version sits in column 1, row 2, so it ends up at the banner's bottom right while the
    // title and subtitle fill column 0.
    BannerLayout->addWidget(Label1, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    // Column 0 takes all spare width, which pushes the version label to the right edge.
    BannerLayout->setColumnStretch(0, 1);

    GB1 = new QGroupBox(tr(" Communication Parameter "), this);
    GB1->setObjectName(QStringLiteral("GB1"));
    LPort = MakeLabel(GB1, "LPort", tr("Port"));
    CBPort = MakeCombo("CBPort", true);
    LBaudrate = MakeLabel(GB1, "LBaudrate", tr("Baudrate"));
    CBBaudrate = MakeCombo("CBBaudrate", false);
    auto* GB1Layout = new QHBoxLayout(GB1);
    GB1Layout->addWidget(LPort);
    // The stretch factors 2 and 1 give the port box twice the spare width that the baud rate box
    // gets.
    GB1Layout->addWidget(CBPort, 2);
    GB1Layout->addSpacing(16);
    GB1Layout->addWidget(LBaudrate);
    GB1Layout->addWidget(CBBaudrate, 1);

    GB2 = new QGroupBox(tr(" Programmingfiles "), this);
    GB2->setObjectName(QStringLiteral("GB2"));
    LFlashFile = MakeLabel(GB2, "LFlashFile", tr("FLASH"));
    CBFlashFile = MakeCombo("CBFlashFile", true);
    BtnFlash = MakeSmallButton(GB2, "BtnFlash", QStringLiteral("..."), tr("select FLASH File"));
    BtnEraseFlash = MakeSmallButton(GB2, "BtnEraseFlash", QStringLiteral("E"), tr("erase FLASH"));
    LEepromFile = MakeLabel(GB2, "LEepromFile", tr("EEPROM"));
    CBEepromFile = MakeCombo("CBEepromFile", true);
    BtnEeprom = MakeSmallButton(GB2, "BtnEeprom", QStringLiteral("..."), tr("select EEPROM File"));
    BtnEraseEeprom =
        MakeSmallButton(GB2, "BtnEraseEeprom", QStringLiteral("E"), tr("erase EEPROM"));
    auto* GB2Layout = new QGridLayout(GB2);
    GB2Layout->addWidget(LFlashFile, 0, 0);
    GB2Layout->addWidget(CBFlashFile, 0, 1);
    GB2Layout->addWidget(BtnFlash, 0, 2);
    GB2Layout->addWidget(BtnEraseFlash, 0, 3);
    GB2Layout->addWidget(LEepromFile, 1, 0);
    GB2Layout->addWidget(CBEepromFile, 1, 1);
    GB2Layout->addWidget(BtnEeprom, 1, 2);
    GB2Layout->addWidget(BtnEraseEeprom, 1, 3);
    // Only the file name column grows; labels and small buttons stay at their size.
    GB2Layout->setColumnStretch(1, 1);

    GB3 = new QGroupBox(tr(" Options "), this);
    GB3->setObjectName(QStringLiteral("GB3"));
    CBErase = MakeCheckBox(GB3, "CBErase", tr("Erase device during programming"));
    CBVerify = MakeCheckBox(GB3, "CBVerify", tr("Verify device after programming"));
    CBOpenProto = MakeCheckBox(GB3, "CBOpenProto", tr("Open protocolwindow after processing"));
    auto* GB3Layout = new QGridLayout(GB3);
    GB3Layout->addWidget(CBErase, 0, 0);
    GB3Layout->addWidget(CBVerify, 1, 0);
    GB3Layout->addWidget(CBOpenProto, 0, 1);
    GB3Layout->setColumnStretch(0, 1);
    GB3Layout->setColumnStretch(1, 1);

    BtnProgram = MakeButton(this, "BtnProgram", tr("&Program"), tr("program FLASH & EEPROM"));
    BtnVerify = MakeButton(this, "BtnVerify", tr("&Verify"), tr("verify FLASH"));
    BtnPassword = MakeButton(this, "BtnPassword", tr("make Password"),
                             tr("creates a random 16 bytes Password and change Varnostelica.asm"));
    BtnCompile = MakeButton(this, "BtnCompile", tr("Co&mpile"));
    // All four operation buttons get the same fixed 100 by 25 size, and none of them becomes a
    // default button.
    for (QPushButton* Button : {BtnProgram, BtnVerify, BtnPassword, BtnCompile}) {
        Button->setFixedSize(100, 25);
        Button->setAutoDefault(false);
    }
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(BtnProgram);
    Buttons->addWidget(BtnVerify);
    // The stretch separates Program and Verify on the left from Password and Compile on the right.
    Buttons->addStretch(1);
    Buttons->addWidget(BtnPassword);
    Buttons->addWidget(BtnCompile);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addWidget(Panel1);
    Layout->addWidget(GB1);
    Layout->addWidget(GB2);
    Layout->addWidget(GB3);
    // The stretch above the button row keeps the groups packed at the top and the buttons at the
    // bottom when the page grows.
    Layout->addStretch(1);
    Layout->addLayout(Buttons);
}

// Handles events for the combo boxes and their line edits, as installed by MakeCombo.
bool TProgrammingPage::eventFilter(QObject* Watched, QEvent* Event) {
    QComboBox* Combo = qobject_cast<QComboBox*>(Watched);
    // A line edit is not a combo box itself, so its parent, the combo box, is used instead.
    if (!Combo && Watched->parent())
        Combo = qobject_cast<QComboBox*>(Watched->parent());
    if (Combo) {
        if (Event->type() == QEvent::KeyPress) {
            const int Key = static_cast<QKeyEvent*>(Event)->key();
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
                emit ComboExit(Combo);
                // Returning true consumes Enter so the combo box does not handle the key any
                // further.
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason) {
            // A focus loss caused by the box's own drop-down list opening is ignored. Otherwise
            // opening the list would apply the text before an item is chosen. This event is
            // reported but not consumed.
            emit ComboExit(Combo);
        }
    }
    // Every event, including those just reported, then goes on to the base filter.
    return QWidget::eventFilter(Watched, Event);
}

} // namespace varnos
