#pragma once

#include <QtCharts/QChartView>
#include <functional>

namespace glimwave {

// The chart view of the editor: hands mouse presses and moves to the window, which owns the
// rules of grabbing, dragging and panning. The second press of a double click is a press too.
class EditorChartView : public QChartView {
    Q_OBJECT
public:
    using MouseHandler = std::function<void(QMouseEvent*)>;

    explicit EditorChartView(QChart* chart, QWidget* parent = nullptr);

    void SetMouseDownHandler(MouseHandler handler) { onDown_ = std::move(handler); }
    void SetMouseMoveHandler(MouseHandler handler) { onMove_ = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    MouseHandler onDown_;
    MouseHandler onMove_;
};

} // namespace glimwave
