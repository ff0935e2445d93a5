/*
 * Builds the device information page: a read-only, unwrapped text edit in the log font, which Fill
 * empties and then refills one line at a time from DeviceInfoLines. AddInfoLine adds each line as
 * plain text in its own block. It then recolours the stretches that InfoLineStretches finds in
 * that text: the label grey, the value in the line's colour, and, where present, a four-character
 * stretch grey again. It ends with the edit's cursor at the end of the text and nothing selected.
 */
#include "app/DeviceInfoPage.h"

#include "app/PageWidgets.h"

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace varnos {

namespace {

// Merges a format that sets only the foreground, so the rest of the characters' format stays. A
// range with To at or below From paints nothing, so a zero-length stretch (GreyEnd 0) is harmless.
void Paint(QTextCursor& Cursor, int From, int To, const QColor& Colour) {
    if (To <= From)
        return;
    Cursor.setPosition(From);
    Cursor.setPosition(To, QTextCursor::KeepAnchor);
    QTextCharFormat Format;
    Format.setForeground(Colour);
    Cursor.mergeCharFormat(Format);
}

} // namespace

TDeviceInfoPage::TDeviceInfoPage(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("TS2"));
    MInfo = new QTextEdit(this);
    MInfo->setObjectName(QStringLiteral("MInfo"));
    MInfo->setReadOnly(true);
    MInfo->setAcceptRichText(false);
    MInfo->setLineWrapMode(QTextEdit::NoWrap);
    MInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MInfo->setFont(LogFont());
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addWidget(MInfo);
}

void TDeviceInfoPage::Fill(const TDeviceInfo& Info) {
    // Clearing first keeps the previous device's lines from staying above the new ones.
    MInfo->clear();
    for (const TInfoLine& Line : DeviceInfoLines(Info))
        AddInfoLine(Line.Fmt, Line.Value, Line.Colour);
}

void TDeviceInfoPage::AddInfoLine(const char* Fmt, const TInfoValue& Value, const QColor& Colour) {
    const QString Line = FormatInfoLine(Fmt, Value);
    QTextDocument* Document = MInfo->document();
    QTextCursor Cursor(Document);
    Cursor.movePosition(QTextCursor::End);
    // A block break goes only between lines: the first line fills the document's existing empty
    // block, so the page never starts with a blank line.
    if (!Document->isEmpty())
        Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    const int Start = Cursor.position();
    // An empty char format keeps the new text from taking on the colour that ends the previous
    // line.
    Cursor.insertText(Line, QTextCharFormat());
    const int End = Cursor.position();

    // The stretches are found in the text as the document holds it: a CR LF in the device's
    // info text became a single line break there.
    Cursor.setPosition(Start);
    Cursor.setPosition(End, QTextCursor::KeepAnchor);
    // The stretch offsets count from the line's start, so each one is shifted by Start. The
    // selection must span exactly the inserted line for those offsets to match.
    const TInfoLineStretches S = InfoLineStretches(Cursor.selectedText());
    Paint(Cursor, Start, Start + S.GreyEnd, kInfoGrey);
    Paint(Cursor, Start + S.ValueStart, End, Colour);
    // A negative BytePos means the line has no such stretch. The four characters are the word
    // "Byte" named in the header.
    if (S.BytePos >= 0)
        Paint(Cursor, Start + S.BytePos, Start + S.BytePos + 4, kInfoGrey);

    // Ending on a collapsed cursor at the end leaves no coloured selection visible. It also puts
    // the edit's own cursor where the next line goes.
    Cursor.movePosition(QTextCursor::End);
    MInfo->setTextCursor(Cursor);
}

void TDeviceInfoPage::ScrollToEnd() {
    // Moving the edit's own cursor makes the edit scroll it into view.
    MInfo->moveCursor(QTextCursor::End);
}

} // namespace varnos
