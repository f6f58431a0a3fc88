/*
 * Runs one pass over the stored accounts on its own thread. Execute opens the data file and walks
 * the accounts in rowid order. For each account inside its time window and interval, it logs in,
 * relists warehouse items, rates buyers if that is chosen and runs recommendations, then writes a
 * summary to the exec log and stamps the account. The pass and the owner's thread share FStop and
 * m_stopSignal: requestStop sets both, and the pacer and every HTTP session are given the signal.
 * The host hears of status and log lines as they happen and gets passDone once, at the end.
 */
#include "automation/TStart.h"

#include "automation/BrowserProfile.h"
#include "automation/PassHost.h"
#include "automation/Schedule.h"
#include "automation/StockPage.h"
#include "automation/UpShelfForm.h"
#include "market/Gbk.h"
#include "market/HttpSession.h"
#include "market/ItemLines.h"
#include "market/Login.h"
#include "store/Accounts.h"
#include "store/Database.h"
#include "store/ExecLog.h"

#include <exception>
#include <vector>

namespace vendrel::automation {

namespace {

constexpr int kPassTimerInterval = 50000;
constexpr int kTipHideMs = 4000;
// A warehouse page lists 20 rows; a page that full may have more items behind it.
constexpr int kFullPage = 20;
// Warehouse categories 0..7; each one is switched on by the account's goods_in_stock_<n> column.
constexpr int kCategories = 8;
const std::string kCrLf = "\r\n";

// Serials start at 1 and the counter is shared by all workers, so each TStart gets its own number.
std::atomic<std::uint64_t> g_nextSerial{1};

// The search resumes after the inserted text, so a "to" that holds "from" is not replaced again;
// "a\r\nb\r\n" with "," gives "a,b,".
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

} // namespace

TStart::TStart(PassConfig config, PassHost& host)
    : m_config(std::move(config)), m_host(host), m_serial(g_nextSerial++),
      m_pacer(m_config.paceScale, m_stopSignal) {}

// The stop comes before the join, so a running pass ends at its next check instead of running to
// its end first.
TStart::~TStart() {
    requestStop();
    join();
}

void TStart::start() {
    if (m_started.exchange(true))
        return; // one pass per worker
    // Cleared here rather than on the worker's thread: a stop requested right after start() must
    // not be lost.
    FStop = false;
    m_stopSignal.reset();
    m_running = true;
    m_thread = std::thread([this] { Execute(); });
}

void TStart::requestStop() {
    FStop = true;
    m_stopSignal.request();
}

// std::thread::join throws when a thread joins itself, so a join made on the worker's own thread
// is skipped.
void TStart::join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

// If the data file fails to open, m_db stays empty and the message goes to m_openError; the
// accounts are then skipped, but the end steps and passDone still run.
void TStart::Execute() {
    try {
        try {
            m_db = store::Database::open(m_config.dataFile, m_config.key);
        } catch (const std::exception& e) {
            m_openError = e.what();
        }
        m_host.raiseTimerInterval(kPassTimerInterval);
        if (!FStop && m_db)
            passOverAccounts();
    } catch (...) {
        // Whatever ended the pass, the end steps below still run and the owner still hears of it.
    }
    // Run-once lasts for one pass: the next pass keeps to each account's window and interval
    // again.
    FRunOnce = false;
    FreeClient();
    // The session and the database are released before m_running falls and before passDone reports
    // the end.
    m_db.reset();
    m_running = false;
    try {
        m_host.passDone(*this);
    } catch (...) {
        // A host that fails to take the report must not take the program down with the thread.
    }
}

void TStart::passOverAccounts() {
    store::Accounts accounts(*m_db);
    long long lastRowId = 0;
    while (!FStop) {
        // Each row is read afresh from the worker's connection, one after the other in insertion
        // order, so that deletions and stamps address rows by rowid.
        std::optional<store::Row> row;
        // lastRowId holds the account worked last; the next one is the first listed row with a
        // larger rowid, so rows 3, 5 and 9 give 9 after 5.
        for (auto& candidate : accounts.list()) {
            if (candidate.integer("rowid") > lastRowId) {
                row = std::move(candidate);
                break;
            }
        }
        if (!row)
            break;
        lastRowId = m_rowId = row->integer("rowid");
        // A row whose username is blank after trimming is deleted, and the walk goes on past its
        // rowid.
        if (store::trimmed(row->text("username")).empty()) {
            accounts.deleteByRowId(m_rowId);
            continue;
        }
        if (!workAccount(*row))
            break;
    }
}

// Returns false when the pass is to stop.
bool TStart::workAccount(const store::Row& row) {
    const std::string account = row.text("username");
    const std::string password = row.text("password");
    FUserName = account;
    m_host.setCurrentUser(account, password);

    const store::DateTime now = m_config.clock.get().now();
    // Outside its time window, or before its interval has passed, the account is skipped unless
    // run-once is set; returning true keeps the pass going.
    if (!insideTimeWindow(row, now) && !FRunOnce)
        return true;
    const long long elapsedMs = elapsedSinceLastMs(row, now);
    // A negative elapsed time restamps the account's last run with the current time.
    if (elapsedMs < 0)
        store::Accounts(*m_db).stampLastExcute(m_rowId, now);
    if (!intervalElapsed(elapsedMs, row.integer("goods_up_timeout")) && !FRunOnce)
        return true;

    AddLog("正在检查 " + account + " 的设置.");
    if (!m_pacer.pause(800))
        return false;
    CreateClient();
    ShowStatus(account, " 正在登录...");
    // The account name and password are sent to the marketplace in GBK.
    const market::LoginResult login = market::Login(*FClient, m_config.hosts, market::Utf8ToGbk(account),
                                                    market::Utf8ToGbk(password), m_pacer, m_config.logPath);
    if (!login.success) {
        // A login cut short by the stop request is not the account's failure.
        if (FStop)
            return false;
        const std::string text =
            "登录失败！请检查您的用户名、密码或网络: " + market::GbkToUtf8(login.failureText);
        ShowStatus(account, text);
        writeExcLog(account, text, true);
        // The session stays: the next account of the pass logs in on it.
        return m_pacer.pause(500);
    }
    if (FStop)
        return false;

    ShowStatus(account, " 正在检查需要上架的宝贝...");
    FUpCount = 0;
    if (!m_pacer.pause(500))
        return false;
    // Each chore runs in its own try, so one that throws (an HTTP error, or a row gone from the
    // data file) does not keep the later chores from running; the counts it reached are kept.
    try {
        AddLog("正在检查 " + account + " 的上架设置.");
        RelistGoods();
    } catch (...) {
    }
    if (FStop)
        return false;

    FCommentCount = 0;
    const bool autoComment = row.yes("AutoComment");
    if (autoComment) {
        if (!m_pacer.pause(800))
            return false;
        ShowStatus(account, " 正在检查需要评价的交易...");
        try {
            AddLog("正在检查 " + account + " 的评价设置.");
            RateBuyers();
        } catch (...) {
        }
    }
    if (FStop)
        return false;

    ShowStatus(account, " 正在检查需要推荐的宝贝...");
    AddLog("正在检查 " + account + " 的推荐设置.");
    if (!m_pacer.pause(800))
        return false;
    FRecommendCount = 0;
    try {
        RunRecommend();
    } catch (...) {
    }

    // The summary lines are joined by CRLF for the tip and by commas for the exec log, whose
    // executed flag says whether anything was relisted, recommended or rated.
    const std::string ratingPart =
        autoComment ? "评价 " + std::to_string(FCommentCount) + " 件" : std::string("您没有使用自动评价功能");
    const std::string summary = "上架 " + std::to_string(FUpCount) + " 件" + kCrLf + "推荐 " +
                                std::to_string(FRecommendCount) + " 件" + kCrLf + ratingPart;
    const bool didSomething = FUpCount > 0 || FRecommendCount > 0 || FCommentCount > 0;
    if (row.yes("ShowInfoTip") && didSomething) {
        m_host.showTip("亲爱的 " + account, summary, kTipHideMs);
        AddLog(account + " 本次上架 " + std::to_string(FUpCount) + " 件,推荐 " +
               std::to_string(FRecommendCount) + " 件,评价 " + std::to_string(FCommentCount) + " 件.");
    }
    writeExcLog(account, replaceAll(summary, kCrLf, ","), didSomething);
    try {
        // The stamp takes a fresh clock reading made after the chores, not the one the window was
        // checked against.
        store::Accounts(*m_db).stampLastExcute(m_rowId, m_config.clock.get().now());
    } catch (...) {
    }
    // The session is dropped here, so the next account's CreateClient makes a new one.
    FreeClient();
    AddLog(account + " 检查完毕." + kCrLf);
    return m_pacer.pause(2500);
}

void TStart::ShowStatus(const std::string& account, const std::string& text) {
    m_host.showStatus("   " + account + text);
}

void TStart::AddLog(const std::string& text) {
    m_host.addRunLog(text);
}

void TStart::CreateClient() {
    if (!FClient)
        FClient = std::make_unique<market::HttpSession>(&m_stopSignal, m_config.timeoutMs);
}

void TStart::FreeClient() {
    FClient.reset();
}

void TStart::writeExcLog(const std::string& account, const std::string& remark, bool executed) {
    if (auto entry = store::ExecLog(*m_db).WriteExcLog(account, remark, executed, m_config.clock.get().now()))
        m_host.execLogWritten(*entry);
}

// Each call re-reads the account from the data file, so settings changed during the pass take
// effect at the next read. A row deleted meanwhile throws, which ends the chore in progress.
store::Row TStart::currentRow() const {
    for (auto& row : store::Accounts(*m_db).list())
        if (row.integer("rowid") == m_rowId)
            return std::move(row);
    throw store::DbError("the account " + FUserName + " is no longer in the data file");
}

void TStart::RelistGoods() {
    FUpCount = 0;
    for (int n = 0; n < kCategories; ++n)
        if (currentRow().yes("goods_in_stock_" + std::to_string(n)))
            RelistCategory(n);
}

void TStart::RelistCategory(int n) {
    // goods_up_count caps FUpCount, which adds up over all categories of the account; once the cap
    // is reached, later categories are skipped.
    long long limit = currentRow().integer("goods_up_count");
    if (limit <= 0 || FUpCount >= limit)
        return;
    const std::string account = FUserName;
    const std::string category = std::to_string(n);
    std::string xId, token;
    std::vector<std::string> previousIds;
    // Each cycle reads the category's first page again, because relisted items leave the warehouse
    // and the items behind them move up. For example, 45 items with a limit of 100 take 20, 20,
    // then 5, and the 5-line page ends the loop with FUpCount at 45.
    while (true) {
        const std::vector<std::string> lines = market::SplitLines(ReadStockItems(n, xId, token));
        // The row is read again each cycle, so the limit and the quantity settings stay current.
        const store::Row row = currentRow();
        limit = row.integer("goods_up_count");
        const bool keepExisting = row.yes("goods_num_existing");
        const long long setQuantity = row.integer("goods_num");

        UpShelfForm form(token, n, xId);
        std::vector<std::string> ids;
        std::string names;
        for (const std::string& line : lines) {
            // One form takes at most limit items.
            if (form.itemCount() >= limit)
                break;
            const std::string id = market::ItemTag(line, "ItemID");
            form.addItem(id,
                         upShelfQuantity(n, keepExisting, setQuantity, market::ItemTag(line, "ItemCount")));
            ids.push_back(id);
            names += market::GbkToUtf8(market::ItemTag(line, "ItemName")) + kCrLf;
        }
        const int k = form.itemCount();

        if (k == 0) {
            AddLog(account + " 仓库(" + category + ")没有可上架的宝贝．");
            ShowStatus(account, " 仓库(" + category + ")没有可上架的宝贝．");
            return;
        }
        // The marketplace kept the items of the last cycle in the warehouse: they were not
        // relisted after all, and posting them again would repeat without end.
        if (ids == previousIds) {
            const std::string text =
                " 仓库(" + category + ")上架未生效: " + std::to_string(k) + " 件宝贝仍在仓库中.";
            AddLog(account + text);
            ShowStatus(account, text);
            // The previous cycle counted these same k items as relisted, so they are taken off the
            // count again.
            FUpCount -= k;
            return;
        }
        if (const auto failure = PostUpShelf(form.body())) {
            AddLog(account + " 仓库(" + category + ")上架失败: " + *failure);
            ShowStatus(account, " 仓库(" + category + ")上架失败: " + *failure);
            return;
        }
        AddLog(account + " 仓库(" + category + ")成功上架" + std::to_string(k) + "件: " + kCrLf + names);
        ShowStatus(account, " 仓库(" + category + ")成功上架 " + std::to_string(k) + " 件.");
        FUpCount += k;
        // A page with fewer than 20 lines has nothing behind it, and a form that reached the limit
        // ends the category.
        if (static_cast<int>(lines.size()) < kFullPage || k >= limit)
            return;
        previousIds = std::move(ids);
    }
}

// A failed GET is logged and gives an empty list, which RelistCategory reports as a category with
// nothing to relist; xId and token then keep the previous cycle's values.
std::string TStart::ReadStockItems(int n, std::string& xId, std::string& token) {
    std::string page;
    try {
        page = FClient->Get(market::HostRoles::url(
            m_config.hosts.sell, "/auction/goods/goods_in_stock.htm?banner=" + std::to_string(n)));
    } catch (const market::HttpError& e) {
        AddLog("读取宝贝列表失败(" + std::to_string(n) + "):" + market::GbkToUtf8(e.what()));
        return {};
    }
    StockPage stock = parseStockPage(page);
    xId = std::move(stock.xId);
    token = std::move(stock.token);
    return std::move(stock.itemLines);
}

// Returns the UTF-8 text of a failed POST, or nullopt when the POST went through. Only HttpError
// is caught here; anything else reaches the try in workAccount.
std::optional<std::string> TStart::PostUpShelf(const std::string& body) {
    using Header = market::HttpSession::Header;
    FClient->setHeader(Header::UserAgent, kBrowserUserAgent);
    FClient->setHeader(Header::Accept, kBrowserAccept);
    FClient->setHeader(Header::AcceptLanguage, "zh-cn");
    FClient->setHeader(Header::AcceptEncoding, "");
    FClient->setHeader(Header::Referer, m_config.hosts.stockReferer());
    FClient->setHeader(Header::Connection, "Keep-Alive");
    try {
        FClient->Post(market::HostRoles::url(m_config.hosts.sell, "/auction/goods/goods_in_stock.htm"), body);
    } catch (const market::HttpError& e) {
        return market::GbkToUtf8(e.what());
    }
    return std::nullopt;
}

} // namespace vendrel::automation
