/*
 * Builds the graph page: a chart with three coloured line series on one shared bottom axis and one
 * shared left axis, with a clear button, a save button and a sample-count spin box below it.
 * BtnClearGraphClick fills all three series with new random walks from RandomWalks, as many points
 * as the spin box shows. It then stretches the bottom axis to that count and picks its label step.
 * The spin box's valueChanged is also connected to it, so every step of the count redraws with
 * fresh walks. The constructor draws no points, so the series stay empty until the first clear or
 * change of count.
 */
#include "app/GraphPage.h"

#include "app/PageWidgets.h"
#include "app/RandomWalk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointF>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace varnos {

namespace {

const QColor kGridColour(192, 192, 192);
// Both the spin box's first value and the bottom axis's first maximum, so the two agree before any
// redraw.
constexpr int kStartSamples = 256;

// Dynamic ticks anchored at 0 put labels on whole multiples of Interval, whatever the range. The
// "%.0f" format shows them without decimals.
QValueAxis* MakeAxis(double Min, double Max, double Interval) {
    auto* Axis = new QValueAxis;
    Axis->setRange(Min, Max);
    Axis->setTickType(QValueAxis::TicksDynamic);
    Axis->setTickAnchor(0);
    Axis->setTickInterval(Interval);
    Axis->setLabelFormat(QStringLiteral("%.0f"));
    Axis->setLineVisible(false);
    Axis->setGridLineColor(kGridColour);
    Axis->setMinorGridLineColor(kGridColour.lighter(115));
    return Axis;
}

QLineSeries* MakeSeries(const char* Name, const QColor& Colour) {
    auto* Series = new QLineSeries;
    Series->setObjectName(QString::fromLatin1(Name));
    Series->setColor(Colour);
    Series->setPointsVisible(false);
    Series->setPointLabelsVisible(false);
    return Series;
}

// Label steps of at least 5 samples, widened as the chart would to keep its labels apart: Qt
// Charts elides every label of an axis whose labels lie as densely as the text is high.
double BottomInterval(int Samples) {
    // Picks the first step that leaves at most 13 label intervals. For 256 samples: 256/5 is 51.2,
    // 256/10 is 25.6, 256/20 is 12.8, so the step is 20. For 2048: 2048/200 is 10.24, so the step
    // is 200. The 500 fallback is reached only above 3250 samples, beyond the spin box's range.
    for (const double Step : {5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0, 250.0})
        if (Samples / Step <= 13)
            return Step;
    return 500.0;
}

// The x value is the sample's index and the y value its number, so n values run from x 0 to n - 1.
QList<QPointF> Points(const std::vector<int>& Values) {
    QList<QPointF> Out;
    Out.reserve(static_cast<qsizetype>(Values.size()));
    for (std::size_t I = 0; I < Values.size(); ++I)
        Out.append(QPointF(static_cast<double>(I), Values[I]));
    return Out;
}

} // namespace

TGraphPage::TGraphPage(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("TS7"));

    auto* Chart2 = new QChart;
    Chart2->legend()->hide();
    Chart2->setTitle(QString());
    Chart2->setBackgroundRoundness(0);
    Series1 = MakeSeries("Series1", Qt::red);
    Series2 = MakeSeries("Series2", QColor(0, 128, 0));
    Series3 = MakeSeries("Series3", Qt::blue);
    BottomAxis = MakeAxis(0, kStartSamples, BottomInterval(kStartSamples));
    // Vertical labels keep wide numbers from overlapping along the axis.
    BottomAxis->setLabelsAngle(-90);
    // Four minor ticks split each label interval into five: with the step 20, a minor grid line
    // falls every 4 samples.
    BottomAxis->setMinorTickCount(4);
    // A grid line every 16, a label every 32 (see BottomInterval).
    LeftAxis = MakeAxis(-130, 130, 32);
    LeftAxis->setMinorTickCount(1);
    Chart2->addAxis(BottomAxis, Qt::AlignBottom);
    Chart2->addAxis(LeftAxis, Qt::AlignLeft);
    for (QLineSeries* Series : {Series1, Series2, Series3}) {
        Chart2->addSeries(Series);
        Series->attachAxis(BottomAxis);
        Series->attachAxis(LeftAxis);
    }
    // The view shows Chart2, which holds the axes and series added to it above. The connections
    // below rely on the member pointers set here.
    Chart = new QChartView(Chart2, this);
    Chart->setObjectName(QStringLiteral("Chart"));

    BtnClearGraph = MakePageButton(this, "BtnClearGraph", tr("&Clear"));
    BtnSaveGraph = MakePageButton(this, "BtnSaveGraph", tr("&Save to file"));
    Label2 = new QLabel(tr("max. Samples"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    UDSamples = new QSpinBox(this);
    UDSamples->setObjectName(QStringLiteral("UDSamples"));
    // The count runs from 16 to 2048 in steps of 16, starting from 256.
    UDSamples->setRange(16, 2048);
    UDSamples->setSingleStep(16);
    UDSamples->setValue(kStartSamples);
    UDSamples->setGroupSeparatorShown(false);
    UDSamples->setWrapping(false);
    // ESamples is the spin box's own line edit, found among its children and given a name so it
    // can be looked up like the other widgets. Its text is the same value UDSamples holds.
    ESamples = UDSamples->findChild<QLineEdit*>();
    ESamples->setObjectName(QStringLiteral("ESamples"));
    Label2->setBuddy(UDSamples);

    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(BtnClearGraph);
    Buttons->addStretch(1);
    Buttons->addWidget(Label2);
    Buttons->addWidget(UDSamples);
    Buttons->addStretch(1);
    Buttons->addWidget(BtnSaveGraph);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addWidget(Chart, 1);
    Layout->addLayout(Buttons);

    connect(BtnClearGraph, &QPushButton::clicked, this, &TGraphPage::BtnClearGraphClick);
    connect(BtnSaveGraph, &QPushButton::clicked, this, &TGraphPage::BtnSaveGraphClick);
    // Every change of the count, typed or stepped, redraws at once with new walks, as a click on
    // Clear does.
    connect(UDSamples, &QSpinBox::valueChanged, this, &TGraphPage::BtnClearGraphClick);
}

void TGraphPage::BtnClearGraphClick() {
    const int Samples = UDSamples->value();
    const TRandomWalks Walks = RandomWalks(Samples, GraphRandom());
    Series1->replace(Points(Walks.A));
    Series2->replace(Points(Walks.B));
    Series3->replace(Points(Walks.C));
    // The maximum is Samples while the last point lies at Samples - 1, so the axis ends one step
    // past the last point. The label step is recomputed for the new width.
    BottomAxis->setMax(Samples);
    BottomAxis->setTickInterval(BottomInterval(Samples));
}

} // namespace varnos
