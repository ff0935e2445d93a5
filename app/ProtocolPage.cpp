/*
 * Shows the protocol in a read-only text editor. Write adds each message as a new paragraph with a
 * grey time prefix and a message coloured by its code, logs the line and scrolls to the end. The
 * editor's document is also the source for PlainText and, through DocumentToRtf, for the RTF file.
 */
#include "app/ProtocolPage.h"

#include "app/PageWidgets.h"
#include "app/ProtocolLine.h"
#include "app/RtfWriter.h"
#include "app/WholeFile.h"

#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstring>
#include <stdexcept>

namespace varnos {

namespace {

// Every line also goes to this logging category, off by default; the demonstration turns it on
// with QT_LOGGING_RULES="varnos.protocol.info=true".
Q_LOGGING_CATEGORY(lcProtocol, "varnos.protocol", QtWarningMsg)

QTextCharFormat ColourFormat(const QColor& Colour) {
    // An invalid colour clears the foreground, so the run uses the editor's own text colour and
    // does not inherit the red or blue of the text before it.
    QTextCharFormat Format;
    if (Colour.isValid())
        Format.setForeground(Colour);
    else
        Format.clearForeground();
    return Format;
}

} // namespace

TProtocolPage::TProtocolPage(QWidget* Parent) : QWidget(Parent) {
    MReceived = new QTextEdit(this);
    MReceived->setObjectName(QStringLiteral("MReceived"));
    MReceived->setReadOnly(true);
    MReceived->setLineWrapMode(QTextEdit::NoWrap);
    MReceived->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MReceived->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Keeps everything as plain text when it is pasted or dropped; the colours come only from
    // Write.
    MReceived->setAcceptRichText(false);
    MReceived->setFont(LogFont());

    BtnClearOutput = MakePageButton(this, "BtnClearOutput", tr("&Clear"));
    BtnSaveOutput = MakePageButton(this, "BtnSaveOutput", tr("&Save to file"));

    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(BtnClearOutput);
    Buttons->addStretch(1);
    Buttons->addWidget(BtnSaveOutput);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addWidget(MReceived, 1);
    Layout->addLayout(Buttons);

    connect(BtnClearOutput, &QPushButton::clicked, this, &TProtocolPage::Clear);
}

void TProtocolPage::SetClock(TClock Clock) {
    FClock = std::move(Clock);
}

void TProtocolPage::Write(const QString& Msg, int32_t Code) {
    if (IsProtocolClearMessage(Msg)) {
        Clear();
    } else {
        // A clock set through SetClock fixes the time stamps; otherwise the local time is used.
        const QDateTime Now = FClock ? FClock() : QDateTime::currentDateTime();
        QString Line = ProtocolLineText(Now, Msg);
        // Carriage returns are changed in this order so that "\r\n" becomes one line break and not
        // two. Each remaining "\n" becomes its own paragraph when the text is inserted.
        Line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Line.replace(QLatin1Char('\r'), QLatin1Char('\n'));

        QTextDocument* Document = MReceived->document();
        QTextCursor Cursor(Document);
        Cursor.movePosition(QTextCursor::End);
        // A new paragraph is started only when there is already text, so the first line does not
        // sit below an empty one.
        if (!Document->isEmpty())
            Cursor.insertBlock(QTextBlockFormat(), ColourFormat(QColor()));
        // The first 23 characters, the 21 character time plus " >", are grey. The blank after ">"
        // already takes the message colour.
        Cursor.insertText(Line.left(kProtocolPrefixLength), ColourFormat(ProtocolTimeColour()));
        Cursor.insertText(Line.mid(kProtocolPrefixLength),
                          ColourFormat(ProtocolMessageColour(Code)));
        qCInfo(lcProtocol).noquote() << Line;
        ScrollToEnd();
    }
    // The repaint also follows a clear, so an emptied page shows at once.
    MReceived->viewport()->repaint();
}

void TProtocolPage::Clear() {
    MReceived->clear();
}

void TProtocolPage::ScrollToEnd() {
    QTextCursor Cursor = MReceived->textCursor();
    Cursor.movePosition(QTextCursor::End);
    MReceived->setTextCursor(Cursor);
    MReceived->ensureCursorVisible();
}

QString TProtocolPage::PlainText() const {
    return MReceived->toPlainText();
}

std::string TProtocolPage::ToRtf() const {
    // Writes the RTF in the log font's name and size, so the saved file looks like the page.
    return DocumentToRtf(*MReceived->document(), LogFontName(), LogFontSize());
}

void TProtocolPage::SaveRtf(const QString& FileName) const {
    SaveWholeFile(FileName, ToRtf());
}

} // namespace varnos
