#pragma once

#include <QColor>
#include <QWidget>

namespace glimwave {

// The round LED: a filled circle without outline.
class LedShape : public QWidget {
    Q_OBJECT
public:
    explicit LedShape(QWidget* parent = nullptr);

    QColor BrushColour() const { return colour_; }
    void SetBrushColour(const QColor& colour) { colour_ = colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_ = Qt::black;
};

} // namespace glimwave
