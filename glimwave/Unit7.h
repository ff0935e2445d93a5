#pragma once

#include "glimwave/DialogService.h"
#include "glimwave/Playback.h"
#include "glimwave/WaveCompiler.h"

#include <QWidget>
#include <cstdint>
#include <vector>

class QChart;
class QLabel;
class QLineSeries;
class QMouseEvent;
class QPushButton;
class QScatterSeries;
class QValueAxis;

namespace glimwave {

class EditorChartView;
class LedShape;
class WaveListBox;

// The window of the wave editor: control points on a chart, the curve through them, the wave
// list, the LED and the buttons. The rules live in the plain functions it calls.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // programFolder is where "wave.template" lies and where the file dialogs start.
    TForm1(DialogService& dialogs, const QString& programFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    // Editor
    void UpdateCurve();
    bool Chart1AllowScroll(double newMin, double newMax) const;
    // Pans the time axis by the given seconds when the new range is allowed.
    bool PanTimeAxis(double deltaSeconds);
    // Compiler
    void Compile();
    // Buttons and list
    void BtnCompileClick();
    void BtnSaveClick();
    void BtnLoadClick();
    void BtnExportClick();
    void LBDblClick();

    // The clock of the playback; the system's monotonic clock unless replaced.
    void SetTickClock(TickClock clock) { tickClock_ = std::move(clock); }

    const std::vector<int>& ControlPoints() const { return points_; }
    const std::vector<int>& Curve() const { return curve_; }
    const std::vector<std::uint8_t>& Samples() const { return FSamples; }
    const THeaderArray& Waves() const { return FWaves; }
    int DragIndex() const { return FDragIndex; }
    double TimeAxisMin() const;
    double TimeAxisMax() const;
    // The pixel of the chart view that shows the given time and brightness.
    QPoint ChartPixel(double seconds, double brightness) const;

    EditorChartView* Chart1 = nullptr;
    WaveListBox* LB = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BtnCompile = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnLoad = nullptr;
    QPushButton* BtnExport = nullptr;
    QWidget* P = nullptr;
    LedShape* LED = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void BuildChart();
    void Chart1MouseDown(QMouseEvent* event);
    void Chart1MouseMove(QMouseEvent* event);
    void ShowControlPoints();
    void ShowGrabbedMarker();
    void ShowLed(LedColour colour);
    QPointF ChartPos(const QPoint& viewPos) const;
    // Runs a handler and shows the text of any failure in a message box.
    template <typename Handler> void Guarded(Handler handler);

    DialogService& dialogs_;
    QString programFolder_;
    QString saveFolder_;   // SD
    QString openFolder_;   // OD
    QString exportFolder_; // ED

    std::vector<int> points_; // S1
    std::vector<int> curve_;  // S2
    std::vector<std::uint8_t> FSamples;
    THeaderArray FWaves;
    int FDragIndex = -1;
    double panAnchorX_ = 0; // pixel of the last pan step
    TickClock tickClock_ = SteadyTickMs;

    QChart* chart_ = nullptr;
    QScatterSeries* S1 = nullptr;
    QScatterSeries* grabbed_ = nullptr; // the grabbed point, drawn as a rectangle
    QLineSeries* S2 = nullptr;
    QValueAxis* bottomAxis_ = nullptr;
    QValueAxis* leftAxis_ = nullptr;
};

} // namespace glimwave
