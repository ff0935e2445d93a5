// Readable QString values in test failure messages.
#pragma once

#include <QRect>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

inline void PrintTo(const QRect& Rect, std::ostream* Out) {
    *Out << Rect.x() << ',' << Rect.y() << ' ' << Rect.width() << 'x' << Rect.height();
}
