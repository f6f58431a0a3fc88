#pragma once

#include "store/ActivityLog.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace vendrel::store {
class Clock;
class Database;
} // namespace vendrel::store

namespace vendrel::app {

class ActivityModel;

// The "操作明细" page: what the passes did to the shops, one thing a row, newest first, filtered
// by account, date range, kind and a part of the title or id, or the rows of one pass; "导出"
// writes what the filter keeps as CSV.
class ActivityPage : public QWidget {
    Q_OBJECT
public:
    explicit ActivityPage(const store::Clock& clock, QWidget* parent = nullptr);
    ~ActivityPage() override;

    // The window's connection, or null when the data file did not open: the list stays empty and
    // the status says why.
    void setDatabase(store::Database* db, const QString& unavailableText);

    // Shows the rows of one pass (its execution-log ID), whatever the other filters say, until the
    // user clears it or changes a filter.
    void showPass(long long execLogId);
    // Reads the list again, the filter unchanged; also whenever the page is shown.
    void refresh();
    // The filter the controls make now.
    store::ActivityFilter filter() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter();
    void clearPass();
    void fillAccountBox();
    void showStatus();
    void exportList();

    const store::Clock& m_clock;
    std::unique_ptr<store::ActivityLog> m_activity;
    QString m_unavailable;
    std::optional<long long> m_pass;

    ActivityModel* m_model = nullptr;
    QComboBox* m_accountBox = nullptr;
    QComboBox* m_kindBox = nullptr;
    QCheckBox* m_dateBox = nullptr;
    QDateEdit* m_fromDate = nullptr;
    QDateEdit* m_untilDate = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QTimer* m_searchTimer = nullptr;
    QWidget* m_passBar = nullptr;
    QLabel* m_passText = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace vendrel::app
