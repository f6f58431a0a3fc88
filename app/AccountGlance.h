#pragma once

#include "automation/AccountOutcome.h"
#include "store/DateTime.h"
#include "store/ExecLog.h"

#include <QObject>
#include <QString>

#include <optional>

class QListWidget;
class QTimer;

namespace vendrel::store {
class Clock;
class Database;
} // namespace vendrel::store

namespace vendrel::app {

class RunControl;

// The account list at a glance: beside each account's name the result of its last pass (an icon,
// the reason in the tooltip), when that pass was ("从未执行" before the first, which the execution log
// tells: the stored last execution of a new account lies back so that it is due at once) and when the
// account is due next, on the
// scheduler's own timetable. It decorates the settings page's list from outside and finds each
// item's account by the item's text, so the page keeps owning its items; whenever the page lists
// its accounts anew, after each pass and every half minute the decoration is brought up to date.
class AccountGlance : public QObject {
    Q_OBJECT
public:
    // The data an item carries besides its name (the tests read them).
    enum Role {
        ResultRole = Qt::UserRole + 40, // AccountOutcome::Result as an int; -1 before any pass of this run
        LastPassRole,                   // QDateTime of the last pass, invalid when unknown
        NextDueRole,                    // QDateTime the account is due next, invalid when never
        LinesRole,                      // the lines shown under the name
    };
    static constexpr int RefreshMs = 30000;

    AccountGlance(QListWidget* list, const RunControl& runControl, const store::Clock& clock,
                  QObject* parent = nullptr);

    // The window's connection, or null when the data file did not open.
    void setDatabase(store::Database* db) { m_db = db; }
    void refresh();

    // What each part of an item says, for an account and the time now.
    struct Glance {
        std::optional<automation::AccountOutcome> outcome; // a pass of this run
        std::optional<store::ExecLogEntry> lastRow;        // the account's newest execution-log row
        std::optional<store::DateTime> lastPass;
        std::optional<store::DateTime> nextDue;
    };
    // How the last execution went: this run's outcome, its counts first and then its failures; else
    // the remark of the newest execution-log row; else "从未执行".
    static QString resultText(const Glance& glance);
    // The lines under the name: the last pass and the next.
    static QString lines(const Glance& glance, store::DateTime now);
    static QString toolTip(const QString& name, const Glance& glance, long long intervalMinutes);

private:
    void refreshSoon();

    QListWidget* m_list;
    const RunControl& m_runControl;
    const store::Clock& m_clock;
    store::Database* m_db = nullptr;
    QTimer* m_timer = nullptr;
    bool m_refreshQueued = false;
};

} // namespace vendrel::app
