// The "操作明细" page over a year of six busy shops: 500,000 rows of the activity record (relisted,
// recommended, withdrawn and rated items over 365 days). Times opening the page (the first page of
// rows and the account box) and each kind of filter, as the user changes it, up to the moment the
// list shows its first rows; the goal is at most 200 ms for each.
//
// Usage: bench_activity_page [rows] (default 500000). The data file is made once in the system's
// temporary folder and kept for later runs (vendrel-bench-activity-<rows>.mdb). Runs offscreen
// unless QT_QPA_PLATFORM says otherwise.

#include "ActivityModel.h"
#include "ActivityPage.h"

#include "store/ActivityLog.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/ExecLog.h"
#include "store/Schema.h"
#include "store/SystemClock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vendrel;
namespace fs = std::filesystem;

// One key both creates and opens the file, so a file kept from an earlier run opens only with the
// same key.
constexpr const char* kKey = "bench-key";
constexpr int kAccounts = 6;
constexpr int kDays = 365;

// A fixed "now" makes the generated dates, and the page that is given this clock, the same on
// every run.
class FixedClock : public store::Clock {
public:
    store::DateTime now() const override { return store::makeDateTime(2025, 12, 31, 20, 0); }
};

const char* const kWords[] = {"羊毛",   "纯棉", "真丝", "加厚", "韩版", "修身", "保暖",
                              "复古",   "新款", "特价", "大衣", "衬衫", "围巾", "茶具",
                              "保温杯", "手链", "皮鞋", "背包", "台灯", "抱枕"};

// Every day each shop works a few passes: relistings in bulk, a few recommendations, a withdrawal
// now and then, and ratings.
void makeFile(const fs::path& file, int rows) {
    // Creates the file, runs every statement of the schema, then writes all rows in a single
    // transaction.
    auto db = store::Database::create(file, kKey);
    for (const auto& statement : store::deliveredSchema())
        db->exec(statement);
    std::mt19937 random(42);
    // 365 days counted back from the fixed now (2025-12-31 20:00) puts the first pass at
    // 2024-12-31 20:00.
    const std::chrono::milliseconds span = std::chrono::hours(24) * kDays;
    const store::DateTime first = FixedClock().now() - span;
    const int perPass = 40;
    // Passes = rows / 40, rounded up: 500,000 rows give 12,500 passes, and 100 rows give 3 passes,
    // the last of which holds 20.
    const int passes = (rows + perPass - 1) / perPass;
    int written = 0;
    db->transaction([&] {
        store::ExecLog log(*db);
        store::ActivityLog activity(*db);
        for (int p = 0; p < passes && written < rows; ++p) {
            // Passes cycle through shop1 to shop6, so each shop gets every sixth pass.
            const std::string account = "shop" + std::to_string(p % kAccounts + 1);
            // Spaces the passes evenly over the year; with 12,500 passes they fall about 42
            // minutes apart.
            const store::DateTime at = first + span * p / passes;
            // Each pass writes one execution-log entry, and its id ties all of that pass's
            // activity rows to it.
            const long long pass = log.writeExecLog(account, "上架 30 件,推荐 6 件,评价 3 件", true, at).id;
            std::vector<store::ActivityEntry> done;
            for (int i = 0; i < perPass && written < rows; ++i, ++written) {
                // Ids fall between 500000000000 and 500099999999; repeated ids can occur.
                const std::string id = std::to_string(500000000000LL + random() % 100000000);
                const std::string title = std::string(kWords[random() % 10]) + kWords[10 + random() % 10] +
                                          " " + std::to_string(random() % 1000) + "号 包邮";
                store::ActivityEntry e;
                // In each pass of 40, rows 0 to 29 are relistings, 30 to 35 recommendations, 36 a
                // withdrawal and 37 to 39 ratings; the last pass can stop early at the row limit.
                if (i < 30)
                    e = store::ActivityEntry::relisted(static_cast<int>(random() % 8), id, title,
                                                       std::to_string(random() % 50), random() % 20 == 0);
                else if (i < 36)
                    e = store::ActivityEntry::recommended(id, title, false);
                else if (i < 37)
                    e = store::ActivityEntry::withdrawn(id, title);
                else
                    e = store::ActivityEntry::rated(std::to_string(90000000000LL + random()), title,
                                                    "谢谢惠顾，欢迎再来！");
                e.account = account;
                // Rows within a pass are one second apart.
                e.doneAt = at + std::chrono::seconds(i);
                done.push_back(std::move(e));
            }
            // Each pass is appended inside the one transaction opened above.
            activity.append(pass, done);
        }
    });
}

// One printed line: the step's label, its time, and the model's row count after the step.
struct Timing {
    std::string what;
    double ms;
    int listed;
};

} // namespace

int main(int argc, char** argv) {
    // Defaults to offscreen so the benchmark also runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500000;
    const fs::path file =
        fs::temp_directory_path() / ("vendrel-bench-activity-" + std::to_string(rows) + ".mdb");
    // The file name carries the row count, so a different count makes a new file; a file left
    // half-made by a failed run is removed.
    if (!fs::exists(file)) {
        QElapsedTimer made;
        made.start();
        std::printf("making %s with %d rows ...\n", file.c_str(), rows);
        try {
            makeFile(file, rows);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_activity_page: %s\n", e.what());
            store::removeDatabaseFiles(file);
            return 1;
        }
        std::printf("made in %.1f s\n", static_cast<double>(made.elapsed()) / 1000);
    }

    FixedClock clock;
    std::vector<Timing> timings;
    QElapsedTimer timer;

    // The window is up before its page opens: the fonts of Chinese text are loaded by then.
    timer.start();
    {
        // Warming up the text rendering is timed and printed, but it is left out of the
        // slowest-step figure.
        QLabel warm(QStringLiteral("操作明细 羊毛大衣 2025-06-01"));
        warm.show();
        QApplication::processEvents();
    }
    timings.push_back(
        {"load the fonts (the window's start)", static_cast<double>(timer.nsecsElapsed()) / 1e6, 0});

    timer.restart();
    // Opening the file is timed on its own and is also left out of the slowest-step figure.
    auto db = store::Database::open(file, kKey);
    // Done once at the window's start (the key's derivation), not by the page.
    timings.push_back(
        {"open the data file (at the window's start)", static_cast<double>(timer.nsecsElapsed()) / 1e6, 0});
    timer.restart();
    app::ActivityPage page(clock);
    page.resize(900, 600);
    page.setDatabase(db.get(), {});
    page.show(); // reads the account box and the first page
    QApplication::processEvents();
    // The widgets are looked up by object name, so these strings must match the names that
    // ActivityPage gives them.
    auto* grid = page.findChild<QTableView*>(QStringLiteral("activityGrid"));
    // The static_cast relies on the grid's model being an ActivityModel itself.
    auto* model = static_cast<app::ActivityModel*>(grid->model());
    timings.push_back({"show the page", static_cast<double>(timer.nsecsElapsed()) / 1e6, model->rowCount()});

    auto* accounts = page.findChild<QComboBox*>(QStringLiteral("activityAccountBox"));
    auto* kinds = page.findChild<QComboBox*>(QStringLiteral("activityKindBox"));
    auto* dates = page.findChild<QCheckBox*>(QStringLiteral("activityDateBox"));
    auto* from = page.findChild<QDateEdit*>(QStringLiteral("activityFromDate"));
    auto* until = page.findChild<QDateEdit*>(QStringLiteral("activityUntilDate"));
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("activitySearchEdit"));

    // Restarts the timer, applies the change, processes the pending events so that the page can
    // refill the model, then records the elapsed time and the model's row count.
    const auto measure = [&](const std::string& what, const std::function<void()>& change) {
        timer.restart();
        change();
        QApplication::processEvents();
        timings.push_back({what, static_cast<double>(timer.nsecsElapsed()) / 1e6, model->rowCount()});
    };
    const auto searchFor = [&](const QString& text) {
        search->setText(text);
        // Emits returnPressed as pressing Enter would, without sending a key event.
        emit search->returnPressed();
    };
    measure("account shop3", [&] { accounts->setCurrentIndex(accounts->findText(QStringLiteral("shop3"))); });
    // The kind indices used in these steps are 0 for all, 1 for relist, 3 for withdraw and 4 for
    // rate, following the page's combo order.
    measure("account shop3 + kind withdraw", [&] { kinds->setCurrentIndex(3); });
    measure("kind rate, all accounts", [&] {
        accounts->setCurrentIndex(0);
        kinds->setCurrentIndex(4);
    });
    // Both dates are set before the box is checked, so the filter turns on with the final range
    // already in place.
    measure("all kinds, dates 2025-06-01..06-07", [&] {
        kinds->setCurrentIndex(0);
        from->setDate(QDate(2025, 6, 1));
        until->setDate(QDate(2025, 6, 7));
        dates->setChecked(true);
    });
    measure("dates + account shop5 + kind relist", [&] {
        accounts->setCurrentIndex(accounts->findText(QStringLiteral("shop5")));
        kinds->setCurrentIndex(1);
    });
    measure("search a common word (\"羊毛\")", [&] {
        dates->setChecked(false);
        accounts->setCurrentIndex(0);
        kinds->setCurrentIndex(0);
        searchFor(QStringLiteral("羊毛"));
    });
    measure("search a rare title (\"羊毛大衣 7号\")", [&] { searchFor(QStringLiteral("羊毛大衣 7号")); });
    measure("search a text no row holds", [&] { searchFor(QStringLiteral("没有这个宝贝")); });
    measure("search + account + date range", [&] {
        accounts->setCurrentIndex(accounts->findText(QStringLiteral("shop2")));
        from->setDate(QDate(2025, 3, 1));
        until->setDate(QDate(2025, 3, 31));
        dates->setChecked(true);
        searchFor(QStringLiteral("茶具"));
    });
    measure("one pass (double-click in the execution log)", [&] { page.showPass(6000); });
    // Clears the date, search and account filters, then scrolls to the end; the row count recorded
    // afterwards shows how many rows are listed.
    measure("scroll: the next page", [&] {
        dates->setChecked(false);
        searchFor(QString());
        accounts->setCurrentIndex(0);
        grid->scrollToBottom();
    });

    std::printf("%d rows, %d accounts, %d days\n", rows, kAccounts, kDays);
    double worst = 0;
    for (std::size_t i = 0; i < timings.size(); ++i) {
        const Timing& t = timings[i];
        std::printf("%-48s %8.1f ms  (%d rows listed)\n", t.what.c_str(), t.ms, t.listed);
        // Indices 0 and 1 (the fonts and the file opening) are window-start costs, so only the
        // page's own steps count toward the 200 ms goal.
        if (i > 1)
            worst = std::max(worst, t.ms);
    }
    std::printf("slowest step of the page %.1f ms; goal at most 200 ms\n", worst);
    return 0;
}
