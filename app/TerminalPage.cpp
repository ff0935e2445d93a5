/*
 * Builds the terminal page: an editable line box whose Enter key becomes LineEntered, a read-only
 * text area without line wrap, and buttons to clear that area. SaveRtf writes the area to a file
 * as RTF. The line box's list comes from outside through ShowHistory.
 */
#include "app/TerminalPage.h"

#include "app/PageWidgets.h"
#include "app/RtfWriter.h"
#include "app/WholeFile.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>
#include <stdexcept>

namespace varnos {

TTerminalPage::TTerminalPage(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("TS6"));

    CBTerm = new QComboBox(this);
    CBTerm->setObjectName(QStringLiteral("CBTerm"));
    CBTerm->setEditable(true);
    // The same count as TSettings::MaxHistory.
    CBTerm->setMaxVisibleItems(12);
    // The history is kept by the window's settings, not by the box.
    CBTerm->setInsertPolicy(QComboBox::NoInsert);
    CBTerm->setFont(LogFont());
    // Key presses of an editable box reach its line edit, so the filter watches both. Returning
    // true for Enter keeps it from either.
    CBTerm->installEventFilter(this);
    CBTerm->lineEdit()->installEventFilter(this);

    MTerminal = new QTextEdit(this);
    MTerminal->setObjectName(QStringLiteral("MTerminal"));
    MTerminal->setReadOnly(true);
    MTerminal->setAcceptRichText(false);
    // Long lines are never wrapped; they scroll sideways.
    MTerminal->setLineWrapMode(QTextEdit::NoWrap);
    MTerminal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MTerminal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MTerminal->setFont(LogFont());

    BtnClearTerminal = MakePageButton(this, "BtnClearTerminal", tr("&Clear"));
    BtnConnectTerminal = MakePageButton(this, "BtnConnectTerminal", tr("Connect"));
    BtnConnectTerminal->setEnabled(false);
    BtnSaveTerminal = MakePageButton(this, "BtnSaveTerminal", tr("&Save to file"));

    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(BtnClearTerminal);
    Buttons->addStretch(1);
    Buttons->addWidget(BtnConnectTerminal);
    Buttons->addStretch(1);
    Buttons->addWidget(BtnSaveTerminal);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->setSpacing(0);
    Layout->addWidget(CBTerm);
    Layout->addWidget(MTerminal, 1);
    Layout->addSpacing(6);
    Layout->addLayout(Buttons);

    connect(BtnClearTerminal, &QPushButton::clicked, this, &TTerminalPage::Clear);
    connect(BtnConnectTerminal, &QPushButton::clicked, this, &TTerminalPage::Clear);
}

bool TTerminalPage::eventFilter(QObject* Watched, QEvent* Event) {
    // Return, keypad Enter, and a carriage return or line feed arriving as text all count as
    // Enter.
    if ((Watched == CBTerm || Watched == CBTerm->lineEdit()) && Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter ||
            Key->text() == QLatin1String("\r") || Key->text() == QLatin1String("\n")) {
            emit LineEntered();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TTerminalPage::ShowHistory(const std::vector<std::string>& History) {
    // Signals are blocked while the list is refilled, so clearing and selecting reach no change
    // handlers. Selecting index 0 and then emptying the edit text leaves the first entry current
    // with an empty line.
    const QSignalBlocker Block(CBTerm);
    CBTerm->clear();
    for (const std::string& Line : History)
        CBTerm->addItem(QString::fromStdString(Line));
    CBTerm->setCurrentIndex(History.empty() ? -1 : 0);
    CBTerm->setEditText(QString());
}

void TTerminalPage::Clear() {
    MTerminal->clear();
}

void TTerminalPage::SaveRtf(const QString& FileName) const {
    // The document is converted with the log font's name and size, the font the page shows. Any
    // exception from SaveWholeFile passes through to the caller.
    const std::string Rtf = DocumentToRtf(*MTerminal->document(), LogFontName(), LogFontSize());
    SaveWholeFile(FileName, Rtf);
}

} // namespace varnos
