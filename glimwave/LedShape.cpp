/*
 * Paints the LED as an antialiased ellipse that fills the whole widget in the stored colour,
 * without an outline.
 */
#include "glimwave/LedShape.h"

#include <QPainter>

namespace glimwave {

LedShape::LedShape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LedShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(rect());
}

} // namespace glimwave
