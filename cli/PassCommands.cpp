#include "PassCommands.h"

#include "CliContext.h"
#include "StopSignals.h"
#include "automation/AccountPass.h"
#include "automation/PassConfig.h"
#include "automation/PassHost.h"
#include "automation/Scheduler.h"
#include "base/RunLogStamp.h"
#include "store/Accounts.h"
#include "store/HomeLock.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>

namespace vendrel::cli {

std::string failureReport(const std::vector<automation::AccountOutcome>& outcomes) {
    int loginFailures = 0, choreFailures = 0;
    std::string details;
    for (const automation::AccountOutcome& outcome : outcomes) {
        if (!outcome.failed())
            continue;
        (outcome.result == automation::AccountOutcome::Result::LoginFailed ? loginFailures : choreFailures)++;
        details += "  " + outcome.account + ": " + outcome.failureDetails() + "\n";
    }
    std::string report;
    if (loginFailures > 0)
        report += std::to_string(loginFailures) + " 个账号登录失败\n";
    if (choreFailures > 0)
        report += std::to_string(choreFailures) + " 个账号的检查未能全部完成\n";
    return report + details;
}

namespace {

// The run log, status bar and notices of the window, printed. Lines of the worker and of the
// command's own thread never interleave.
class PrintingHost : public automation::PassHost {
public:
    // holdOpenFailure: the command reports a data file the pass cannot open itself, on its error
    // stream and in its exit status, instead of as a run-log line.
    // running: the command runs passes on the schedule (`run`), so a pass's end is reported as
    // running; `once` runs a forced pass without running and ends on the stopped text.
    // failures: where each pass's failed accounts are reported as it ends (`run`); none: the
    // command reports them itself.
    // wait: told of each pass's end.
    PrintingHost(std::ostream& out, const store::Clock& clock, CommandWait& wait, bool holdOpenFailure,
                 bool running, std::ostream* failures = nullptr)
        : m_out(out), m_clock(clock), m_wait(wait), m_holdOpenFailure(holdOpenFailure), m_running(running),
          m_failures(failures) {}

    void showStatus(const std::string& text) override {
        printLine("[status] " + store::formatDateTime(m_clock.now()) + text);
    }
    void addRunLog(const std::string& text) override {
        printLine(base::runLogStamp(store::toLocalTime(m_clock.now())) + "  " + withoutCr(text));
    }
    void showTip(const std::string& title, const std::string& text, int) override {
        std::string body = text;
        for (std::size_t pos = 0; (pos = body.find("\r\n", pos)) != std::string::npos;)
            body.replace(pos, 2, " / ");
        printLine("[tip] " + title + ": " + body);
    }
    void dataFileUnavailable(const std::string& message) override {
        {
            std::lock_guard lock(m_outMutex);
            m_openFailure = message;
        }
        if (!m_holdOpenFailure)
            PassHost::dataFileUnavailable(message);
    }
    void execLogWritten(const store::ExecLogEntry& entry) override {
        printLine("[exec-log] " + std::to_string(entry.id) + '\t' + store::formatDateTime(entry.executedAt) +
                  '\t' + entry.username + '\t' + entry.remark + '\t' + (entry.executed ? "1" : "0"));
    }
    void setCurrentUser(const std::string&) override {}
    void accountsWorked(const std::vector<automation::AccountOutcome>& outcomes) override {
        if (!m_failures)
            return;
        const std::string report = failureReport(outcomes);
        std::lock_guard lock(m_outMutex);
        *m_failures << report << std::flush;
    }
    void passDone(const automation::AccountPass&) override {
        // As the window: running only while running.
        showStatus(m_running ? " 程序运行中..." : "  程序已停止运行.");
        m_wait.passDone();
    }

    void printLine(const std::string& line) {
        std::lock_guard lock(m_outMutex);
        m_out << line << std::endl;
    }
    // Why the last pass could not open the data file; empty when it could.
    std::string openFailure() {
        std::lock_guard lock(m_outMutex);
        return m_openFailure;
    }

private:
    // The run log takes CR LF as a line break; the terminal needs only the LF.
    static std::string withoutCr(std::string text) {
        for (std::size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos;)
            text.erase(pos, 1);
        return text;
    }

    std::ostream& m_out;
    const store::Clock& m_clock;
    CommandWait& m_wait;
    const bool m_holdOpenFailure;
    const bool m_running;
    std::ostream* const m_failures;
    std::mutex m_outMutex;
    std::string m_openFailure;
};

// The accounts whose work a stop cut short after something was done: their execution-log rows say
// what, marked "；中途停止". Empty when there are none.
std::string cutShortReport(const automation::AccountPass& worker) {
    std::string names;
    for (const automation::AccountOutcome& outcome : worker.outcomes())
        if (outcome.cutShort)
            names += (names.empty() ? "" : ", ") + outcome.account;
    return names.empty() ? std::string() : "本次检查被中途停止，已做的已记入执行记录：" + names + "\n";
}

// Opens the data file once on this thread: refuses early when it cannot be opened, and brings an
// older file's columns up to date before the worker reads them. Makes the Log folder, as the
// window does at start-up: a login that cannot write its page capture ends the pass. The number
// of accounts, or -1.
long long prepareHome(CliContext& context) {
    auto db = context.openDataFile();
    if (!db)
        return -1;
    std::error_code ignored;
    std::filesystem::create_directories(context.home() / "Log", ignored);
    return store::Accounts(*db).count();
}

// One forced pass, or a preview, until its end or a stop signal.
int runForcedPass(CliContext& context, const std::vector<std::string>& args, bool preview) {
    if (!args.empty())
        return context.usageError(std::string(preview ? "preview" : "once") + " takes no arguments");
    const store::HomeLock lock(context.home());
    if (lock.state() != store::HomeLock::State::Held)
        return context.refuse(lock.refusal(context.home()));
    if (prepareHome(context) < 0)
        return ExitRefused;

    CommandWait wait;
    PrintingHost host(context.out(), context.clock(), wait, true, false);
    for (const std::string& warning : context.settings().warnings())
        host.addRunLog(warning);
    automation::PassConfig config =
        automation::passConfigFor(context.home(), context.settings(), context.clock());
    config.key = context.dataFileKey()->key; // opened with it above
    automation::AccountPass worker(std::move(config), host);
    worker.setRunOnce(true);
    worker.setPreview(preview);
    worker.start();
    while (wait.wait() != CommandWait::Wake::PassDone)
        worker.requestStop();
    worker.join();
    if (const std::string failure = host.openFailure(); !failure.empty())
        return context.refuse(failure);
    const std::string report = failureReport(worker.outcomes());
    context.err() << report;
    // Work that is not in the execution log, or was never done, is no success; it weighs more
    // than a failed sign-in or chore.
    if (worker.aborted())
        context.err() << "本次检查因错误中止（运行日志中写明原因）\n";
    if (worker.lostExecLogRows() > 0)
        context.err() << worker.lostExecLogRows() << " 条执行记录未能写入\n";
    const std::string cutShort = cutShortReport(worker);
    context.err() << cutShort;
    if (worker.aborted() || worker.lostExecLogRows() > 0 || !cutShort.empty())
        return ExitPassFailed;
    return report.empty() ? ExitOk : ExitAccountsFailed;
}

} // namespace

int runOnceCommand(CliContext& context, const std::vector<std::string>& args) {
    return runForcedPass(context, args, false);
}

int runPreviewCommand(CliContext& context, const std::vector<std::string>& args) {
    return runForcedPass(context, args, true);
}

int runRunCommand(CliContext& context, const std::vector<std::string>& args) {
    if (!args.empty())
        return context.usageError("run takes no arguments");
    const store::HomeLock lock(context.home());
    if (lock.state() != store::HomeLock::State::Held)
        return context.refuse(lock.refusal(context.home()));
    const long long accounts = prepareHome(context);
    if (accounts < 0)
        return ExitRefused;
    if (accounts == 0)
        return context.refuse("未添加账号，请先添加账号再使用！");

    CommandWait wait;
    PrintingHost host(context.out(), context.clock(), wait, false, true, &context.err());
    for (const std::string& warning : context.settings().warnings())
        host.addRunLog(warning);
    host.showStatus(" 程序运行中...");
    automation::Scheduler scheduler; // outlives the worker, which reports its logins to it
    std::unique_ptr<automation::AccountPass> worker;
    auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(scheduler.intervalMs());
    for (;;) {
        const auto untilTick =
            std::chrono::ceil<std::chrono::milliseconds>(nextTick - std::chrono::steady_clock::now());
        if (wait.wait(untilTick) == CommandWait::Wake::StopSignal)
            break;
        if (worker && !worker->running()) {
            worker->join();
            worker.reset();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now < nextTick)
            continue;
        nextTick = now + std::chrono::milliseconds(scheduler.intervalMs());
        // A tick that finds a pass running does nothing.
        if (!worker) {
            automation::PassConfig config =
                automation::passConfigFor(context.home(), context.settings(), context.clock());
            config.key = context.dataFileKey()->key; // opened with it above
            config.scheduler = &scheduler;           // failed logins wait across passes
            worker = std::make_unique<automation::AccountPass>(std::move(config), host);
            worker->start();
            // A changed interval restarts the timer, as the window's timer does.
            if (scheduler.passStarted())
                nextTick = now + std::chrono::milliseconds(scheduler.intervalMs());
        }
    }
    std::string cutShort;
    if (worker) {
        worker->requestStop();
        worker->join();
        cutShort = cutShortReport(*worker);
    }
    host.printLine("[status] " + store::formatDateTime(context.clock().now()) + "  程序已停止运行.");
    context.err() << cutShort;
    return cutShort.empty() ? ExitOk : ExitPassFailed;
}

} // namespace vendrel::cli
