#include "ExecStatsChart.h"

#include "Convert.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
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
    return toQDateTime(static_cast<store::DateTime>(day)).toString(QStringLiteral("MM-dd"));
}

// The top of the count axis: a multiple of four above the highest bar, so that its five ticks fall
// on whole numbers.
int axisTop(long long highest) {
    return static_cast<int>(std::max(4LL, (highest + 3) / 4 * 4));
}

} // namespace

ExecStatsChart::ExecStatsChart(QWidget* parent)
    : QWidget(parent), m_stats(fromQDateTime(QDateTime::currentDateTime())) {
    setObjectName(QStringLiteral("execStatsChart"));

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("statsTotal"));
    auto* accountLabel = new QLabel(tr("账号:"), this);
    m_accountBox = new QComboBox(this);
    m_accountBox->setObjectName(QStringLiteral("statsAccountBox"));
    m_accountBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    accountLabel->setBuddy(m_accountBox);

    m_relisted = new QBarSet(tr("上架"));
    m_recommended = new QBarSet(tr("推荐"));
    m_rated = new QBarSet(tr("评价"));
    auto* series = new QStackedBarSeries;
    series->append({m_relisted, m_recommended, m_rated});

    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->legend()->setAlignment(Qt::AlignTop);
    m_days = new QBarCategoryAxis;
    m_days->setLabelsAngle(-90);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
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
    m_view->setMinimumHeight(160);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 4, 0);
    top->addWidget(m_total, 1);
    top->addWidget(accountLabel);
    top->addWidget(m_accountBox);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);

    connect(m_accountBox, &QComboBox::currentIndexChanged, this, &ExecStatsChart::redraw);
    connect(series, &QStackedBarSeries::hovered, this,
            [this](bool hovering, int index, QBarSet*) { showDayTip(hovering, index); });

    fillAccountBox();
    redraw();
}

ExecStatsChart::~ExecStatsChart() = default;

std::optional<std::string> ExecStatsChart::account() const {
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
    if (m_stats.accounts().size() != known)
        fillAccountBox();
    redraw();
}

void ExecStatsChart::fillAccountBox() {
    const std::optional<std::string> chosen = account();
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
    QStringList days;
    QList<qreal> relisted, recommended, rated;
    long long highest = 0;
    for (const auto& day : m_shown) {
        days << dayText(day.day);
        relisted << static_cast<qreal>(day.counts.relisted);
        recommended << static_cast<qreal>(day.counts.recommended);
        rated << static_cast<qreal>(day.counts.rated);
        highest = std::max(highest, day.counts.total());
    }
    m_relisted->remove(0, m_relisted->count());
    m_relisted->append(relisted);
    m_recommended->remove(0, m_recommended->count());
    m_recommended->append(recommended);
    m_rated->remove(0, m_rated->count());
    m_rated->append(rated);
    m_days->setCategories(days);
    m_counts->setRange(0, axisTop(highest));

    const store::ChoreCounts sum = m_stats.total(account());
    m_total->setText(tr("近 %1 天: 上架 %2 件, 推荐 %3 件, 评价 %4 件")
                         .arg(m_shown.size())
                         .arg(sum.relisted)
                         .arg(sum.recommended)
                         .arg(sum.rated));
}

void ExecStatsChart::showDayTip(bool hovering, int index) {
    if (!hovering || index < 0 || index >= static_cast<int>(m_shown.size())) {
        QToolTip::hideText();
        return;
    }
    const store::DayCounts& day = m_shown[static_cast<std::size_t>(index)];
    QToolTip::showText(
        QCursor::pos(),
        tr("%1\n上架 %2 件\n推荐 %3 件\n评价 %4 件")
            .arg(toQDateTime(static_cast<store::DateTime>(day.day)).toString(QStringLiteral("yyyy-MM-dd")))
            .arg(day.counts.relisted)
            .arg(day.counts.recommended)
            .arg(day.counts.rated),
        m_view);
}

} // namespace vendrel::app
