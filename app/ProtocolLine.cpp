/*
 * Formats one protocol line: the time stamp, the line text, the grey time colour, and the colour
 * for an error or note code.
 */
#include "app/ProtocolLine.h"

#include "engine/VarnosIntf.h"

namespace varnos {

QString ProtocolTimeText(const QDateTime& Time) {
    return Time.toString(QStringLiteral("dd.MM.yy-HH:mm:ss-zzz"));
}

QString ProtocolLineText(const QDateTime& Time, const QString& Msg) {
    return ProtocolTimeText(Time) + QStringLiteral(" > ") + Msg;
}

QColor ProtocolTimeColour() {
    return QColor(128, 128, 128);
}

QColor ProtocolMessageColour(int32_t Code) {
    switch (Code) {
    case ocError:
        return QColor(255, 0, 0);
    case ocNote:
        return QColor(0, 0, 255);
    default:
        return QColor();
    }
}

bool IsProtocolClearMessage(const QString& Msg) {
    // Only a message consisting of exactly one ESC character counts as a clear request; ESC inside
    // longer text does not.
    return Msg.size() == 1 && Msg.at(0) == QChar(27);
}

} // namespace varnos
