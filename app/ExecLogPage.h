#pragma once

#include "store/ExecLog.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vendrel::store {
class Clock;
class Database;
} // namespace vendrel::store

namespace vendrel::app {

class ExecLogModel;
class ExecStatsChart;

// The "执行记录" page: the execution-log grid, its buttons, the chart of the last thirty days below
// the grid and its own status line. The chart's account box filters the grid too; "只看有操作的"
// hides the executions that did nothing, and unticked lists every execution, as "查看所有" does; "导出"
// writes the rows listed as CSV.
class ExecLogPage : public QWidget {
    Q_OBJECT
public:
    enum Mode { ExecutedView = 0, AllView = 1 };

    // The clock says which days the chart shows.
    explicit ExecLogPage(const store::Clock& clock, QWidget* parent = nullptr);
    ~ExecLogPage() override;

    // The window's connection, or null when the data file did not open: the list then stays empty
    // and a delete reports why the data file is unavailable.
    void setDatabase(store::Database* db, const QString& unavailableText);

    void showExecLog(int mode);
    // A row the pass has just written joins the open list where its order puts it (newest on top),
    // unless the account box or "只看有操作的" leaves it out.
    void appendExecLogRow(const store::ExecLogEntry& entry);
    // Off while a pass runs: the buttons and the grid.
    void setEditingEnabled(bool enabled);

signals:
    // A row was double-clicked: the activity record of that execution is wanted.
    void passActivated(long long execLogId);

private:
    void showAll();
    void deleteSelected();
    void exportList();
    // Whether a row belongs in the list under the account box and the switch.
    bool listed(const store::ExecLogEntry& entry) const;
    void deleteAll();
    void selectFirstRow();
    void showRecordCount();
    // The chart reads the whole log afresh, whatever the grid lists.
    void refreshStats();
    store::ExecLog& log() const;

    const store::Clock& m_clock;
    store::Database* m_db = nullptr;
    std::unique_ptr<store::ExecLog> m_log;
    int m_mode = ExecutedView;
    std::optional<std::string> m_account; // the chart's account box
    QString m_unavailable;
    ExecLogModel* m_model = nullptr;
    QWidget* m_buttons = nullptr;
    QTableView* m_grid = nullptr;
    QCheckBox* m_activeOnly = nullptr;
    QLabel* m_status = nullptr;
    QString m_countText; // the record count's wording, as the list was last filled
    ExecStatsChart* m_chart = nullptr;
};

} // namespace vendrel::app
