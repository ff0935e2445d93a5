// How one protocol line is made: the time text, the line text and the colour of a message code.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace varnos {

// The time, the blank and ">" at the start of every line; they are grey.
inline constexpr int kProtocolPrefixLength = 23;

// "DD.MM.YY-HH:NN:SS-ZZZ", 21 characters.
QString ProtocolTimeText(const QDateTime& Time);

// "%s > %s" of the time text and the message.
QString ProtocolLineText(const QDateTime& Time, const QString& Msg);

QColor ProtocolTimeColour();

// The colour of a message of this code; an invalid colour stands for the page's text colour.
QColor ProtocolMessageColour(int32_t Code);

// A message of the single character ESC clears the protocol instead of adding a line.
bool IsProtocolClearMessage(const QString& Msg);

} // namespace varnos
