#include "automation/AccountPass.h"

#include "automation/AccountPreview.h"
#include "automation/Chore.h"
#include "automation/LoginCheck.h"
#include "automation/PassHost.h"
#include "automation/PassProgress.h"
#include "automation/RatingChore.h"
#include "automation/RelistChore.h"
#include "automation/Scheduler.h"
#include "automation/ShowcaseChore.h"
#include "base/Trim.h"
#include "market/Capture.h"
#include "market/Gbk.h"
#include "market/HttpSession.h"
#include "market/Login.h"
#include "market/SleepingPacer.h"
#include "store/Accounts.h"
#include "store/ActivityLog.h"
#include "store/ChoreCounts.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/ExecLog.h"
#include "store/WriteFailure.h"

#include <exception>
#include <optional>
#include <vector>

namespace vendrel::automation {

namespace {

constexpr int kTipHideMs = 4000;
const std::string kCrLf = "\r\n";

std::atomic<std::uint64_t> g_nextSerial{1};

std::unique_ptr<market::Pacer> makePacer(const PassConfig& config, market::StopSignal& stop) {
    if (config.makePacer)
        return config.makePacer(stop);
    return std::make_unique<market::SleepingPacer>(config.paceScale, stop);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

} // namespace

AccountPass::AccountPass(PassConfig config, PassHost& host)
    : m_config(std::move(config)), m_host(host), m_serial(g_nextSerial++),
      m_pacer(makePacer(m_config, m_stopSignal)), m_activity(m_config.clock.get()) {}

AccountPass::~AccountPass() {
    requestStop();
    join();
}

void AccountPass::start() {
    if (m_started.exchange(true))
        return; // one pass per worker
    // Cleared here rather than on the worker's thread: a stop requested right after start() must
    // not be lost.
    m_stopSignal.reset();
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void AccountPass::requestStop() {
    m_stopSignal.request();
}

void AccountPass::join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void AccountPass::run() {
    try {
        try {
            m_db = store::Database::open(m_config.dataFile, m_config.key);
        } catch (const store::DbError& e) {
            m_host.dataFileUnavailable(store::openFailureMessage(m_config.dataFile, e.what()));
        }
        if (!stopRequested() && m_db)
            passOverAccounts();
    } catch (const std::exception& e) {
        // A failure no chore guard caught (the accounts table, a capture that cannot be written)
        // ends the pass; the end steps below still run and the owner still hears of it.
        m_aborted = true;
        addRunLog("本次检查因错误中止：" + store::explainWriteFailure(e.what()));
    }
    m_runOnce = false;
    closeSession();
    m_db.reset();
    m_running = false;
    m_host.accountsWorked(m_outcomes);
    m_host.passDone(*this);
}

void AccountPass::passOverAccounts() {
    store::Accounts accounts(*m_db);
    m_accountCount = static_cast<int>(accounts.count());
    long long lastRowId = 0;
    while (!stopRequested()) {
        // Each account is read afresh from the worker's connection, one after the other in
        // insertion order, so that deletions and stamps address rows by rowid.
        const std::optional<store::Account> account = accounts.nextAfter(lastRowId);
        if (!account)
            break;
        lastRowId = m_rowId = account->rowId;
        ++m_accountNumber;
        if (base::trimmed(account->name).empty()) {
            if (!m_preview)
                accounts.deleteByRowId(m_rowId);
            continue;
        }
        if (!workAccount(*account))
            break;
    }
}

// Returns false when the pass is to stop.
bool AccountPass::workAccount(const store::Account& worked) {
    const std::string& account = worked.name;
    const std::string& password = worked.password;
    const store::AccountSettings& settings = worked.settings;
    m_account = account;
    m_activity.start(account);
    m_host.setCurrentUser(account);

    const store::DateTime now = m_config.clock.get().now();
    if (!Scheduler::insideTimeWindow(settings, now) && !m_runOnce)
        return true;
    const long long elapsedMs = Scheduler::elapsedSinceLastMs(worked.lastRun, now);
    if (elapsedMs < 0 && !m_preview)
        store::Accounts(*m_db).stampLastRun(m_rowId, now);
    if (!Scheduler::intervalElapsed(elapsedMs, settings.intervalMinutes) && !m_runOnce)
        return true;
    // A preview leaves the timetable alone: it neither waits nor makes anyone wait.
    Scheduler* const scheduler = m_preview ? nullptr : m_config.scheduler;
    if (scheduler && !m_runOnce && scheduler->waitingAfterFailedLogin(account, now))
        return true;

    addRunLog("正在检查 " + account + " 的设置.");
    if (!m_pacer->pause(800))
        return false;
    openSession();
    showStatus(account, " 正在登录...");
    reportProgress("登录", -1);
    m_captures = market::accountCaptureFolder(m_config.logPath, account);
    const market::LoginResult login = market::login(*m_session, m_config.hosts, market::utf8ToGbk(account),
                                                    market::utf8ToGbk(password), *m_pacer, m_captures);
    AccountOutcome outcome;
    outcome.account = account;
    outcome.ratingOn = settings.autoRate;
    if (!login.success) {
        // A login cut short by the stop request is not the account's failure.
        if (stopRequested())
            return false;
        const std::string text = loginFailureText(login);
        m_failedLogins++;
        outcome.result = AccountOutcome::Result::LoginFailed;
        outcome.loginFailure = text;
        outcome.loginReason = login.reason;
        m_outcomes.push_back(outcome);
        showStatus(account, text);
        if (m_preview) {
            AccountPreview preview;
            preview.account = account;
            preview.loginFailure = text;
            reportPreview(preview);
            return m_pacer->pause(500);
        }
        std::string retry;
        if (scheduler) {
            const store::DateTime retryAt =
                scheduler->loginFailed(account, m_config.clock.get().now(), settings.intervalMinutes);
            retry = "，下次自动登录不早于 " + store::formatDateTime(retryAt);
        }
        addRunLog(account + " " + text + retry);
        writeExecLog(account, text, true);
        // The session stays: the next account of the pass signs in on it.
        return m_pacer->pause(500);
    }
    if (stopRequested())
        return false;
    if (scheduler)
        scheduler->loginSucceeded(account);

    ChoreContext context{*m_session,
                         m_config,
                         *m_pacer,
                         m_stopSignal,
                         *m_db,
                         account,
                         password,
                         [this] { return currentSettings(); },
                         [this, account](const std::string& text) {
                             showStatus(account, text);
                             // A chore shows a status whenever its count changes.
                             if (m_chore)
                                 reportProgress(m_chore->name(), m_chore->count());
                         },
                         [this](const std::string& text) { addRunLog(text); }};
    context.captures = m_captures;
    AccountPreview preview;
    preview.account = account;
    if (m_preview)
        context.preview = &preview;
    else if (m_config.recordActivity)
        context.activity = &m_activity;

    int relisted = 0, rated = 0, recommended = 0;
    const bool autoRate = settings.autoRate;
    // Returns false when a stop ended the chores; what they counted until then stays counted.
    const auto runChores = [&]() -> bool {
        showStatus(account, " 正在检查需要上架的宝贝...");
        if (!m_pacer->pause(500))
            return false;
        addRunLog("正在检查 " + account + " 的上架设置.");
        RelistChore relist(context);
        relisted = runGuarded(relist, outcome);
        if (stopRequested())
            return false;

        if (autoRate) {
            if (!m_pacer->pause(800))
                return false;
            showStatus(account, " 正在检查需要评价的交易...");
            addRunLog("正在检查 " + account + " 的评价设置.");
            RatingChore rating(context);
            rated = runGuarded(rating, outcome);
        }
        if (stopRequested())
            return false;

        showStatus(account, " 正在检查需要推荐的宝贝...");
        addRunLog("正在检查 " + account + " 的推荐设置.");
        if (!m_pacer->pause(800))
            return false;
        ShowcaseChore showcase(context);
        recommended = runGuarded(showcase, outcome);
        return !stopRequested();
    };
    const bool finished = runChores();
    outcome.relisted = relisted;
    outcome.recommended = recommended;
    outcome.rated = rated;
    outcome.result = AccountOutcome::resultOf(relisted, recommended, rated, !outcome.failures.empty());
    outcome.cutShort = !finished;

    if (m_preview) {
        if (!finished)
            return false;
        m_outcomes.push_back(outcome);
        // Nothing of the account changes: no balloon, no execution-log row, no stamp.
        preview.ratingOn = autoRate;
        reportPreview(preview);
        closeSession();
        return m_pacer->pause(2500);
    }
    // What the marketplace took before a stop is kept like any other work; an account a stop
    // reached before anything was done leaves no trace and is worked again by the next pass.
    const bool workDone = outcome.didSomething() || !m_activity.entries().empty();
    if (!finished && !workDone)
        return false;
    m_outcomes.push_back(outcome);

    const std::string ratingPart =
        autoRate ? "评价 " + std::to_string(rated) + " 件" : std::string("您没有使用自动评价功能");
    const std::string summary = "上架 " + std::to_string(relisted) + " 件" + kCrLf + "推荐 " +
                                std::to_string(recommended) + " 件" + kCrLf + ratingPart;
    const bool didSomething = outcome.didSomething();
    if (finished && settings.showNotice && didSomething) {
        // The happy notice only for an account that went through: a failure after some work is
        // told with the failure, not under "亲爱的". The run log says what was done either way.
        if (!outcome.failed())
            m_host.showTip("亲爱的 " + account, summary, kTipHideMs);
        addRunLog(account + " 本次上架 " + std::to_string(relisted) + " 件,推荐 " +
                  std::to_string(recommended) + " 件,评价 " + std::to_string(rated) + " 件.");
    }
    // The marks follow the counts, which the statistics read as before.
    std::string remark = replaceAll(summary, kCrLf, ",");
    if (!finished)
        remark += store::kRemarkCutShort;
    if (outcome.failed())
        remark += std::string(store::kRemarkFailureSeparator) + outcome.failureList();
    writeExecLog(account, remark, finished ? didSomething : workDone);
    // A cut-short account keeps its old stamp: the rest of its work is due at the next pass.
    if (finished) {
        try {
            store::Accounts(*m_db).stampLastRun(m_rowId, m_config.clock.get().now());
        } catch (const store::DbError& e) {
            addRunLog(account + " 记录执行时间失败：" + store::explainWriteFailure(e.what()));
        }
    }
    closeSession();
    if (outcome.failed())
        addRunLog(account + " 本次" + outcome.failureDetails());
    if (!finished) {
        addRunLog(account + " 的检查中途停止，已做的记入执行记录：" + remark + kCrLf);
        return false;
    }
    addRunLog(account + " 检查完毕." + kCrLf);
    return m_pacer->pause(2500);
}

void AccountPass::reportProgress(const std::string& step, int count) {
    m_host.progress({m_accountNumber, m_accountCount, m_account, step, count});
}

void AccountPass::reportPreview(const AccountPreview& preview) {
    addRunLog(preview.text() + kCrLf);
    m_host.previewReady(preview);
}

int AccountPass::runGuarded(Chore& chore, AccountOutcome& outcome) {
    m_chore = &chore;
    reportProgress(chore.name(), 0);
    try {
        chore.run();
    } catch (const std::exception& e) {
        if (!stopRequested()) {
            const std::string reason = store::explainWriteFailure(e.what());
            addRunLog(m_account + " " + chore.name() + "出错：" + reason);
            chore.fail(chore.name() + "出错", reason);
        }
    }
    m_chore = nullptr;
    outcome.failures.insert(outcome.failures.end(), chore.failures().begin(), chore.failures().end());
    return chore.count();
}

void AccountPass::showStatus(const std::string& account, const std::string& text) {
    m_host.showStatus("   " + account + text);
}

void AccountPass::addRunLog(const std::string& text) {
    m_host.addRunLog(text);
}

void AccountPass::openSession() {
    if (!m_session) {
        m_session = std::make_unique<market::HttpSession>(&m_stopSignal, m_config.timeoutMs,
                                                          m_config.requestDeadlineMs);
        m_session->setCaFile(m_config.caFile);
    }
}

void AccountPass::closeSession() {
    m_session.reset();
}

void AccountPass::writeExecLog(const std::string& account, const std::string& remark, bool executed) {
    // A row that cannot be written costs the row, not the pass.
    try {
        std::string flagFailure, activityFailure;
        std::vector<store::ActivityEntry> done = m_activity.take();
        store::ExecLogEntry entry;
        // One transaction: the row and the activity record of its execution are there together or
        // not at all. A record that cannot be written costs the record, not the row.
        m_db->transaction([&] {
            entry = store::ExecLog(*m_db).writeExecLog(account, remark, executed, m_config.clock.get().now(),
                                                       &flagFailure);
            try {
                store::ActivityLog activity(*m_db);
                activity.nameWithdrawn(done);
                activity.append(entry.id, done);
            } catch (const store::DbError& e) {
                activityFailure = e.what();
            }
        });
        if (!flagFailure.empty())
            addRunLog(account + " 执行记录的标记未能写入：" + store::explainWriteFailure(flagFailure));
        if (!activityFailure.empty())
            addRunLog(account + " 操作明细未能写入：" + store::explainWriteFailure(activityFailure));
        m_host.execLogWritten(entry);
    } catch (const store::DbError& e) {
        m_lostExecLogRows++;
        addRunLog(account + " 执行记录未能写入：" + store::explainWriteFailure(e.what()));
    }
}

store::AccountSettings AccountPass::currentSettings() const {
    if (auto account = store::Accounts(*m_db).byRowId(m_rowId))
        return account->settings;
    throw store::DbError("the account " + m_account + " is no longer in the data file");
}

} // namespace vendrel::automation
