#pragma once

#include "store/ExecLog.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTableView;

namespace vendrel::store {
class Database;
}

namespace vendrel::app {

class ExecLogModel;

// The "执行记录" page: the execution-log grid, its three buttons and its own status line.
class ExecLogPage : public QWidget {
    Q_OBJECT
public:
    enum Mode { ExecutedView = 0, AllView = 1 };

    explicit ExecLogPage(QWidget* parent = nullptr);
    ~ExecLogPage() override;

    // The window's connection, or null when the data file did not open: the list then stays empty
    // and a delete reports why the data file is unavailable.
    void setDatabase(store::Database* db, const QString& unavailableText);

    void showExecLog(int mode);
    // A row the pass has just written joins the end of the open list, whatever its order and filter.
    void appendExecLogRow(const store::ExecLogEntry& entry);
    // Off while a pass runs: the buttons and the grid.
    void setEditingEnabled(bool enabled);

private:
    void showAll();
    void deleteSelected();
    void deleteAll();
    void selectFirstRow();
    store::ExecLog& log() const;

    std::unique_ptr<store::ExecLog> m_log;
    QString m_unavailable;
    ExecLogModel* m_model = nullptr;
    QWidget* m_buttons = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace vendrel::app
