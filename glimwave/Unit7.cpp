/*
 * Builds the editor window and wires its events. Chart mouse handlers grab and drag control points
 * or pan the time axis; the buttons compile, save, load and export; and the list plays a wave on
 * the LED. The control points are the model: each edit redraws S1 and rebuilds the curve, and
 * Compile turns the curve into the samples and waves that the list, the export and the playback
 * read. Every action runs inside Guarded, so a thrown std::exception becomes an error dialog.
 */
#include "glimwave/Unit7.h"

#include "glimwave/ChartRules.h"
#include "glimwave/EditorChartView.h"
#include "glimwave/HeaderExport.h"
#include "glimwave/LedShape.h"
#include "glimwave/WaveCurve.h"
#include "glimwave/WaveFile.h"
#include "glimwave/WaveListBox.h"
#include "glimwave/WaveListText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <exception>

namespace glimwave {

namespace {

// Fixed pixel sizes: the chart takes the top ChartHeight rows, and the list takes the left
// ListWidth pixels below it.
constexpr int ClientWidth = 1367;
constexpr int ClientHeight = 467;
constexpr int ChartHeight = 351;
constexpr int ListWidth = 481;
constexpr int LedFrameSize = 79;
constexpr int LedBorder = 22 + 1; // border width plus the single border line

const QString WaveFilter = QStringLiteral("Wave (*.dat);;all Files (*)");
const QString HeaderFilter = QStringLiteral("C Header (*.h);;all Files (*)");

// Restores the normal mouse pointer however the playback ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Not copyable, so each override is matched by exactly one restore.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Puts value i at x = i / step seconds: with a step of 10, index 15 lands at 1.5.
QList<QPointF> SeriesPoints(const std::vector<int>& values, double step) {
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        list.append(QPointF(static_cast<double>(i) / step, values[i]));
    return list;
}

} // namespace

// Every child except the chart and the list gets a fixed place here, and resizeEvent places those
// two. FormCreate comes last because it fills the series that BuildChart makes.
TForm1::TForm1(DialogService& dialogs, const QString& programFolder, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), programFolder_(programFolder) {
    setWindowTitle(QStringLiteral("Form1"));
    resize(ClientWidth, ClientHeight);
    setMinimumSize(644, 456);
    QFont formFont(QStringLiteral("MS Sans Serif"), 8);
    formFont.setStyleHint(QFont::SansSerif);
    setFont(formFont);

    Label1 = new QLabel(this);
    Label1->move(659, 360);
    Label1->resize(400, 16);
    Label2 = new QLabel(this);
    Label2->move(659, 380);
    Label2->resize(400, 16);

    BuildChart();

    LB = new WaveListBox(this);
    QFont listFont(QStringLiteral("Courier New"), 8);
    listFont.setStyleHint(QFont::Monospace);
    LB->setFont(listFont);
    LB->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(LB, &WaveListBox::PlayRequested, this, [this] { LBDblClick(); });

    auto button = [this](const QString& caption, int left, int top) {
        auto* b = new QPushButton(caption, this);
        b->setGeometry(left, top, 75, 25);
        return b;
    };
    BtnCompile = button(QStringLiteral("Compile"), 490, 356);
    BtnSave = button(QStringLiteral("Save"), 574, 356);
    BtnLoad = button(QStringLiteral("Load"), 574, 388);
    BtnExport = button(QStringLiteral("Export"), 574, 420);
    connect(BtnCompile, &QPushButton::clicked, this, [this] { BtnCompileClick(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnLoad, &QPushButton::clicked, this, [this] { BtnLoadClick(); });
    connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });

    // A black square frame with the LED inset by LedBorder on each side: 79 - 2 * 23 = 33 pixels
    // across.
    P = new QWidget(this);
    P->setGeometry(488, 388, LedFrameSize, LedFrameSize);
    P->setAutoFillBackground(true);
    QPalette framePalette = P->palette();
    framePalette.setColor(QPalette::Window, Qt::black);
    P->setPalette(framePalette);
    LED = new LedShape(P);
    LED->setGeometry(LedBorder, LedBorder, LedFrameSize - 2 * LedBorder,
                     LedFrameSize - 2 * LedBorder);

    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildChart() {
    chart_ = new QChart();
    chart_->legend()->hide();
    chart_->setBackgroundBrush(palette().window());
    chart_->setPlotAreaBackgroundBrush(Qt::white);
    chart_->setPlotAreaBackgroundVisible(true);
    chart_->setMargins(QMargins(4, 4, 14, 4));

    S1 = new QScatterSeries();
    S1->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    S1->setMarkerSize(2 * MarkerHalfSize);
    S1->setColor(QColor(255, 255, 179));
    S1->setBorderColor(QColor(192, 192, 192));
    // grabbed_ draws one rectangle, the size of S1's markers, over the grabbed point, so S1 itself
    // is never restyled.
    grabbed_ = new QScatterSeries();
    grabbed_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    grabbed_->setMarkerSize(2 * MarkerHalfSize);
    grabbed_->setColor(QColor(255, 255, 179));
    grabbed_->setBorderColor(QColor(192, 192, 192));
    S2 = new QLineSeries();
    QPen curvePen(Qt::blue);
    curvePen.setWidth(2);
    S2->setPen(curvePen);
    chart_->addSeries(S1);
    chart_->addSeries(grabbed_);
    chart_->addSeries(S2);

    // A grid line every 0.1 s and every 16 steps of brightness; labels on every fifth and every
    // second line, since Qt Charts elides labels that are packed as densely as the grid. The
    // time labels are anchored at 0, so they stay on whole and half seconds at any range.
    bottomAxis_ = new QValueAxis();
    bottomAxis_->setRange(0, 10);
    bottomAxis_->setTickType(QValueAxis::TicksDynamic);
    bottomAxis_->setTickAnchor(0);
    bottomAxis_->setTickInterval(0.5);
    bottomAxis_->setMinorTickCount(4);
    bottomAxis_->setLabelFormat(QStringLiteral("%.1f"));
    bottomAxis_->setLabelsAngle(-90);
    leftAxis_ = new QValueAxis();
    leftAxis_->setRange(0, 256);
    leftAxis_->setTickCount(9);
    leftAxis_->setMinorTickCount(1);
    leftAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(bottomAxis_, Qt::AlignBottom);
    chart_->addAxis(leftAxis_, Qt::AlignLeft);
    // Both axes are attached to every series; the mapToPosition and mapToValue calls made with S1
    // depend on this.
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(bottomAxis_);
        series->attachAxis(leftAxis_);
    }

    Chart1 = new EditorChartView(chart_, this);
    Chart1->setRenderHint(QPainter::Antialiasing, false);
    // Wrapped in Guarded so that a throw during an edit shows a dialog instead of leaving the
    // event handler.
    Chart1->SetMouseDownHandler([this](QMouseEvent* e) { Guarded([&] { Chart1MouseDown(e); }); });
    Chart1->SetMouseMoveHandler([this](QMouseEvent* e) { Guarded([&] { Chart1MouseMove(e); }); });
}

void TForm1::FormCreate() {
    // All three dialog folders start at the program folder, and the editor starts with
    // StartPointCount points, all at brightness 0.
    saveFolder_ = openFolder_ = exportFolder_ = programFolder_;
    points_.assign(StartPointCount, 0);
    ShowControlPoints();
    bottomAxis_->setRange(0, 10);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The chart spans the full width at a fixed height, and the list fills the space below;
    // std::max stops the height going negative.
    Chart1->setGeometry(0, 0, width(), ChartHeight);
    LB->setGeometry(0, ChartHeight, ListWidth, std::max(0, height() - ChartHeight));
}

template <typename Handler> void TForm1::Guarded(Handler handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        dialogs_.ShowError(QString::fromStdString(e.what()));
    }
}

// ---- editor

QPointF TForm1::ChartPos(const QPoint& viewPos) const {
    // Maps a view pixel to the scene and then to chart coordinates, the space that plotArea and
    // mapToPosition use.
    return chart_->mapFromScene(Chart1->mapToScene(viewPos));
}

QPoint TForm1::ChartPixel(double seconds, double brightness) const {
    // The reverse of ChartPos: the value becomes a chart position through S1's axes, then goes out
    // through the scene to a view pixel.
    const QPointF inChart = chart_->mapToPosition(QPointF(seconds, brightness), S1);
    return Chart1->mapFromScene(chart_->mapToScene(inChart));
}

double TForm1::TimeAxisMin() const {
    return bottomAxis_->min();
}
double TForm1::TimeAxisMax() const {
    return bottomAxis_->max();
}

void TForm1::Chart1MouseDown(QMouseEvent* event) {
    // Every press drops the previous grab, so a right press or a miss leaves nothing grabbed.
    FDragIndex = -1;
    // Set for every button, so a right-drag that follows pans from this point.
    panAnchorX_ = event->position().x();
    if (event->button() == Qt::LeftButton) {
        const QPointF mouse = ChartPos(event->position().toPoint());
        const QRectF plot = chart_->plotArea();
        std::vector<ScreenPoint> screen;
        screen.reserve(points_.size());
        for (std::size_t k = 0; k < points_.size(); ++k) {
            const double x = static_cast<double>(k) / PointsPerSecond;
            const QPointF p = chart_->mapToPosition(QPointF(x, points_[k]), S1);
            // The third field is false for a point outside the visible time range, or for every
            // point when the plot area is invalid.
            const bool inView = x >= bottomAxis_->min() && x <= bottomAxis_->max();
            screen.push_back({p.x(), p.y(), inView && plot.isValid()});
        }
        FDragIndex = HitTestControlPoints(screen, static_cast<int>(std::lround(mouse.x())),
                                          static_cast<int>(std::lround(mouse.y())));
    }
    // Called even without a hit, so an old marker disappears.
    ShowGrabbedMarker();
}

void TForm1::Chart1MouseMove(QMouseEvent* event) {
    if (event->buttons() & Qt::RightButton) {
        // Panning: the time axis follows the mouse horizontally.
        const double dx = event->position().x() - panAnchorX_;
        // dx counts from the last accepted pan step, not from the press, so each move pans only by
        // the new distance.
        const double plotWidth = chart_->plotArea().width();
        if (plotWidth > 0 && dx != 0) {
            // Range 0 to 10 over a 500-pixel plot is 0.02 s per pixel; dragging right by 25 pixels
            // pans by -0.5 s, to -0.5 to 9.5 if allowed.
            const double perPixel = (bottomAxis_->max() - bottomAxis_->min()) / plotWidth;
            // The anchor moves only when a pan is accepted, so a refused step is retried with the
            // distance added up.
            if (PanTimeAxis(-dx * perPixel))
                panAnchorX_ = event->position().x();
        }
        return;
    }
    // Moves without a grab, without the left button, or with an index past the points do nothing.
    if (FDragIndex < 0 || !(event->buttons() & Qt::LeftButton) ||
        FDragIndex >= static_cast<int>(points_.size()))
        return;
    // Only the y value is used, so a drag changes brightness and never time.
    const QPointF value = chart_->mapToValue(ChartPos(event->position().toPoint()), S1);
    points_[static_cast<std::size_t>(FDragIndex)] = BrightnessOf(value.y());
    // S1 changes at this one index only, while the curve, which depends on all points, is rebuilt
    // in full.
    S1->replace(FDragIndex, QPointF(static_cast<double>(FDragIndex) / PointsPerSecond,
                                    points_[static_cast<std::size_t>(FDragIndex)]));
    ShowGrabbedMarker();
    UpdateCurve();
}

bool TForm1::Chart1AllowScroll(double newMin, double newMax) const {
    return AllowTimeScroll(newMin, newMax);
}

bool TForm1::PanTimeAxis(double deltaSeconds) {
    // Whole microseconds, far below a pixel, so that a pan to a limit lands on it exactly.
    auto microseconds = [](double seconds) { return std::round(seconds * 1e6) / 1e6; };
    // 0.1 + 0.2 is 0.30000000000000004 in doubles and rounds here to exactly 0.3.
    const double newMin = microseconds(bottomAxis_->min() + deltaSeconds);
    const double newMax = microseconds(bottomAxis_->max() + deltaSeconds);
    if (deltaSeconds == 0 || !Chart1AllowScroll(newMin, newMax))
        return false;
    bottomAxis_->setRange(newMin, newMax);
    return true;
}

void TForm1::ShowControlPoints() {
    S1->replace(SeriesPoints(points_, PointsPerSecond));
    ShowGrabbedMarker();
}

void TForm1::ShowGrabbedMarker() {
    QList<QPointF> marker;
    // The marker shows only for a valid index whose PointerStyle is a rectangle; otherwise
    // grabbed_ is emptied.
    if (FDragIndex >= 0 && FDragIndex < static_cast<int>(points_.size()) &&
        PointerStyle(FDragIndex, FDragIndex) == MarkerShape::Rectangle)
        marker.append(QPointF(static_cast<double>(FDragIndex) / PointsPerSecond,
                              points_[static_cast<std::size_t>(FDragIndex)]));
    grabbed_->replace(marker);
}

void TForm1::UpdateCurve() {
    // Cleared first, so if BuildCurve throws, neither curve_ nor S2 keeps the old curve.
    curve_.clear();
    S2->clear();
    curve_ = BuildCurve(points_);
    S2->replace(SeriesPoints(curve_, SamplesPerSecond));
}

// ---- compiler

void TForm1::Compile() {
    // Drops the grab so that its marker does not outlive a compile.
    FDragIndex = -1;
    ShowGrabbedMarker();
    // Works on curve_ as last built, so callers that need the current points call UpdateCurve
    // first, as export does.
    CompiledWaves compiled = CompileWaves(curve_);
    FSamples = std::move(compiled.samples);
    FWaves = std::move(compiled.waves);
    // Row r shows FWaves[r]; LBDblClick relies on this order.
    LB->clear();
    const QLocale locale;
    for (const THeader& wave : FWaves)
        LB->addItem(WaveLine(wave, locale));
    Label1->setText(SummaryLine(FWaves.size(), FSamples.size()));
}

void TForm1::BtnCompileClick() {
    Guarded([this] { Compile(); });
}

// ---- wave file and header export

void TForm1::BtnSaveClick() {
    Guarded([this] {
        const QString path = dialogs_.ChooseFile(
            {saveFolder_, QStringLiteral("wave.dat"), QStringLiteral("dat"), WaveFilter, true});
        // An empty path returns with nothing changed.
        if (path.isEmpty())
            return;
        // Remembered before saving, so even after a failed save the next dialog starts in this
        // folder.
        saveFolder_ = QFileInfo(path).absolutePath();
        SaveWaveFile(path.toStdString(), points_);
    });
}

void TForm1::BtnLoadClick() {
    Guarded([this] {
        const QString path = dialogs_.ChooseFile(
            {openFolder_, QStringLiteral("wave.dat"), QStringLiteral("dat"), WaveFilter, false});
        if (path.isEmpty())
            return;
        openFolder_ = QFileInfo(path).absolutePath();
        // Loaded into a temporary, so a failed load leaves the current points and the grab as they
        // were.
        std::vector<int> loaded = LoadWaveFile(path.toStdString());
        FDragIndex = -1;
        points_ = std::move(loaded);
        ShowControlPoints();
        UpdateCurve();
        // The curve, samples and list are all rebuilt, so nothing from the old points remains.
        Compile();
    });
}

void TForm1::BtnExportClick() {
    Guarded([this] {
        // Recompiled from the current points so that the header never holds stale samples.
        UpdateCurve();
        Compile();
        // Without waves, nothing is written and no dialog opens.
        if (FWaves.empty())
            return;
        const QString path = dialogs_.ChooseFile(
            {exportFolder_, QStringLiteral("wave.h"), QString(), HeaderFilter, true});
        if (path.isEmpty())
            return;
        // The template always comes from the program folder, whatever folder the header goes to.
        const QString templatePath = QDir(programFolder_).filePath(TemplateFileName);
        // A failed read or write, or a template that does not fit, throws into Guarded's dialog.
        ExportHeader(templatePath.toStdString(), path.toStdString(), FSamples, FWaves);
    });
}

// ---- playback

void TForm1::ShowLed(LedColour colour) {
    LED->SetBrushColour(QColor(colour.red, colour.green, colour.blue));
    // repaint, not update: PlayWave busy-waits on this thread, so a queued paint would not show
    // until the wave ends.
    LED->repaint();
}

void TForm1::LBDblClick() {
    Guarded([this] {
        const int row = LB->currentRow();
        // With no current row, an unselected row, or a row past FWaves, nothing plays.
        if (row < 0 || row >= static_cast<int>(FWaves.size()) || !LB->item(row)->isSelected())
            return;
        // Restored when the lambda is left, also when PlayWave throws.
        WaitCursor waiting;
        const THeader wave = FWaves[static_cast<std::size_t>(row)];
        // Blocks the event loop for the whole wave; elapsed is in milliseconds.
        const std::uint32_t elapsed =
            PlayWave(FSamples, wave, tickClock_, [this](LedColour c) { ShowLed(c); });
        Label2->setText(ElapsedText(elapsed, QLocale()));
    });
}

} // namespace glimwave
