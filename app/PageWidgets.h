// Pieces that several pages of the window build alike.
#pragma once

#include <QFont>
#include <QString>

class QPushButton;
class QWidget;

namespace varnos {

// The font of the text pages (protocol, device information, terminal) and of their RTF files.
QString LogFontName();
int LogFontSize();
QFont LogFont();

// A button of a page's bottom row: 100 × 25 pixels, or as wide as its caption needs in the
// desktop's font; Enter in another control never presses it.
QPushButton* MakePageButton(QWidget* Parent, const char* Name, const QString& Caption);

} // namespace varnos
