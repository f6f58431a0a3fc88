/*
 * Shows the per-day chore tally as a sums line, an account box and stacked bars. The sums line and
 * box exist from construction, but the Qt Charts objects are made only on the first show, by
 * buildChart, which swaps them in for a placeholder. redraw is the one path from m_stats to the
 * screen: it always rewrites the sums and touches the bars only once m_view exists. m_shown keeps
 * the days last drawn so that hover tips read the same numbers the bars show. The box's choice
 * drives both the redraw and accountChanged.
 */
#include "ExecStatsChart.h"

#include "Convert.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace vendrel::app {

namespace {

// The date of a day of the tally as the axis writes it, "MM-dd".
QString dayText(long long day) {
    return toQDateTime(store::DateTime::fromDayNumber(day)).toString(QStringLiteral("MM-dd"));
}

constexpr int kChartMinimumHeight = 150;

// Thirty dates do not fit under the bars: every seventh day is named, counting back from today.
constexpr int kLabelEvery = 7;

// The top of the count axis: four steps of a round whole number (1, 2, 3, 4, 5, 6, 8, 10, 15, 20,
// 25, 30, ...) that reach the highest bar, so that the five ticks read as whole numbers.
long long axisTop(long long highest) {
    constexpr long long kTenths[] = {10, 15, 20, 25, 30, 40, 50, 60, 80};
    for (long long scale = 1;; scale *= 10) {
        for (const long long tenths : kTenths) {
            if (tenths * scale % 10 != 0)
                continue;
            const long long step = tenths * scale / 10;
            if (step * 4 >= highest)
                return step * 4;
        }
    }
}

} // namespace

ExecStatsChart::ExecStatsChart(QWidget* parent)
    : QWidget(parent), m_stats(fromQDateTime(QDateTime::currentDateTime())) {
    setObjectName(QStringLiteral("execStatsChart"));

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("statsTotal"));
    auto* accountLabel = new QLabel(tr("账号："), this);
    m_accountBox = new QComboBox(this);
    m_accountBox->setObjectName(QStringLiteral("statsAccountBox"));
    m_accountBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    accountLabel->setBuddy(m_accountBox);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 4, 0);
    top->addWidget(m_total, 1);
    top->addWidget(accountLabel);
    top->addWidget(m_accountBox);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    // Holds the chart's room until it is made, so that the page is divided as it will be shown.
    m_placeholder = new QWidget(this);
    m_placeholder->setMinimumHeight(kChartMinimumHeight);
    m_placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_placeholder, 1);

    // Qt calls slots in connection order, so the chart is redrawn for the new account before any
    // listener of accountChanged runs.
    connect(m_accountBox, &QComboBox::currentIndexChanged, this, &ExecStatsChart::redraw);
    connect(m_accountBox, &QComboBox::currentIndexChanged, this, &ExecStatsChart::accountChanged);

    // Nothing is chosen yet, so the box starts on the all-accounts item. redraw only sets the sums
    // line, as there is no view yet.
    fillAccountBox();
    redraw();
}

void ExecStatsChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_view doubles as the built flag, so later shows neither rebuild the chart nor redraw it.
    if (!m_view) {
        buildChart();
        redraw();
    }
}

void ExecStatsChart::buildChart() {
    m_relisted = new QBarSet(tr("上架"));
    m_recommended = new QBarSet(tr("推荐"));
    m_rated = new QBarSet(tr("评价"));
    auto* series = new QStackedBarSeries;
    series->append({m_relisted, m_recommended, m_rated});

    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    // The page is small: the plot gets every pixel the legend and labels leave.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setMargins(QMargins(2, 0, 10, 0));
    chart->legend()->setAlignment(Qt::AlignTop);
    m_days = new QCategoryAxis;
    m_days->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_days->setGridLineVisible(false);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_days->setLabelsFont(small);
    m_counts = new QValueAxis;
    m_counts->setLabelFormat(QStringLiteral("%d"));
    m_counts->setTickCount(5);
    m_counts->setLabelsFont(small);
    chart->addAxis(m_days, Qt::AlignBottom);
    chart->addAxis(m_counts, Qt::AlignLeft);
    series->attachAxis(m_days);
    series->attachAxis(m_counts);

    m_view = new QChartView(chart, this);
    m_view->setObjectName(QStringLiteral("statsChartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMinimumHeight(kChartMinimumHeight);

    // replaceWidget hands back the old layout item for the caller to delete. The placeholder
    // widget itself must still be deleted on its own line.
    delete layout()->replaceWidget(m_placeholder, m_view);
    delete m_placeholder;
    m_placeholder = nullptr;
    // A child added after its parent is already visible stays hidden until shown.
    m_view->show();
    // The hovered set is ignored, because the tip lists all three counts of that day.
    connect(series, &QStackedBarSeries::hovered, this,
            [this](bool hovering, int index, QBarSet*) { showDayTip(hovering, index); });
}

ExecStatsChart::~ExecStatsChart() = default;

std::optional<std::string> ExecStatsChart::account() const {
    // The all-accounts item carries no data, so its QVariant is invalid and reads as nullopt.
    const QVariant name = m_accountBox->currentData();
    if (!name.isValid())
        return std::nullopt;
    return fromQ(name.toString());
}

void ExecStatsChart::setStats(store::ExecStats stats) {
    m_stats = std::move(stats);
    fillAccountBox();
    redraw();
}

void ExecStatsChart::addEntry(const store::ExecLogEntry& entry) {
    const std::size_t known = m_stats.accounts().size();
    m_stats.add(entry);
    // The box is rebuilt only when the entry brought a new account name; otherwise only the bars
    // change.
    if (m_stats.accounts().size() != known)
        fillAccountBox();
    redraw();
}

void ExecStatsChart::fillAccountBox() {
    const std::optional<std::string> chosen = account();
    // Without the blocker, clear and addItem would fire currentIndexChanged and trigger redraws
    // and accountChanged midway. If the chosen name is gone, the box stays on the all-accounts
    // item added first.
    const QSignalBlocker quiet(m_accountBox);
    m_accountBox->clear();
    m_accountBox->addItem(tr("全部账号"));
    for (const auto& name : m_stats.accounts()) {
        m_accountBox->addItem(toQ(name), toQ(name));
        if (chosen && name == *chosen)
            m_accountBox->setCurrentIndex(m_accountBox->count() - 1);
    }
}

void ExecStatsChart::redraw() {
    m_shown = m_stats.perDay(account());
    const store::ChoreCounts sum = m_stats.total(account());
    // The day count is the length of the per-day list, e.g. thirty.
    m_total->setText(tr("近 %1 天：上架 %2 件，推荐 %3 件，评价 %4 件")
                         .arg(m_shown.size())
                         .arg(sum.relisted)
                         .arg(sum.recommended)
                         .arg(sum.rated));
    if (!m_view)
        return;
    QList<qreal> relisted, recommended, rated;
    long long highest = 0;
    for (const auto& day : m_shown) {
        relisted << static_cast<qreal>(day.counts.relisted);
        recommended << static_cast<qreal>(day.counts.recommended);
        rated << static_cast<qreal>(day.counts.rated);
        highest = std::max(highest, day.counts.total());
    }
    // The existing bar sets are emptied and refilled in place, so the series and axes stay
    // attached.
    m_relisted->remove(0, m_relisted->count());
    m_relisted->append(relisted);
    m_recommended->remove(0, m_recommended->count());
    m_recommended->append(recommended);
    m_rated->remove(0, m_rated->count());
    m_rated->append(rated);
    for (const QString& label : m_days->categoriesLabels())
        m_days->remove(label);
    // Starting at last % 7 makes the last bar always get a label. With 30 days, last is 29 and
    // labels fall on 1, 8, 15, 22 and 29.
    const int last = static_cast<int>(m_shown.size()) - 1;
    for (int i = last % kLabelEvery; i <= last; i += kLabelEvery)
        m_days->append(dayText(m_shown[static_cast<std::size_t>(i)].day), i);
    // Half a step on each side centres every bar on its own index, where AxisLabelsPositionOnValue
    // puts its label.
    m_days->setRange(-0.5, last + 0.5);
    m_counts->setRange(0, static_cast<qreal>(axisTop(highest)));
}

void ExecStatsChart::showDayTip(bool hovering, int index) {
    // Leaving a bar, or an index beyond the days drawn, hides the tip.
    if (!hovering || index < 0 || index >= static_cast<int>(m_shown.size())) {
        QToolTip::hideText();
        return;
    }
    const store::DayCounts& day = m_shown[static_cast<std::size_t>(index)];
    QToolTip::showText(
        QCursor::pos(),
        tr("%1\n上架 %2 件\n推荐 %3 件\n评价 %4 件")
            .arg(toQDateTime(store::DateTime::fromDayNumber(day.day)).toString(QStringLiteral("yyyy-MM-dd")))
            .arg(day.counts.relisted)
            .arg(day.counts.recommended)
            .arg(day.counts.rated),
        m_view);
}

} // namespace vendrel::app
