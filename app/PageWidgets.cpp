#include "app/PageWidgets.h"

#include <QPushButton>
#include <QSizePolicy>

namespace varnos {

QString LogFontName() {
    return QStringLiteral("Courier New");
}

int LogFontSize() {
    return 9;
}

QFont LogFont() {
    QFont Font(LogFontName(), LogFontSize());
    // Any fixed-pitch face where the named one is missing, so columns still line up.
    Font.setStyleHint(QFont::TypeWriter);
    return Font;
}

QPushButton* MakePageButton(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* Button = new QPushButton(Caption, Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setMinimumWidth(100);
    Button->setFixedHeight(25);
    Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Button->setAutoDefault(false);
    return Button;
}

} // namespace varnos
