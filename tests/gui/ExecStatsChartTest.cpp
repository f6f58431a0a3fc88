// The statistics chart of the "执行记录" page: the bars per day, the account box and the sums.
#include "ExecStatsChart.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QStackedBarSeries>
#include <QTest>
#include <QValueAxis>

#include <cmath>

using namespace vendrel;
using app::ExecStatsChart;
using store::makeDateTime;

namespace {

const std::string kLoginFailed = "登录失败！请检查您的用户名、密码或网络: 连接超时";

// 2024-03-31: the thirty days run from 03-02 to 03-31.
const store::DateTime kToday = makeDateTime(2024, 3, 31, 15, 0);

store::ExecLogEntry row(const std::string& name, const std::string& remark, store::DateTime at) {
    return {0, at, name, remark, true};
}

store::ExecStats twoShops() {
    store::ExecStats stats(kToday);
    stats.add(row("shop", "上架 3 件,推荐 2 件,评价 1 件", makeDateTime(2024, 3, 30, 9, 0)));
    stats.add(row("Shop", "上架 5 件,推荐 1 件,您没有使用自动评价功能", makeDateTime(2024, 3, 30, 10, 0)));
    stats.add(row("shop", "上架 0 件,推荐 6 件,评价 0 件", makeDateTime(2024, 3, 2, 8, 0)));
    stats.add(row("idle", kLoginFailed, makeDateTime(2024, 3, 31, 8, 0)));
    return stats;
}

QStackedBarSeries* series(const ExecStatsChart& chart) {
    auto* view = chart.findChild<QChartView*>(QStringLiteral("statsChartView"));
    return qobject_cast<QStackedBarSeries*>(view->chart()->series().value(0));
}

// The bars of one set ("上架", "推荐" or "评价") from the oldest day to today.
QList<qreal> bars(const ExecStatsChart& chart, const QString& label) {
    for (QBarSet* set : series(chart)->barSets())
        if (set->label() == label) {
            QList<qreal> values;
            for (int i = 0; i < set->count(); ++i)
                values << set->at(i);
            return values;
        }
    qFatal("no bar set %s", qPrintable(label));
}

QList<qreal> zerosWith(std::initializer_list<std::pair<int, qreal>> values) {
    QList<qreal> result(30, 0);
    for (const auto& [index, value] : values)
        result[index] = value;
    return result;
}

QStringList boxItems(const ExecStatsChart& chart) {
    auto* box = chart.findChild<QComboBox*>(QStringLiteral("statsAccountBox"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void choose(ExecStatsChart& chart, const QString& name) {
    auto* box = chart.findChild<QComboBox*>(QStringLiteral("statsAccountBox"));
    box->setCurrentIndex(box->findText(name));
}

QString totalText(const ExecStatsChart& chart) {
    return chart.findChild<QLabel*>(QStringLiteral("statsTotal"))->text();
}

QValueAxis* countAxis(const ExecStatsChart& chart) {
    for (QAbstractAxis* axis : series(chart)->attachedAxes())
        if (axis->orientation() == Qt::Vertical)
            return qobject_cast<QValueAxis*>(axis);
    qFatal("no count axis");
}

} // namespace

class ExecStatsChartTest : public QObject {
    Q_OBJECT
private slots:
    void barsPerDayForAllAndForOneAccount();
    void chosenAccountSurvivesRefreshesWhileItIsThere();
};

void ExecStatsChartTest::barsPerDayForAllAndForOneAccount() {
    ExecStatsChart chart;
    chart.setStats(twoShops());
    // Until it is first shown the chart is only its sums: no object of Qt Charts is made.
    QVERIFY(!chart.findChild<QChartView*>());
    QCOMPARE(totalText(chart), QStringLiteral("近 30 天：上架 8 件，推荐 9 件，评价 1 件"));
    chart.resize(520, 260);
    chart.show();
    QVERIFY(chart.findChild<QChartView*>()->isVisible());

    // Thirty bars; every seventh day is named under its bar, counting back from today.
    auto* days = qobject_cast<QCategoryAxis*>(series(chart)->attachedAxes().value(0));
    QVERIFY(days);
    QCOMPARE(days->categoriesLabels(), (QStringList{"03-03", "03-10", "03-17", "03-24", "03-31"}));
    QCOMPARE(days->endValue(QStringLiteral("03-03")), 1.0);
    QCOMPARE(days->endValue(QStringLiteral("03-31")), 29.0);
    QCOMPARE(days->min(), -0.5);
    QCOMPARE(days->max(), 29.5);

    QCOMPARE(boxItems(chart), (QStringList{"全部账号", "Shop", "idle", "shop"}));
    QCOMPARE(bars(chart, "上架"), zerosWith({{28, 8}}));
    QCOMPARE(bars(chart, "推荐"), zerosWith({{0, 6}, {28, 3}}));
    QCOMPARE(bars(chart, "评价"), zerosWith({{28, 1}}));
    QCOMPARE(totalText(chart), QStringLiteral("近 30 天：上架 8 件，推荐 9 件，评价 1 件"));
    // The highest stacked bar (03-30: 8 + 3 + 1) stays inside the axis, whose five ticks are whole.
    const QValueAxis* counts = countAxis(chart);
    QCOMPARE(counts->min(), 0.0);
    QVERIFY(counts->max() >= 12);
    QCOMPARE(counts->tickCount(), 5);
    QCOMPARE(std::fmod(counts->max(), 4.0), 0.0);

    choose(chart, "shop");
    QCOMPARE(chart.account(), std::optional<std::string>("shop"));
    QCOMPARE(bars(chart, "上架"), zerosWith({{28, 3}}));
    QCOMPARE(bars(chart, "推荐"), zerosWith({{0, 6}, {28, 2}}));
    QCOMPARE(totalText(chart), QStringLiteral("近 30 天：上架 3 件，推荐 8 件，评价 1 件"));

    choose(chart, "idle"); // only a failed login: an account with nothing done
    QCOMPARE(bars(chart, "上架"), zerosWith({}));
    QCOMPARE(totalText(chart), QStringLiteral("近 30 天：上架 0 件，推荐 0 件，评价 0 件"));

    choose(chart, "全部账号");
    QCOMPARE(chart.account(), std::nullopt);
    QCOMPARE(bars(chart, "上架"), zerosWith({{28, 8}}));
}

void ExecStatsChartTest::chosenAccountSurvivesRefreshesWhileItIsThere() {
    ExecStatsChart chart;
    chart.show();
    chart.setStats(twoShops());
    choose(chart, "Shop");

    chart.setStats(twoShops());
    QCOMPARE(chart.account(), std::optional<std::string>("Shop"));
    QCOMPARE(bars(chart, "上架"), zerosWith({{28, 5}}));

    // A row of a new account joins the box without changing what is shown; a row of the shown
    // account joins its bars.
    chart.addEntry(row("new", "上架 7 件,推荐 0 件,评价 0 件", makeDateTime(2024, 3, 31, 16, 0)));
    QCOMPARE(boxItems(chart), (QStringList{"全部账号", "Shop", "idle", "new", "shop"}));
    QCOMPARE(chart.account(), std::optional<std::string>("Shop"));
    chart.addEntry(row("Shop", "上架 2 件,推荐 0 件,评价 4 件", makeDateTime(2024, 3, 31, 16, 5)));
    QCOMPARE(bars(chart, "上架"), zerosWith({{28, 5}, {29, 2}}));
    QCOMPARE(bars(chart, "评价"), zerosWith({{29, 4}}));

    // After the log was emptied the account is gone: the chart shows all accounts (none).
    chart.setStats(store::ExecStats(kToday));
    QCOMPARE(boxItems(chart), QStringList{"全部账号"});
    QCOMPARE(chart.account(), std::nullopt);
    QCOMPARE(bars(chart, "上架"), zerosWith({}));
    QCOMPARE(totalText(chart), QStringLiteral("近 30 天：上架 0 件，推荐 0 件，评价 0 件"));
}

QTEST_MAIN(ExecStatsChartTest)
#include "ExecStatsChartTest.moc"
