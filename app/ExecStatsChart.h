#pragma once

#include "store/ExecStats.h"

#include <QWidget>

#include <optional>
#include <string>

class QBarSet;
class QCategoryAxis;
class QChartView;
class QComboBox;
class QLabel;
class QValueAxis;

namespace vendrel::app {

// Items relisted, recommended and rated per day over the last thirty days, as stacked bars, for all
// accounts or the one chosen in its box, with the sums of the range above them. The bars (and every
// object of Qt Charts) are made when the chart is first shown: most runs never open its page.
class ExecStatsChart : public QWidget {
    Q_OBJECT
public:
    explicit ExecStatsChart(QWidget* parent = nullptr);
    ~ExecStatsChart() override;

    // Shows a new tally; the chosen account stays chosen while the tally still names it.
    void setStats(store::ExecStats stats);
    // A row the pass has just written joins the tally.
    void addEntry(const store::ExecLogEntry& entry);

    const store::ExecStats& stats() const { return m_stats; }
    // The account shown, or nullopt for all of them.
    std::optional<std::string> account() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildChart();
    void fillAccountBox();
    void redraw();
    void showDayTip(bool hovering, int index);

    store::ExecStats m_stats;
    std::vector<store::DayCounts> m_shown;
    QComboBox* m_accountBox = nullptr;
    QLabel* m_total = nullptr;
    QWidget* m_placeholder = nullptr; // where the chart goes, until it is made
    QChartView* m_view = nullptr;
    QBarSet* m_relisted = nullptr;
    QBarSet* m_recommended = nullptr;
    QBarSet* m_rated = nullptr;
    QCategoryAxis* m_days = nullptr;
    QValueAxis* m_counts = nullptr;
};

} // namespace vendrel::app
