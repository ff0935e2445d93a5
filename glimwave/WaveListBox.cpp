/*
 * Turns a left double click and the Return, Enter and space keys into the PlayRequested signal of
 * the list.
 */
#include "glimwave/WaveListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace glimwave {

void WaveListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    // Only the list's ordinary double click plays, that of the left button.
    if (event->button() == Qt::LeftButton)
        emit PlayRequested();
}

void WaveListBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
        text == QLatin1String("\r") || text == QLatin1String("\n") || text == QLatin1String(" ")) {
        // The event is accepted and not forwarded, so the base list never acts on these keys
        // itself.
        event->accept();
        emit PlayRequested();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace glimwave
