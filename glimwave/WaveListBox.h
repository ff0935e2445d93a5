#pragma once

#include <QListWidget>

namespace glimwave {

// The wave list: reports a left double click after the list has selected the line under the mouse,
// and turns carriage return, line feed and space into a play request the list never sees.
class WaveListBox : public QListWidget {
    Q_OBJECT
public:
    explicit WaveListBox(QWidget* parent = nullptr) : QListWidget(parent) {}

signals:
    void PlayRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace glimwave
