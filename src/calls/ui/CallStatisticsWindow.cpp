/*
 * Turns the rows of a call list into a window with four charts under a line of totals, and prints
 * that picture or saves it as PNG. StartCallStatistics() computes the figures and hands them in a
 * StatisticsStart to the factory in statisticsModule(), which moves them into a new
 * CallStatisticsDialog. The dialog's constructor builds the charts once from these figures.
 * Printing and saving both go through picture(), which renders the child widget charts_ and so
 * leaves the buttons out.
 */
#include "calls/ui/CallStatisticsWindow.h"

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyDialogWindow.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "calls/CallExport.h"
#include "calls/ui/PrintDialog.h"
#include "data/DataFiles.h"
#include "data/FileAccess.h"
#include "pages/ui/PageHelpers.h"
#include "platform/File.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <filesystem>

namespace orvel {
namespace {

constexpr int kChartWidth = 460;
constexpr int kChartHeight = 300;
// Amounts arrive in pfennigs: 132 is drawn as 1.32 DM.
constexpr double kPfennigPerMark = 100.0;

// The factory's input, passed through a void pointer. It lives on the stack of
// StartCallStatistics(), and the factory moves the figures and the file name out of it, so one
// object serves one dialog.
struct StatisticsStart {
    AppContext& context;
    CallListKind kind;
    CallStatistics stats;
    std::string recordFile;
};

RyResourceModule& statisticsModule() {
    static RyResourceModule module;
    // The factory captures nothing and takes its data from params, so one registration serves
    // later windows with other figures too.
    module.addDialogIfAbsent(DLG_CALL_STATISTICS, [](void* params) -> QWidget* {
        auto* start = static_cast<StatisticsStart*>(params);
        return new CallStatisticsDialog(start->context, start->kind, std::move(start->stats),
                                        std::move(start->recordFile));
    });
    return module;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Wraps a finished chart in a view, which takes ownership of it. The legend goes because each
// chart here has a single series, which the title already names.
QChartView* chartView(QChart* chart, const QString& title) {
    chart->setTitle(title);
    chart->legend()->hide();
    // Without animations a chart has its final shape whenever picture() renders it.
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(kChartWidth, kChartHeight);
    return view;
}

/// Category labels are many (24 hours, every subscriber): a small face keeps them readable.
void smallLabels(QAbstractAxis* axis) {
    QFont font = axis->labelsFont();
    font.setPointSizeF(7);
    axis->setLabelsFont(font);
}

/// A value axis from 0 with round steps, whole numbers where the values are counts.
QValueAxis* valueAxis(double highest, bool counts) {
    constexpr int kFewCounts = 5;
    auto* axis = new QValueAxis;
    smallLabels(axis);
    // Some room above the highest value, so that a point on it is not cut by the frame.
    constexpr double kHeadroom = 1.05;
    // Small counts get one tick per whole number: a highest value of 3 gives the range 0 to 4 with
    // 5 ticks. Fractional steps would print the same number twice under the "%d" format. A highest
    // value of 0 gives 0 to 1.
    if (counts && highest < kFewCounts) {
        const int top = static_cast<int>(highest) + 1;
        axis->setRange(0, top);
        axis->setTickCount(top + 1);
    } else {
        // The lower bound of 0.01 keeps the range from being empty when all amounts are 0. A
        // highest value of 200 becomes 210 before the rounding to nice numbers.
        axis->setRange(0, std::max(highest * kHeadroom, 0.01));
        axis->applyNiceNumbers();
    }
    axis->setLabelFormat(counts ? QStringLiteral("%d") : QStringLiteral("%.2f"));
    return axis;
}

QChartView* barChart(const QString& title, const QStringList& categories,
                     const QList<qreal>& values, bool counts, bool horizontal = false) {
    // Ownership moves upwards: the series takes the set, and the chart takes the series and the
    // axes, so nothing here needs deleting.
    auto* set = new QBarSet(title);
    set->append(values);
    auto* chart = new QChart;
    QAbstractBarSeries* series = horizontal
                                     ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set);
    chart->addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    smallLabels(categoryAxis);
    // Qt cuts labels short on a guess of the room they have; the lines below give them room.
    categoryAxis->setTruncateLabels(false);
    // max_element() on an empty list returns end(), which must not be dereferenced, so a chart
    // without values counts as highest 0.
    const double highest = values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
    QValueAxis* values_ = valueAxis(highest, counts);
    // A horizontal chart swaps the sides: categories at the left, values along the bottom.
    chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values_, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    // A series can be attached only to axes the chart already has, and only once it belongs to the
    // chart itself; hence addSeries(), addAxis(), attachAxis() in this order.
    series->attachAxis(categoryAxis);
    series->attachAxis(values_);
    QChartView* view = chartView(chart, title);
    // Lying bars take the height their labels need.
    constexpr int kFrameHeight = 120;
    constexpr int kLineHeight = 16;
    // 20 categories need 120 + 16 * 20 = 440 pixels; 11 would need 296 and keep the usual 300.
    if (horizontal)
        view->setMinimumHeight(std::max(
            kChartHeight, kFrameHeight + kLineHeight * static_cast<int>(categories.size())));
    return view;
}

/// 24 category labels do not fit beside each other: the hours are a value axis labelled every
/// third hour, the bars standing on their hour.
QChartView* hourChart(const CallStatistics& stats) {
    constexpr int kLabelEvery = 3;
    auto* set = new QBarSet(QString());
    double highest = 0;
    for (const std::uint64_t calls : stats.callsPerHour) {
        // The position in the set is the hour: the first value stands at x = 0, the next at x = 1.
        set->append(static_cast<qreal>(calls));
        highest = std::max(highest, static_cast<double>(calls));
    }
    auto* series = new QBarSeries;
    series->append(set);
    auto* chart = new QChart;
    chart->addSeries(series);
    auto* hours = new QValueAxis;
    smallLabels(hours);
    // Bars are centred on their index, so half a unit on both sides keeps the outer ones whole: 24
    // hours give -0.5 to 23.5.
    hours->setRange(-0.5, static_cast<qreal>(stats.callsPerHour.size()) - 0.5);
    hours->setTickType(QValueAxis::TicksDynamic);
    // Ticks count from 0 and not from the range's start at -0.5, so the labels fall on 0, 3, 6 and
    // so on up to 21.
    hours->setTickAnchor(0);
    hours->setTickInterval(kLabelEvery);
    hours->setLabelFormat(QStringLiteral("%d"));
    hours->setGridLineVisible(false);
    QValueAxis* calls = valueAxis(highest, true);
    chart->addAxis(hours, Qt::AlignBottom);
    chart->addAxis(calls, Qt::AlignLeft);
    series->attachAxis(hours);
    series->attachAxis(calls);
    return chartView(chart, QStringLiteral("Gespräche je Stunde"));
}

QChartView* dayChart(const CallStatistics& stats) {
    auto* series = new QLineSeries;
    series->setPointsVisible(true);
    double highest = 0;
    for (const CallStatistics::Bar& day : stats.callsPerDay) {
        // The figures carry each day as text, so the label is read back into a date; its format
        // must stay the one that produces the label.
        const QDate date = QDate::fromString(qs(day.label), QStringLiteral("dd.MM.yyyy"));
        // Noon puts the point in the middle of its day on the time axis.
        series->append(static_cast<qreal>(QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch()),
                       static_cast<qreal>(day.value));
        highest = std::max(highest, static_cast<double>(day.value));
    }
    auto* chart = new QChart;
    chart->addSeries(series);
    auto* time = new QDateTimeAxis;
    smallLabels(time);
    time->setFormat(QStringLiteral("dd.MM.yy"));
    // One day gives 2 ticks, four days give 4, and thirty days stop at 6, which keeps the dates
    // from running into each other.
    time->setTickCount(std::clamp(static_cast<int>(stats.callsPerDay.size()), 2, 6));
    if (stats.callsPerDay.size() == 1) {
        // One day would be a range of nothing.
        const QDateTime day =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(series->at(0).x()));
        // A single 03.04.1997 is shown between 02.04. and 04.04., with the point in the middle.
        time->setRange(day.addDays(-1), day.addDays(1));
    }
    QValueAxis* calls = valueAxis(highest, true);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(calls, Qt::AlignLeft);
    series->attachAxis(time);
    series->attachAxis(calls);
    return chartView(chart, QStringLiteral("Gespräche je Tag"));
}

} // namespace

std::string StatisticsHeaderText(CallListKind kind, const CallStatistics& stats) {
    std::string text(ListKindTitle(kind));
    // Either date missing means there was no call to take a period from, so the totals are left
    // out as well.
    if (!stats.first || !stats.last)
        return text + ": keine Gespräche";
    text += " vom " + GermanDateText(*stats.first) + " bis " + GermanDateText(*stats.last) + ": ";
    text += stats.total.calls == 1 ? std::string("1 Gespräch")
                                   : std::to_string(stats.total.calls) + " Gespräche";
    if (kind == CallListKind::CALLS_LOG)
        text += ", " + std::to_string(stats.total.units) + " Einheiten";
    if (kind == CallListKind::CALLS_1000) {
        std::string duration = DurationSumText(stats.total.seconds);
        // Strips leading blanks from the sum, which would otherwise leave a gap inside the
        // sentence.
        duration.erase(0, duration.find_first_not_of(' '));
        text += ", Dauer " + duration;
    }
    // Together with the two cases above, CALLS_LOG shows units and amount, CALLS_1000 duration and
    // amount, and CALLS_75 the count alone.
    if (kind != CallListKind::CALLS_75)
        text += ", " + AmountSumText(stats.total.amount);
    return text;
}

CallStatisticsDialog::CallStatisticsDialog(AppContext& context, CallListKind kind,
                                           CallStatistics stats, std::string recordFile)
    : context_(context)
    , kind_(kind)
    , stats_(std::move(stats))
    , recordFile_(std::move(recordFile)) {
    charts_ = new QWidget(this);
    // Reads the members, because the stats parameter has already been moved from.
    header_ = new QLabel(qs(StatisticsHeaderText(kind_, stats_)), charts_);
    RySetWindowId(header_, ID_STATISTICS_HEADER);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);

    // CALLS_75 has no amounts to draw, so its first chart counts calls instead. The same flag
    // picks the values, the title and the number format of that chart.
    const bool amounts = kind_ != CallListKind::CALLS_75;
    // Lying bars, so that every label has room; a horizontal chart draws its first category
    // lowest, so the lists go in backwards to read from the top.
    QStringList subscribers;
    QList<qreal> perSubscriber;
    for (auto bar = stats_.perSubscriber.rbegin(); bar != stats_.perSubscriber.rend(); ++bar) {
        subscribers << qs(bar->label);
        perSubscriber << (amounts ? static_cast<qreal>(bar->value) / kPfennigPerMark
                                  : static_cast<qreal>(bar->value));
    }
    QStringList numbers;
    QList<qreal> calls;
    for (auto top = stats_.topNumbers.rbegin(); top != stats_.topNumbers.rend(); ++top) {
        // A number without a known name stands alone; otherwise the label reads "name (number)".
        numbers << (top->name.empty()
                        ? qs(top->number)
                        : QStringLiteral("%1 (%2)").arg(qs(top->name), qs(top->number)));
        calls << static_cast<qreal>(top->calls);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(barChart(amounts ? QStringLiteral("Betrag je Teilnehmer (DM)")
                                     : QStringLiteral("Gespräche je Teilnehmer"),
                             subscribers, perSubscriber, !amounts, true),
                    0, 0);
    grid->addWidget(dayChart(stats_), 0, 1);
    grid->addWidget(hourChart(stats_), 1, 0);
    grid->addWidget(barChart(QStringLiteral("Häufigste Rufnummern"), numbers, calls, true, true), 1,
                    1);
    auto* chartsLayout = new QVBoxLayout(charts_);
    chartsLayout->addWidget(header_);
    // The stretch gives extra height to the charts and leaves the header line at its own height.
    chartsLayout->addLayout(grid, 1);

    print_ = new QPushButton(PageText("~Drucken..."), this);
    RySetWindowId(print_, ID_STATISTICS_PRINT);
    picture_ = new QPushButton(PageText("Als ~Bild speichern..."), this);
    RySetWindowId(picture_, ID_STATISTICS_PICTURE);
    auto* help = new QPushButton(QStringLiteral("Hilfe"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {print_, picture_, help})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(charts_, 1);
    layout->addLayout(buttons);
    // Comes after both layouts are filled, since the size hint is made from their contents.
    resize(sizeHint());

    connect(print_, &QPushButton::clicked, this, &CallStatisticsDialog::print);
    connect(picture_, &QPushButton::clicked, this, &CallStatisticsDialog::savePicture);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowPageHelp(this, QString::fromLatin1(kStatisticsPanel)); });
}

QImage CallStatisticsDialog::picture() {
    // Drawn at twice the size on the screen, so that a printed page is not coarse.
    constexpr qreal kScale = 2.0;
    // A widget of 900 x 700 gives an image of 1800 x 1400 pixels. The device pixel ratio set next
    // lets the painter go on in the widget's own coordinates.
    QImage image(charts_->size() * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::white);
    QPainter painter(&image);
    // DrawChildren alone leaves out the widget's own background, so the white fill stays behind
    // the charts whatever the window's colours are.
    charts_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

void CallStatisticsDialog::print() {
    // The picture is taken now, at the charts' present size; the print dialog works on that image
    // and not on this window.
    StartPrintDialog(this, context_, PrintRequest::statistics(picture(), recordFile_));
}

void CallStatisticsDialog::savePicture() {
    // Proposes a file beside the record file. The same variable goes into the file dialog and then
    // names the file that is written; a result other than 0 ends without a message.
    std::string name =
        (std::filesystem::path(recordFile_).parent_path() / "Gesprächsstatistik.png").string();
    if (SelectFile(RyRef(this), name, "*.png", FileDialogKind::Save) != 0)
        return;
    // The PNG is encoded in memory first, because writeFileAtomically() takes the complete
    // contents in one piece.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture().save(&buffer, "PNG");
    // A picture saved over an older one replaces it only once it is complete.
    if (const ApiRet rc = writeFileAtomically(
            name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size()))))
        ReportFileError(RyRef(this), rc, "Bild speichern", name, kFileErrorHelpId, MB_CANCEL);
}

bool CallStatisticsDialog::event(QEvent* event) {
    // The help key is tried first; the base class sees an event only if it was not taken as a help
    // request.
    return HandlePageHelpKey(this, event, kStatisticsPanel) || QWidget::event(event);
}

RyDialogFrame* StartCallStatistics(QWidget* owner, AppContext& context, CallListKind kind,
                                   const RecordSelection& rows) {
    // The new window needs the frame context of its owner, so without an owner or a context
    // nothing is opened.
    RyFrameContext* parent = owner ? RyGetContext(RyRef(owner)) : nullptr;
    if (!parent)
        return nullptr;
    // createParams below points to this local object, so the dialog must be constructed before
    // this function returns.
    StatisticsStart start{context, kind, BuildCallStatistics(kind, rows), rows.fileName};
    RyDialogWindowParams params;
    params.owner = owner;
    params.title = "Statistik: " + std::string(ListKindTitle(kind));
    params.dialogId = DLG_CALL_STATISTICS;
    params.context = RyCreateContext(*parent, "", "Statistik");
    params.context->setHelpTable(parent->helpTable());
    params.module = &statisticsModule();
    params.createParams = &start;
    return RyCreateDialogWindow(std::move(params));
}

CallStatisticsDialog* CallStatisticsOf(RyDialogFrame* frame) {
    // Each step may be missing, and qobject_cast yields nullptr for a frame that holds some other
    // dialog.
    return frame && frame->secWindow()
               ? qobject_cast<CallStatisticsDialog*>(frame->secWindow()->dialog())
               : nullptr;
}

} // namespace orvel
