/*
 * Forwards presses, double clicks and moves on the chart to handlers set by the owner; the base
 * view never gets them.
 */
#include "glimwave/EditorChartView.h"

#include <QMouseEvent>

namespace glimwave {

EditorChartView::EditorChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRubberBand(QChartView::NoRubberBand);
    // Moves arrive even when no button is held.
    setMouseTracking(true);
}

void EditorChartView::mousePressEvent(QMouseEvent* event) {
    if (onDown_)
        onDown_(event);
    event->accept();
}

void EditorChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void EditorChartView::mouseMoveEvent(QMouseEvent* event) {
    if (onMove_)
        onMove_(event);
    event->accept();
}

} // namespace glimwave
