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

    void ShowExcLog(int mode);
    // A row the pass has just written joins the end of the open list, whatever its order and filter.
    void appendExcLogRow(const store::ExecLogEntry& entry);

    QWidget* buttonPanel() const;
    QTableView* grid() const;

private:
    void btnShowAllClick();
    void btnDelRecordClick();
    void btnDelAllClick();
    void selectFirstRow();
    store::ExecLog& log() const;

    std::unique_ptr<store::ExecLog> m_log;
    QString m_unavailable;
    ExecLogModel* m_model = nullptr;
    QWidget* m_pnlLog = nullptr;
    QTableView* m_dbg = nullptr;
    QLabel* m_statLog = nullptr;
};

} // namespace vendrel::app
