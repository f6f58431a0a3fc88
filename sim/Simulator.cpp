/*
 * Serves the simulated seller site over a request and response interface, one request at a time
 * under a mutex. handle() splits the target into path and query, and route() sends it to one of
 * several handlers. The /__sim/state and /__sim/reset control paths bypass the request log and
 * login. The login and logout pages manage two cookie-keyed maps: per-client login-page tokens and
 * sessions. Every other known path needs a session, whose account index selects the scenario
 * account and its Activity entry for stock listing, relisting, showcase or rating pages. install()
 * resets all of this state whenever a scenario is loaded.
 */
#include "Simulator.h"

#include "Form.h"
#include "Pages.h"
#include "Showcase.h"
#include "market/Gbk.h"
#include "market/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <stdexcept>

namespace vendrel::sim {

namespace {

using nlohmann::json;

// Rows per warehouse page; stockView cuts the filtered list into slices of this size.
constexpr std::size_t kPageRows = 20;
// Clients that never send their cookies back get a new entry per page; old entries make room.
constexpr std::size_t kMaxRemembered = 4096;
constexpr const char* kClientCookie = "cna";
constexpr const char* kSessionCookie = "cookie2";
constexpr const char* kLoginPath = "/member/login.jhtml";
constexpr const char* kStockPath = "/auction/goods/goods_in_stock.htm";

const char* const kWrongPassword = "您输入的密码和账户名不匹配，请重新输入。";
const char* const kExpiredLogin = "您的登录页面已过期，请重新登录。";
const char* const kCheckCodeAsked = "为了您的账户安全，请输入验证码。";

// Scans a Cookie header pair by pair, splitting on ';' and dropping leading spaces, and returns
// the value of the first pair whose name matches exactly. It returns an empty string when no pair
// matches, so callers treat an absent cookie and an empty one alike. For example, "a=1; cna=xyz"
// with name "cna" gives "xyz".
std::string cookieValue(const std::string& header, std::string_view name) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        std::string_view pair(header.data() + pos, end - pos);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
        pos = end + 1;
    }
    return {};
}

Response jsonResponse(const json& value, int status = 200) {
    Response r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    // Posted ids are client bytes, not always UTF-8; they are shown with replacement characters.
    r.body = value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    return r;
}

// Links name the host the client asked for: every host role may point at this one address.
std::string absolute(const Request& request, const std::string& pathAndQuery) {
    return "http://" + request.host + pathAndQuery;
}

void setCookie(Response& r, const std::string& name, const std::string& value) {
    r.headers.emplace_back("Set-Cookie", name + "=" + value + "; Path=/");
}

// The quantity box of the warehouse page takes six digits.
constexpr long long kMaxQuantity = 999999;

// Accepts only a string that is entirely a base-10 integer: "12" gives 12, while "", "12a", " 12"
// and out-of-range values give nullopt.
std::optional<long long> wholeNumber(std::string_view s) {
    long long value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    return value;
}

// Banners 0 to 7; anything else lists every waiting item, like banner 0.
int bannerOf(std::string_view text) {
    const auto banner = wholeNumber(text);
    return banner && *banner >= 0 && *banner <= 7 ? static_cast<int>(*banner) : 0;
}

// Local wall-clock time as "YYYY-MM-DD HH:MM:SS", used as the listing time of relisted items.
std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

// Pages that answer only with a valid session cookie.
bool behindLogin(const std::string& path) {
    return path.rfind("/auction/", 0) == 0 || path == "/my_taobao.htm" ||
           path.rfind("/member/fresh/", 0) == 0 || path == "/member/login_result.htm" ||
           isShowcasePath(path) || RatingService::serves(path);
}

// Drops entries from the front of the key order until at least one slot is free below
// kMaxRemembered. The keys are random tokens, so which entry goes is not tied to its age.
template <typename Map> void makeRoom(Map& map) {
    while (map.size() >= kMaxRemembered)
        map.erase(map.begin());
}

// The items of a list as the state shows them: what warehouse and on-sale items share, and the
// one field only that list's items have (the category, the listing time).
template <typename Item, typename Extra>
json itemsJson(const std::vector<Item>& items, const char* key, Extra Item::*extra) {
    json out = json::array();
    for (const Item& item : items)
        out.push_back({{"id", item.id},
                       {"title", item.title},
                       {"quantity", item.quantity},
                       {"price", item.price},
                       {key, item.*extra}});
    return out;
}

} // namespace

// The random engine is seeded once per run, so tokens and session ids differ between runs. A
// failing Scenario::load propagates out of the constructor.
Simulator::Simulator(std::filesystem::path scenarioFile)
    : m_file(std::move(scenarioFile)), m_random(std::random_device{}()) {
    install(m_file.empty() ? Scenario() : Scenario::load(m_file));
}

// Rebuilds everything that depends on the scenario: per-account activity and rating state are
// sized to the new account list. Old sessions and login tokens are dropped, so any client cookie
// from before the reset no longer logs anyone in.
void Simulator::install(Scenario scenario) {
    m_scenario = std::move(scenario);
    m_activity.assign(m_scenario.accounts.size(), Activity());
    m_rating.reset(m_scenario.accounts.size());
    m_sessions.clear();
    m_loginTokens.clear();
    m_requests = 0;
    m_requestLog.clear();
}

std::string Simulator::newToken(std::size_t length) {
    static const char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // The alphabet leaves out look-alike characters; the "- 2" skips the terminating null, giving
    // indices 0 to 56 over its 57 letters and digits.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string token;
    for (std::size_t i = 0; i < length; ++i)
        token += kAlphabet[pick(m_random)];
    return token;
}

// Returns a pointer into m_sessions, valid only until that map is next changed, so callers use it
// within the same locked request.
const Simulator::Session* Simulator::sessionOf(const Request& request) const {
    auto it = m_sessions.find(cookieValue(request.cookie, kSessionCookie));
    return it == m_sessions.end() ? nullptr : &it->second;
}

// The lock covers route and every handler, so the maps, counters and random engine are never
// touched concurrently. Any std::exception from a handler becomes a 500 server-error page instead
// of escaping to the server.
Response Simulator::handle(const Request& request) {
    std::lock_guard lock(m_mutex);
    const std::size_t mark = request.target.find('?');
    const std::string path = request.target.substr(0, mark);
    const std::string query = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
    try {
        return route(request, path, query);
    } catch (const std::exception&) {
        return htmlResponse(Pages(request.host).serverError(), 500);
    }
}

// The order of the checks matters. Control paths come first so they never count as requests. Login
// and logout must be reachable without a session. Unknown paths get a 404 before the session
// check, so only pages behind login redirect to the login page.
Response Simulator::route(const Request& request, const std::string& path, const std::string& query) {
    if (path == "/__sim/state")
        return state();
    if (path == "/__sim/reset") {
        if (request.method != "POST")
            return jsonResponse({{"error", "POST a scenario, or nothing to reload the file"}}, 405);
        return reset(request);
    }

    // Counts only marketplace traffic; state() reports this next to the bounded log.
    ++m_requests;
    // Bounded: a simulator left running for a long demo does not grow without end.
    constexpr std::size_t kRequestLogLimit = 10000;
    if (m_requestLog.size() == kRequestLogLimit)
        m_requestLog.erase(m_requestLog.begin());
    m_requestLog.emplace_back(request.method, path);
    if (path == kLoginPath)
        return request.method == "POST" ? loginPost(request)
                                        : loginPage(request, "", Form::parse(query).value("redirect_url"));
    if (path == "/member/logout.jhtml")
        return logout(request);
    const Pages pages(request.host);
    if (!behindLogin(path))
        return htmlResponse(pages.notFound(request.target), 404);

    const Session* session = sessionOf(request);
    if (!session)
        return redirectResponse(absolute(request, std::string(kLoginPath) + "?redirect_url=" +
                                                      market::formEncode(absolute(request, request.target))));
    // session->account indexes m_scenario.accounts and m_activity alike; install clears sessions
    // whenever the account list changes, so the index stays in range.
    const std::string& nick = m_scenario.accounts[session->account].name;
    if (path == "/my_taobao.htm")
        return htmlResponse(pages.home(nick));
    if (path == "/member/login_result.htm")
        return htmlResponse(pages.loginDone(nick));
    if (path == "/member/fresh/account_security.htm")
        return htmlResponse(pages.accountSecurity(nick));
    if (path == kStockPath)
        return request.method == "POST" ? relist(request, *session) : stockPage(request, *session, query);
    if (isShowcasePath(path)) {
        ShowcaseAnswer answer =
            showcaseAnswer(request, path, query, session->token, m_scenario.accounts[session->account],
                           m_activity[session->account].showcase);
        if (!answer.location.empty())
            return redirectResponse(absolute(request, answer.location));
        return htmlResponse(std::move(answer.body), answer.status);
    }
    if (RatingService::serves(path))
        return m_rating.handle(request, path, query, m_scenario, session->account, session->token);
    return htmlResponse(pages.notFound(request.target), 404);
}

// A client without the client cookie receives a new 24-character id in Set-Cookie, and its token
// is stored under that id for loginPost to compare. A client that drops cookies gets a new id each
// time, which is what makeRoom bounds.
Response Simulator::loginPage(const Request& request, std::string_view error, std::string_view redirectUrl,
                              bool checkCode) {
    // Every login page, a refusal's too, carries a fresh token that replaces the client's last one.
    std::string clientId = cookieValue(request.cookie, kClientCookie);
    const bool newClient = clientId.empty();
    if (newClient)
        clientId = newToken(24);
    makeRoom(m_loginTokens);
    const std::string token = newToken(12);
    m_loginTokens[clientId] = token;
    Response r = htmlResponse(Pages(request.host).login(token, error, redirectUrl, checkCode));
    if (newClient)
        setCookie(r, kClientCookie, clientId);
    return r;
}

// The checks run in a fixed order: page token (when the scenario checks tokens), then user name,
// then check-code mode, then password and refusal. Each refusal renders a new login page, which
// also issues a new token.
Response Simulator::loginPost(const Request& request) {
    // Every field comes twice in the seller tool's body; the first of each is the one read.
    const Form form = Form::parse(request.body);
    const std::string clientId = cookieValue(request.cookie, kClientCookie);
    if (m_scenario.checkToken) {
        auto it = m_loginTokens.find(clientId);
        const std::string token = form.value("_tb_token_");
        if (clientId.empty() || it == m_loginTokens.end() || token.empty() || it->second != token)
            return loginPage(request, kExpiredLogin, "");
    }

    const std::string name = form.value("TPL_username");
    const std::string password = form.value("TPL_password");
    // The posted name is compared against each account name converted to GBK, so the login form's
    // bytes are expected in that encoding. If no account matches, index stays at accounts.size().
    std::size_t index = m_scenario.accounts.size();
    for (std::size_t i = 0; i < m_scenario.accounts.size(); ++i)
        if (market::utf8ToGbk(m_scenario.accounts[i].name) == name) {
            index = i;
            break;
        }
    if (index == m_scenario.accounts.size())
        return loginPage(request, kWrongPassword, "");
    const Account& account = m_scenario.accounts[index];
    // The code is asked for before the password is looked at, and no code is ever right.
    if (account.login == LoginMode::CheckCode)
        return loginPage(request, kCheckCodeAsked, "", true);
    // A Refuse account gets the same wrong-password page even with the right password, so from
    // outside it cannot be told apart from a bad password.
    if (market::utf8ToGbk(account.password) != password || account.login == LoginMode::Refuse)
        return loginPage(request, kWrongPassword, "");

    // A session holds a 32-character id, a 12-character page token and a 16-character x_id, all
    // fresh for this login.
    makeRoom(m_sessions);
    const std::string sessionId = newToken(32);
    m_sessions[sessionId] = Session{index, newToken(12), newToken(16)};
    ++m_activity[index].logins;
    // Removing the login token means the same login page cannot be posted a second time while
    // tokens are checked.
    m_loginTokens.erase(clientId);

    Response r;
    switch (account.login) {
    case LoginMode::Home:
        r = redirectResponse(absolute(request, "/my_taobao.htm"));
        break;
    case LoginMode::Other:
        r = redirectResponse(absolute(request, "/member/login_result.htm"));
        break;
    case LoginMode::Page:
        r = htmlResponse(Pages(request.host).loginDone(account.name));
        break;
    case LoginMode::Found:
        r = redirectResponse(absolute(request, "/my_taobao.htm"), "Found");
        break;
    case LoginMode::Refuse:
    case LoginMode::CheckCode:
        break; // answered above
    }
    // These cookies are added after the switch, so every successful answer, redirect or page,
    // carries them. _nk_ echoes the posted name bytes, form-encoded.
    setCookie(r, kSessionCookie, sessionId);
    setCookie(r, "_nk_", market::formEncode(name));
    return r;
}

// The erase is a no-op without a valid session, and the expired Set-Cookie makes the client forget
// its session cookie either way.
Response Simulator::logout(const Request& request) {
    m_sessions.erase(cookieValue(request.cookie, kSessionCookie));
    Response r = redirectResponse(absolute(request, kLoginPath));
    r.headers.emplace_back("Set-Cookie",
                           std::string(kSessionCookie) + "=; Path=/; Expires=Thu, 01-Jan-1970 00:00:10 GMT");
    return r;
}

// Banner 0 takes every warehouse item; banners 1 to 7 take items of that category.
StockView Simulator::stockView(const Session& session, int banner, long long page) const {
    const Account& account = m_scenario.accounts[session.account];
    std::vector<const StockItem*> listed;
    for (const StockItem& item : account.warehouse)
        if (banner == 0 || item.category == banner)
            listed.push_back(&item);

    StockView view;
    view.nick = account.name;
    view.banner = banner;
    view.total = static_cast<long long>(listed.size());
    // At least one page even when empty. For example, 45 matching items give (45+19)/20 = 3 pages;
    // a requested page 5 is clamped to 3, so rows 40 to 44 are shown, and page 0 or a negative
    // page shows page 1.
    view.maxPage = std::max<int>(1, static_cast<int>((listed.size() + kPageRows - 1) / kPageRows));
    view.page = static_cast<int>(std::clamp<long long>(page, 1, view.maxPage));
    const std::size_t first = static_cast<std::size_t>(view.page - 1) * kPageRows;
    for (std::size_t i = first; i < listed.size() && i < first + kPageRows; ++i)
        view.rows.push_back(*listed[i]);
    view.token = session.token;
    view.xid = session.xid;
    return view;
}

Response Simulator::stockPage(const Request& request, const Session& session, const std::string& query) {
    const Form params = Form::parse(query);
    const int banner = bannerOf(params.value("banner"));
    // bannerOf keeps the value within 0 to 7, matching the eight counters. The GET is counted even
    // when the scenario then answers 500.
    ++m_activity[session.account].stockGets[static_cast<std::size_t>(banner)];
    // Once any relist post has been recorded for this account, in any outcome, every later
    // warehouse GET fails.
    if (m_scenario.failStockAfterPost && !m_activity[session.account].posts.empty())
        return htmlResponse(Pages(request.host).serverError(), 500);
    return htmlResponse(
        Pages(request.host).stock(stockView(session, banner, wholeNumber(params.value("page")).value_or(1))));
}

// Every post is recorded in the account's activity with one outcome: failed, refused, ignored,
// kept or relisted. State() reports these records.
Response Simulator::relist(const Request& request, const Session& session) {
    const Form form = Form::parse(request.body);
    Account& account = m_scenario.accounts[session.account];
    const Pages pages(request.host);

    PostRecord record;
    record.banner = bannerOf(form.value("banner"));
    // Quantities are read per id from the goods_num:<id> field, so quantities[i] always belongs to
    // ids[i].
    record.ids = form.values("selectedIds");
    for (const std::string& id : record.ids)
        record.quantities.push_back(form.value("goods_num:" + id));
    std::vector<PostRecord>& posts = m_activity[session.account].posts;
    // Keeps at most kMaxRemembered records per account by dropping the oldest before this one is
    // added.
    if (posts.size() == kMaxRemembered)
        posts.erase(posts.begin());

    // failPost is tested before the token check, so even a stale form is recorded as failed, not
    // refused.
    if (m_scenario.failPost) {
        record.outcome = "failed";
        posts.push_back(std::move(record));
        return htmlResponse(pages.serverError(), 500);
    }
    // The x_id must match whether or not the scenario checks tokens; only _tb_token_ depends on
    // checkToken.
    const bool tokenOk = !m_scenario.checkToken || form.value("_tb_token_") == session.token;
    if (!tokenOk || form.value("x_id") != session.xid) {
        record.outcome = "refused";
        posts.push_back(std::move(record));
        return htmlResponse(
            pages.message(account.name, "操作失败", "您的页面已过期，请刷新页面后重新操作。"));
    }
    if (form.value("event_submit_do_up_shelf").empty()) {
        record.outcome = "ignored"; // only relisting is served here
        posts.push_back(std::move(record));
        return htmlResponse(pages.message(account.name, "操作失败", "请选择要进行的操作。"));
    }

    std::string notice;
    bool noticeIsError = false;
    if (m_scenario.keepItems) {
        notice = "宝贝上架失败，请稍后再试。";
        noticeIsError = true;
        record.outcome = "kept";
    } else {
        const std::string listed = nowText();
        std::string refusedTitles;
        // Ids are handled in the order posted. A known id with a quantity from 1 to 999999 moves
        // from the warehouse to the on-sale list with that quantity and the shared listing time.
        // For example, "0", "1000000" or "abc" leave the item where it is and add its title to the
        // refusal list.
        for (std::size_t i = 0; i < record.ids.size(); ++i) {
            auto it = std::find_if(account.warehouse.begin(), account.warehouse.end(),
                                   [&](const StockItem& item) { return item.id == record.ids[i]; });
            if (it == account.warehouse.end())
                continue; // unknown, or already moved by an earlier id of the same post
            const auto quantity = wholeNumber(record.quantities[i]);
            if (!quantity || *quantity <= 0 || *quantity > kMaxQuantity) {
                refusedTitles += (refusedTitles.empty() ? "" : "、") + it->title;
                continue;
            }
            account.onSale.push_back(SaleItem{it->id, it->title, *quantity, listed, it->price});
            record.moved.push_back(it->id);
            account.warehouse.erase(it);
        }
        // The count covers only the items actually moved, so duplicates and unknown ids do not
        // inflate it.
        notice = "成功上架 " + std::to_string(record.moved.size()) + " 件宝贝。";
        if (!refusedTitles.empty()) {
            notice += "以下宝贝的数量不正确，未能上架：" + refusedTitles;
            noticeIsError = true;
        }
        record.outcome = "relisted";
    }

    // The marketplace answers with the warehouse list again, its verdict above the list.
    StockView view = stockView(session, record.banner, 1);
    view.notice = notice;
    view.noticeIsError = noticeIsError;
    // The record is stored only after stockView, so the returned page already shows the warehouse
    // without the moved items.
    posts.push_back(std::move(record));
    return htmlResponse(pages.stock(view));
}

// Dumps the full simulated state as JSON for tests: the flags, the request log, and per-account
// logins, stock GET counts, posts and item lists. It runs inside handle's lock, so the snapshot is
// consistent.
Response Simulator::state() const {
    json accounts = json::array();
    for (std::size_t i = 0; i < m_scenario.accounts.size(); ++i) {
        const Account& account = m_scenario.accounts[i];
        const Activity& activity = m_activity[i];
        json posts = json::array();
        for (const PostRecord& post : activity.posts)
            posts.push_back({{"banner", post.banner},
                             {"ids", post.ids},
                             {"quantities", post.quantities},
                             {"moved", post.moved},
                             {"outcome", post.outcome}});
        accounts.push_back({{"name", account.name},
                            {"login", loginModeName(account.login)},
                            {"logins", activity.logins},
                            {"stockGets", activity.stockGets},
                            {"posts", posts},
                            {"warehouse", itemsJson(account.warehouse, "category", &StockItem::category)},
                            {"onSale", itemsJson(account.onSale, "listed", &SaleItem::listed)},
                            {"showcase", showcaseState(account, activity.showcase)}});
        // Merges the rating service's keys for this account into the same object.
        accounts.back().update(m_rating.state(m_scenario, i));
    }
    json requestLog = json::array();
    for (const auto& [method, path] : m_requestLog)
        requestLog.push_back({{"method", method}, {"path", path}});
    return jsonResponse({{"requests", m_requests},
                         {"requestLog", requestLog},
                         {"checkToken", m_scenario.checkToken},
                         {"keepItems", m_scenario.keepItems},
                         {"failPost", m_scenario.failPost},
                         {"refuseRatings", m_scenario.refuseRatings},
                         {"failRatings", m_scenario.failRatings},
                         {"failStockAfterPost", m_scenario.failStockAfterPost},
                         {"accounts", accounts}});
}

// A 400 answer leaves the previous scenario in place, because the argument to install is built
// before install runs and a parse or load error throws first.
Response Simulator::reset(const Request& request) {
    try {
        // A body of only whitespace counts as empty and reloads the file, or installs an empty
        // scenario when none was given.
        const bool fromBody = request.body.find_first_not_of(" \t\r\n") != std::string::npos;
        install(fromBody         ? Scenario::parse(request.body)
                : m_file.empty() ? Scenario()
                                 : Scenario::load(m_file));
    } catch (const std::exception& e) {
        return jsonResponse({{"error", e.what()}}, 400);
    }
    return jsonResponse({{"ok", true}});
}

} // namespace vendrel::sim
