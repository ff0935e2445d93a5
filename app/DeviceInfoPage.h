// The device information page: the identified device's data, one labelled and coloured line per
// value. Its text is the only store of these data; it keeps the last device's lines until the
// next connection refills it.
#pragma once

#include "app/DeviceInfo.h"

#include <QWidget>

class QTextEdit;

namespace varnos {

class TDeviceInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit TDeviceInfoPage(QWidget* Parent = nullptr);

    // Empties the page and appends the lines of Info.
    void Fill(const TDeviceInfo& Info);
    // Appends one line: Fmt filled with Value, the label and its colon grey, the value in Colour,
    // the first "Byte" after the line's start grey again. Leaves no selection.
    void AddInfoLine(const char* Fmt, const TInfoValue& Value, const QColor& Colour);
    void ScrollToEnd();

    QTextEdit* MInfo = nullptr;
};

} // namespace varnos
