/*
 * Renders the simulated marketplace's HTML pages as GBK bytes. Templates are UTF-8 text with
 * {{KEY}} slots that fill() replaces verbatim. Callers therefore escape user values with
 * htmlEscape first, and pass unescaped text only where markup is intended. page() wraps a content
 * fragment in kHead and kFrame, while bare() puts kHead before a full body. Both convert the
 * joined UTF-8 text to GBK once, at the end, and the host is escaped once when a Pages is built.
 */
#include "Pages.h"

#include "market/Gbk.h"

#include <initializer_list>
#include <utility>

namespace vendrel::sim {

namespace {

using Fills = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Replaces each "{{KEY}}" of the template by its value; the values are inserted as given.
std::string fill(std::string_view tmpl, Fills fills) {
    std::string out;
    // The extra 256 bytes leave room for the values before the string must grow.
    out.reserve(tmpl.size() + 256);
    std::size_t pos = 0;
    while (pos < tmpl.size()) {
        const std::size_t open = tmpl.find("{{", pos);
        if (open == std::string_view::npos) {
            out.append(tmpl.substr(pos));
            break;
        }
        // A "{{" with no later "}}" ends the substitution, and the rest is copied as text, braces
        // included.
        const std::size_t close = tmpl.find("}}", open + 2);
        if (close == std::string_view::npos) {
            out.append(tmpl.substr(pos));
            break;
        }
        out.append(tmpl.substr(pos, open - pos));
        // The key is the exact text between the braces, blanks included, so "{{ ID }}" does not
        // match "ID".
        const std::string_view key = tmpl.substr(open + 2, close - open - 2);
        bool found = false;
        // Fills are searched in order, so when a key is listed twice the first value wins.
        for (const auto& [k, v] : fills) {
            if (k == key) {
                out.append(v);
                found = true;
                break;
            }
        }
        // An unknown key is copied back unchanged, so "{{NAME}}" stays in the output when no fill
        // names it.
        if (!found)
            out.append(tmpl.substr(open, close + 2 - open));
        // Scanning resumes after the closing braces in the template, so a value that itself
        // contains a slot is never expanded: fill("a{{K}}b", {{"K", "{{K}}"}}) gives "a{{K}}b".
        pos = close + 2;
    }
    return out;
}

// Indexed by banner number 0 to 7; stock() writes one tab per entry in this order, so tab b links
// to banner=b.
const char* const kBannerNames[] = {"所有等待上架的", "没卖出的",       "部分卖出的", "定时上架的",
                                    "从未上架的",     "全部卖完的宝贝", "我下架的",   "到期下架的"};

// The markers in these templates are what the seller tool reads from the pages; their bytes must
// not change: the token input keeps the marketplace's single quotes, the x_id input its unquoted
// type, max_page its five blanks, and the first title=" of a row is the item's title.
// Two blanks before value: the quantity is looked up with exactly that spacing.
constexpr std::string_view kQuantityInput =
    "<input type=\"text\" id=\"goods_num:{{ID}}\" name=\"goods_num:{{ID}}\" class=\"text num\" size=\"5\" "
    "maxlength=\"6\" onfocus=\"whenChangeGoodsNum('{{ID}}')\"  value=\"{{QTY}}\" />";

// TITLE and SCRIPT are inserted as given; kStockScript ends with a line break, which keeps </head>
// on its own line.
constexpr std::string_view kHead =
    R"HTML(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk" />
<meta http-equiv="X-UA-Compatible" content="IE=EmulateIE7" />
<title>{{TITLE}}</title>
<link rel="shortcut icon" href="http://{{HOST}}/favicon.ico" type="image/x-icon" />
<link rel="stylesheet" type="text/css" href="http://{{HOST}}/css/global/global.css" />
<link rel="stylesheet" type="text/css" href="http://{{HOST}}/css/sell/sell.css" />
{{SCRIPT}}</head>
)HTML";

// NICK and CONTENT are the page-specific slots; every link is absolute and built from the escaped
// host.
constexpr std::string_view kFrame = R"HTML(<body class="my-taobao">
<div id="site-nav">
  <p class="login-info">您好，<a class="user-nick" href="http://{{HOST}}/my_taobao.htm">{{NICK}}</a>！
  <a href="http://{{HOST}}/member/logout.jhtml">退出</a></p>
  <ul class="quick-menu">
    <li class="home"><a href="http://{{HOST}}/">淘宝网首页</a></li>
    <li class="mytaobao"><a href="http://{{HOST}}/my_taobao.htm">我的淘宝</a></li>
    <li class="account"><a href="http://{{HOST}}/member/fresh/account_security.htm"><span>账号管理</span></a></li>
    <li class="cart"><a href="http://{{HOST}}/my_cart.htm">购物车</a></li>
    <li class="help"><a href="http://{{HOST}}/help/index.htm">帮助中心</a></li>
  </ul>
</div>
<div id="page">
<div id="header">
  <h1 id="logo"><a href="http://{{HOST}}/my_taobao.htm" title="我的淘宝">我的淘宝</a></h1>
  <ul class="main-nav">
    <li><a href="http://{{HOST}}/my_taobao.htm">我是买家</a></li>
    <li class="selected"><a href="http://{{HOST}}/auction/goods/goods_on_sale.htm">我是卖家</a></li>
  </ul>
</div>
<div id="content" class="layout">
<div class="col-sub">
  <dl class="menu">
    <dt>宝贝管理</dt>
    <dd><a href="http://{{HOST}}/auction/goods/goods_on_sale.htm">出售中的宝贝</a></dd>
    <dd><a href="http://{{HOST}}/auction/goods/goods_in_stock.htm?banner=0">仓库中的宝贝</a></dd>
    <dd><a href="http://{{HOST}}/auction/goods/goods_on_sale.htm?tab=recommend">橱窗推荐</a></dd>
    <dt>交易管理</dt>
    <dd><a href="http://{{HOST}}/trade/itemlist/list_sold_items.htm">已卖出的宝贝</a></dd>
    <dd><a href="http://{{HOST}}/rate/myrate.htm">评价管理</a></dd>
  </dl>
</div>
<div class="col-main">
{{CONTENT}}
</div>
</div>
<div id="footer">
  <p><a href="http://{{HOST}}/about/">关于淘宝</a> | <a href="http://{{HOST}}/help/index.htm">帮助中心</a> | <a href="http://{{HOST}}/rule/">规则</a></p>
  <p>版权所有 2003-2010</p>
</div>
</div>
</body>
</html>
)HTML";

// ERROR and CHECKCODE sit where a line's indentation ends, so their fills end in a line break and
// two blanks to keep the next element indented. An empty fill leaves the layout as it was.
constexpr std::string_view kLogin = R"HTML(<body class="login">
<div id="page">
<div id="header">
  <h1 id="logo"><a href="http://{{HOST}}/">淘宝网</a></h1>
  <h2>会员登录</h2>
</div>
<div id="content">
<div class="login-panel">
  {{ERROR}}<form id="J_StaticForm" name="loginForm" method="post" action="http://{{HOST}}/member/login.jhtml">
  <input name='_tb_token_' type='hidden' value='{{TOKEN}}'>
  <input type="hidden" name="action" value="Authenticator" />
  <input type="hidden" name="event_submit_do_login" value="anything" />
  <input type="hidden" name="TPL_redirect_url" value="{{REDIRECT}}" />
  <input type="hidden" name="from" value="tb" />
  <input type="hidden" name="fc" value="2" />
  <input type="hidden" name="style" value="default" />
  <input type="hidden" name="tid" value="" />
  <input type="hidden" name="support" value="000001" />
  <input type="hidden" name="CtrlVersion" value="1,0,0,7" />
  <input type="hidden" name="loginType" value="3" />
  <input type="hidden" name="minititle" value="" />
  <input type="hidden" name="minipara" value="" />
  <input type="hidden" name="pstrong" value="" />
  <input type="hidden" name="longLogin" value="-1" />
  <div class="field">
    <label for="TPL_username">账户名：</label>
    <input type="text" class="login-text" id="TPL_username" name="TPL_username" maxlength="32" tabindex="1" value="" />
    <a href="http://{{HOST}}/member/register.jhtml" target="_blank">免费注册</a>
  </div>
  <div class="field">
    <label for="TPL_password">密&nbsp;&nbsp;&nbsp;码：</label>
    <input type="password" class="login-text" id="TPL_password" name="TPL_password" maxlength="20" tabindex="2" value="" />
    <a href="http://{{HOST}}/member/forget_password.jhtml" target="_blank">忘记密码？</a>
  </div>
  {{CHECKCODE}}<div class="submit">
    <button type="submit" class="btn-login" name="Submit" tabindex="4">登 录</button>
  </div>
  </form>
</div>
</div>
<div id="footer"><p>版权所有 2003-2010</p></div>
</div>
<script type="text/javascript">
document.getElementById('TPL_username').focus();
</script>
</body>
</html>
)HTML";

// gotoPage ignores pages below 1 or above max_page, which turns the unclamped PREV and NEXT links
// into no-ops on the first and last page.
constexpr std::string_view kStockScript = R"HTML(<script type="text/javascript">
var max_page     = {{MAXPAGE}};
var cur_page     = {{PAGE}};
var cur_banner   = {{BANNER}};
function whenChangeGoodsNum(id) {
    var box = document.getElementById('goods_num:' + id);
    if (box) { box.select(); }
}
function selectAllItems(box) {
    var boxes = document.getElementsByName('selectedIds');
    for (var i = 0; i < boxes.length; i++) { boxes[i].checked = box.checked; }
}
function gotoPage(p) {
    if (p < 1 || p > max_page) { return; }
    window.location = '/auction/goods/goods_in_stock.htm?banner=' + cur_banner + '&page=' + p;
}
</script>
)HTML";

// PAGE and HOST appear more than once, and fill replaces every occurrence; TABS, NOTICE and ROWS
// take ready-made markup from stock().
constexpr std::string_view kStockContent = R"HTML(<div class="main-title"><h2>仓库中的宝贝</h2></div>
<ul class="tabs">
{{TABS}}</ul>
{{NOTICE}}<form name="goodsForm" id="goodsForm" method="post" action="http://{{HOST}}/auction/goods/goods_in_stock.htm">
<input name='_tb_token_' type='hidden' value='{{TOKEN}}'>
<input type="hidden" name="banner" value="{{BANNER}}" />
<input type="hidden" name="page" value="{{PAGE}}" />
<input type="hidden" name="orderField" value="0" />
<input type="hidden" name="orderBy" value="1" />
<input type="hidden" name="singleId" value="" />
<input type="hidden" name="singleIdNum" value="" />
<input type="hidden" name="singleIdMinNum" value="" />
<input type=hidden name="x_id" value="{{XID}}">
<input type="hidden" name="isarchive" value="false" />
<input type="hidden" name="recently" value="true" />
<input type="hidden" name="action" value="ViewPersonalSaleItemAction" />
<input type="hidden" name="distributionIds" value="" />
<input type="hidden" name="state" value="6" />
<div class="search-bar">
  宝贝名称：<input type="text" class="text" name="title" value="" size="20" />
  商家编码：<input type="text" class="text" name="outerId" value="" size="12" />
  <button type="button" class="btn-search" onclick="document.goodsForm.submit();">搜索</button>
</div>
<table class="goods-list" cellspacing="0" cellpadding="0">
<thead>
<tr>
  <th class="col-check"><input type="checkbox" id="J_SelectAllTop" onclick="selectAllItems(this)" /></th>
  <th class="col-pic">&nbsp;</th>
  <th class="col-name">宝贝名称</th>
  <th class="col-price">价格</th>
  <th class="col-num">数量</th>
  <th class="col-op">操作</th>
</tr>
</thead>
<tbody>
{{ROWS}}</tbody>
</table>
<div class="batch-op">
  <input type="checkbox" id="J_SelectAllBottom" onclick="selectAllItems(this)" /> <label for="J_SelectAllBottom">全选</label>
  <input type="submit" class="btn" name="event_submit_do_up_shelf" value="上架" />
  <input type="submit" class="btn" name="event_submit_do_delete" value="删除" onclick="return confirm('您确定要删除选中的宝贝吗？');" />
  <input type="hidden" name="pageNO" value="" />
</div>
</form>
<div class="pagination">
  <span class="total">共 {{TOTAL}} 件宝贝</span>
  <a href="javascript:gotoPage({{PREV}});" class="page-prev">上一页</a>
  <span class="page-cur">{{PAGE}}/{{MAXPAGE}}</span>
  <a href="javascript:gotoPage({{NEXT}});" class="page-next">下一页</a>
</div>
)HTML";

// QUANTITY receives the whole filled kQuantityInput, not a number, so the quantity appears only
// inside that input's value.
constexpr std::string_view kStockRow = R"HTML(<tr class="item-row" id="J_Row{{ID}}">
  <td class="col-check"><input name="selectedIds" type="checkbox" class="checkbox" value="{{ID}}" /></td>
  <td class="col-pic"><a href="http://{{HOST}}/item.htm?id={{ID}}" target="_blank" title="{{TITLE}}"><img src="http://{{HOST}}/bao/uploaded/{{ID}}_sum.jpg" alt="" width="60" height="60" /></a></td>
  <td class="col-name"><a href="http://{{HOST}}/item.htm?id={{ID}}" target="_blank">{{TITLE}}</a></td>
  <td class="col-price">￥{{PRICE}}</td>
  <td class="col-num">{{QUANTITY}}</td>
  <td class="col-op"><input type="submit" class="btn-small" name="event_submit_do_up_shelf_single" value="上架" onclick="document.goodsForm.singleId.value='{{ID}}';" /></td>
</tr>
)HTML";

// Stands in for the rows when the list is empty; colspan 6 spans the header's six columns.
constexpr std::string_view kEmptyRow =
    R"HTML(<tr class="no-item"><td colspan="6">没有找到符合条件的宝贝。</td></tr>
)HTML";

} // namespace

// Applies the same substitution as the page templates; values are inserted unescaped.
std::string fillTemplate(std::string_view tmpl, TemplateFills fills) {
    return fill(tmpl, fills);
}

// Only the five markup characters change. Bytes of 0x80 and above pass through, so multi-byte
// UTF-8 stays whole for the later GBK conversion; "a<b" gives "a&lt;b".
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // Single quotes are escaped too, because the token inputs quote their values with them.
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Escaped once here, so every {{HOST}} slot and url() can use m_host directly.
Pages::Pages(const std::string& host) : m_host(htmlEscape(host)) {}

std::string Pages::url(std::string_view pathAndQuery) const {
    // Always absolute http, and pathAndQuery is appended as is; the calls here pass literal paths
    // or a banner number.
    return "http://" + m_host + std::string(pathAndQuery);
}

std::string Pages::accountLink() const {
    // After the same conversion these bytes equal the account link in kFrame, so they appear in
    // every page() result.
    return market::utf8ToGbk("<a href=\"http://" + m_host +
                             "/member/fresh/account_security.htm\"><span>账号管理</span>");
}

std::string Pages::page(std::string_view nick, std::string_view title, std::string_view content,
                        std::string_view script) const {
    // kHead and kFrame are joined in UTF-8 and converted together; content and script go in
    // unescaped, and only the nick is escaped here.
    return market::utf8ToGbk(
        fill(kHead, {{"TITLE", title}, {"HOST", m_host}, {"SCRIPT", script}}) +
        fill(kFrame, {{"HOST", m_host}, {"NICK", htmlEscape(nick)}, {"CONTENT", content}}));
}

std::string Pages::bare(std::string_view title, std::string_view body) const {
    // The body is appended unchanged after kHead, so it brings its own <body> and closing </html>,
    // as notFound and serverError do.
    return market::utf8ToGbk(fill(kHead, {{"TITLE", title}, {"HOST", m_host}, {"SCRIPT", ""}}) +
                             std::string(body));
}

std::string noticeBox(std::string_view text, bool isError) {
    // An empty text gives no box at all, so a NOTICE slot filled with it disappears.
    if (text.empty())
        return {};
    // isError only chooses the class, error or ok; the text is always escaped.
    return std::string("<div class=\"msg-box ") + (isError ? "error" : "ok") + "\"><p>" + htmlEscape(text) +
           "</p></div>\n";
}

std::string Pages::login(std::string_view token, std::string_view error, std::string_view redirectUrl,
                         bool checkCode) const {
    // Empty unless checkCode is set; the field's markup carries the indentation that the CHECKCODE
    // slot expects.
    const std::string checkCodeField =
        checkCode ? "<div class=\"field\">\n    <label for=\"J_CodeInput\">验证码：</label>\n"
                    "    <input type=\"text\" class=\"login-text\" id=\"J_CodeInput\" name=\"TPL_checkcode\" "
                    "maxlength=\"4\" tabindex=\"3\" value=\"\" />\n    <img id=\"J_StandardCode\" src=\"" +
                        url("/member/checkcode.jhtml") + "\" alt=\"验证码\" />\n  </div>\n  "
                  : std::string();
    const std::string errorBox =
        error.empty() ? std::string()
                      : "<div class=\"error-box\"><p class=\"error\">" + htmlEscape(error) + "</p></div>\n  ";
    // The token and redirect URL go inside attribute values, so they are escaped; the error box
    // and check-code field are already markup.
    return bare("淘宝网 - 会员登录", fill(kLogin, {{"HOST", m_host},
                                                   {"TOKEN", htmlEscape(token)},
                                                   {"ERROR", errorBox},
                                                   {"REDIRECT", htmlEscape(redirectUrl)},
                                                   {"CHECKCODE", checkCodeField}}));
}

std::string Pages::loginDone(std::string_view nick) const {
    // Links to the account home and sends the browser there after 3000 ms.
    const std::string content =
        "<div class=\"msg-box ok\"><h3>登录成功</h3>\n<p>正在进入 <a href=\"" + url("/my_taobao.htm") +
        "\">我的淘宝</a> ...</p></div>\n<script type=\"text/javascript\">setTimeout(function () { "
        "window.location = '" +
        url("/my_taobao.htm") + "'; }, 3000);</script>";
    return page(nick, "淘宝网 - 登录成功", content);
}

std::string Pages::home(std::string_view nick) const {
    const std::string content = "<div class=\"main-title\"><h2>我的淘宝首页</h2></div>\n"
                                "<div class=\"user-info\"><p>欢迎您，" +
                                htmlEscape(nick) +
                                "</p>\n<ul class=\"todo\">\n"
                                "  <li><a href=\"" +
                                url("/auction/goods/goods_in_stock.htm?banner=0") +
                                "\">仓库中的宝贝</a></li>\n"
                                "  <li><a href=\"" +
                                url("/trade/itemlist/list_sold_items.htm") +
                                "\">已卖出的宝贝</a></li>\n</ul></div>";
    return page(nick, "我的淘宝", content);
}

std::string Pages::accountSecurity(std::string_view nick) const {
    const std::string content = "<div class=\"main-title\"><h2>账号管理</h2></div>\n"
                                "<table class=\"security\">\n"
                                "<tr><th>登录名</th><td>" +
                                htmlEscape(nick) +
                                "</td></tr>\n"
                                "<tr><th>登录密码</th><td>已设置 <a href=\"" +
                                url("/member/fresh/modify_password.htm") +
                                "\">修改</a></td></tr>\n"
                                "<tr><th>密码保护</th><td>未设置</td></tr>\n</table>";
    return page(nick, "账号管理", content);
}

std::string Pages::stock(const StockView& view) const {
    std::string tabs;
    // One tab per entry of kBannerNames; the tab equal to view.banner gets class selected, and
    // none does when the banner is outside 0 to 7.
    for (int b = 0; b < 8; ++b) {
        tabs += std::string("  <li") + (b == view.banner ? " class=\"selected\"" : "") + "><a href=\"" +
                url("/auction/goods/goods_in_stock.htm?banner=" + std::to_string(b)) + "\">" +
                kBannerNames[b] + "</a></li>\n";
    }
    const std::string notice = noticeBox(view.notice, view.noticeIsError);
    std::string rows;
    for (const StockItem& item : view.rows) {
        // Title, id and price are escaped before filling; the quantity is digits from
        // std::to_string and needs no escaping.
        const std::string title = htmlEscape(item.title);
        const std::string id = htmlEscape(item.id);
        const std::string quantity = std::to_string(item.quantity);
        // The id fills several slots of both templates: with id 42 and quantity 3, the input is
        // named goods_num:42 and has value "3".
        const std::string input = fill(kQuantityInput, {{"ID", id}, {"QTY", quantity}});
        rows += fill(kStockRow, {{"ID", id},
                                 {"HOST", m_host},
                                 {"TITLE", title},
                                 {"PRICE", htmlEscape(item.price)},
                                 {"QUANTITY", input}});
    }
    // An empty list gets the single placeholder row instead, so the table body is never empty.
    if (view.rows.empty())
        rows = std::string(kEmptyRow);
    // These strings fill both the form and the script, so the hidden inputs and the script
    // variables always agree.
    const std::string pageNumber = std::to_string(view.page);
    const std::string maxPage = std::to_string(view.maxPage);
    const std::string banner = std::to_string(view.banner);
    // PREV and NEXT are page - 1 and page + 1 without clamping: on page 1 of 3 they are 0 and 2,
    // and the script's gotoPage refuses 0.
    const std::string content = fill(kStockContent, {{"TABS", tabs},
                                                     {"NOTICE", notice},
                                                     {"HOST", m_host},
                                                     {"TOKEN", htmlEscape(view.token)},
                                                     {"XID", htmlEscape(view.xid)},
                                                     {"BANNER", banner},
                                                     {"PAGE", pageNumber},
                                                     {"MAXPAGE", maxPage},
                                                     {"TOTAL", std::to_string(view.total)},
                                                     {"PREV", std::to_string(view.page - 1)},
                                                     {"NEXT", std::to_string(view.page + 1)},
                                                     {"ROWS", rows}});
    // Filled separately because it goes into kHead's SCRIPT slot, not into the content.
    const std::string scriptText =
        fill(kStockScript, {{"MAXPAGE", maxPage}, {"PAGE", pageNumber}, {"BANNER", banner}});
    return page(view.nick, "我的淘宝 - 仓库中的宝贝", content, scriptText);
}

std::string Pages::message(std::string_view nick, std::string_view title, std::string_view text) const {
    // Title and text are escaped before they become markup; the back link uses the browser
    // history, so it needs no address.
    const std::string content = "<div class=\"msg-box error\"><h3>" + htmlEscape(title) + "</h3>\n<p>" +
                                htmlEscape(text) +
                                "</p>\n<p><a href=\"javascript:history.back();\">返回</a></p></div>";
    return page(nick, "淘宝网 - " + std::string(title), content);
}

std::string Pages::notFound(std::string_view target) const {
    // The requested target is echoed escaped, so any markup in it shows as plain text.
    return bare("淘宝网 - 页面不存在", "<body class=\"error-page\">\n<div id=\"page\"><div class=\"msg-box "
                                       "error\"><h3>您访问的页面不存在</h3>\n<p>" +
                                           htmlEscape(target) + "</p>\n<p><a href=\"" + url("/") +
                                           "\">返回淘宝网首页</a></p></div></div>\n</body>\n</html>\n");
}

std::string Pages::serverError() const {
    // A fixed page with no text from the request.
    return bare("淘宝网 - 系统繁忙",
                "<body class=\"error-page\">\n<div id=\"page\"><div class=\"msg-box error\">"
                "<h3>系统繁忙，请稍后再试</h3></div></div>\n</body>\n</html>\n");
}

} // namespace vendrel::sim
