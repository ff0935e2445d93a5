// The graph page (its tab is hidden): three random walks of a chosen number of samples on a
// chart, refilled by its clear button and by every change of the number.
#pragma once

#include <QWidget>

class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QValueAxis;

namespace varnos {

class TGraphPage : public QWidget {
    Q_OBJECT
public:
    explicit TGraphPage(QWidget* Parent = nullptr);

    // Draws three new walks of UDSamples' value points and lets the bottom axis end there.
    void BtnClearGraphClick();
    // Does nothing: the graph is not saved.
    void BtnSaveGraphClick() {}

    QLabel* Label2 = nullptr;
    QChartView* Chart = nullptr;
    QLineSeries* Series1 = nullptr;
    QLineSeries* Series2 = nullptr;
    QLineSeries* Series3 = nullptr;
    QValueAxis* BottomAxis = nullptr;
    QValueAxis* LeftAxis = nullptr;
    QPushButton* BtnClearGraph = nullptr;
    QPushButton* BtnSaveGraph = nullptr;
    // The number of samples: UDSamples steps it, ESamples is its text.
    QSpinBox* UDSamples = nullptr;
    QLineEdit* ESamples = nullptr;
};

} // namespace varnos
