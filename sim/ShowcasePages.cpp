/*
 * Renders the seller site's on-sale list, showcase count page and showcase list page as HTML. It
 * fills the raw-string templates below with HTML-escaped values from a view the caller builds,
 * then passes the content to Pages, which wraps it in a full page for the shop's nick. On the
 * on-sale list, each row is kRowStart followed by one of two time-cell layouts, chosen per row.
 * The host is escaped once in the constructor and reused by every fill. listingCell is static and
 * splits a listing timestamp for the on-sale rows only.
 */
#include "ShowcasePages.h"

#include "market/Gbk.h"

#include <utility>

namespace vendrel::sim {

namespace {

// The markers below are what the seller tool reads; their bytes must not change: the selection
// box's attributes in this order, the hidden recommend: input, the picture link's title as the first
// title=" of a row, the time cell between the two comments (or, in the plain layout, the first
// <td> after the right-aligned cell and before the col-right cell), and the edit link with its
// empty title, which ends a row.
constexpr std::string_view kRowStart = R"HTML(<tr class="item-row" id="J_Row{{ID}}">
  <td class="col-check"><input type="checkbox" class="selector" name="selectedIds" value="{{ID}}" />
  <input type="hidden" name="recommend:{{ID}}" value="{{PROMOTED}}" /></td>
  <td class="col-pic"><a href="http://{{HOST}}/item.htm?id={{ID}}" target="_blank" title="{{TITLE}}"><img src="http://{{HOST}}/bao/uploaded/{{ID}}_sum.jpg" alt="" width="60" height="60" /></a></td>
  <td class="col-name"><a href="http://{{HOST}}/item.htm?id={{ID}}" target="_blank">{{TITLE}}</a>{{BADGE}}</td>
  <td class="col-price">￥{{PRICE}}</td>
  <td class="col-num">{{QUANTITY}}</td>
)HTML";

// The marked time layout, used when a row's plainTime is false: the time cell sits between the two
// HTML comments. The operation cell follows with class col-op. Its closing </tr> completes the row
// that kRowStart began.
constexpr std::string_view kMarkedTime = R"HTML(  <!--取消上下架之后修改为发布时间-->
  <td>{{DATE}}<br />{{TIME}}</td>
  <!--发布时间end-->
  <td class="col-op"><a href="http://{{HOST}}/auction/goods/goods_edit.htm?id={{ID}}" target="_blank" title="">编辑宝贝</a>
  <a href="javascript:downShelf('{{ID}}');">下架</a></td>
</tr>
)HTML";

// The plain layout: the date and time sit in a nested table inside the right-aligned cell, with no
// comment markers. The operation cell carries class col-right instead of col-op. It shares the
// edit link and the closing </tr> with kMarkedTime.
constexpr std::string_view kPlainTime = R"HTML(  <td width="10%" align="right">
    <table class="time-cell" cellspacing="0" cellpadding="0"><tr><td>
      {{DATE}}<br />{{TIME}}
    </td></tr></table>
  </td>
  <td class="col-right"><a href="http://{{HOST}}/auction/goods/goods_edit.htm?id={{ID}}" target="_blank" title="">编辑宝贝</a>
  <a href="javascript:downShelf('{{ID}}');">下架</a></td>
</tr>
)HTML";

// Substituted for {{BADGE}} only on promoted rows. Otherwise {{BADGE}} is empty and the name cell
// ends right after the title link. The leading blank separates the badge from that link.
constexpr std::string_view kBadge = R"HTML( <span class="icon-recommend" title="橱窗推荐">荐</span>)HTML";

// Wraps the rows in the on-sale page. The spacing of the max_page line is one of the markers the
// header lists. PREV and NEXT are filled without clamping, so gotoPage's 1..max_page check is what
// keeps out-of-range values from submitting.
constexpr std::string_view kOnSaleContent = R"HTML(<div class="main-title"><h2>出售中的宝贝</h2></div>
<script type="text/javascript">
var max_page     = {{MAXPAGE}};
var cur_page     = {{PAGE}};
function gotoPage(p) {
    if (p < 1 || p > max_page) { return; }
    var form = document.getElementById('onSaleForm');
    form.page.value = p;
    form.submit();
}
function selectAllItems(box) {
    var boxes = document.getElementsByName('selectedIds');
    for (var i = 0; i < boxes.length; i++) { boxes[i].checked = box.checked; }
}
function downShelf(id) {
    var form = document.getElementById('onSaleForm');
    form.singleId.value = id;
    form.submit();
}
</script>
<ul class="tabs">
  <li{{ALLTAB}}><a href="http://{{HOST}}/auction/goods/goods_on_sale.htm">全部宝贝</a></li>
  <li{{NOTTAB}}><a href="http://{{HOST}}/auction/goods/goods_on_sale.htm?recommend=0">未推荐的宝贝</a></li>
</ul>
<form name="onSaleForm" id="onSaleForm" method="post" action="http://{{HOST}}/auction/goods/goods_on_sale.htm">
<input name='_tb_token_' type='hidden' value='{{TOKEN}}'>
<input type="hidden" name="pageName" value="goodsOnSale" />
<input type="hidden" name="banner" value="" />
<input type="hidden" name="page" value="{{PAGE}}" />
<input type="hidden" name="orderField" value="2" />
<input type="hidden" name="orderBy" value="1" />
<input type="hidden" name="singleId" value="" />
<input type="hidden" name="singleIdNum" value="" />
<input type="hidden" name="singleIdMinNum" value="" />
<input type="hidden" name="action" value="ViewPersonalSaleItemAction" />
<input type="hidden" name="distributionIds" value="" />
<div class="search-bar">
  宝贝名称：<input type="text" class="text" name="title" value="{{KEYWORD}}" size="20" />
  <button type="button" class="btn-search" onclick="gotoPage(1);">搜索</button>
</div>
<table class="goods-list" cellspacing="0" cellpadding="0">
<thead>
<tr>
  <th class="col-check"><input type="checkbox" id="J_SelectAllTop" onclick="selectAllItems(this)" /></th>
  <th class="col-pic">&nbsp;</th>
  <th class="col-name">宝贝名称</th>
  <th class="col-price">价格</th>
  <th class="col-num">库存</th>
  <th class="col-time">发布时间</th>
  <th class="col-op">操作</th>
</tr>
</thead>
<tbody>
{{ROWS}}</tbody>
</table>
<div class="batch-op">
  <input type="checkbox" id="J_SelectAllBottom" onclick="selectAllItems(this)" /> <label for="J_SelectAllBottom">全选</label>
  <input type="submit" class="btn" name="event_submit_do_down_shelf" value="下架" />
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

// Replaces all rows when the view has none. The colspan of 7 matches the seven header columns of
// kOnSaleContent.
constexpr std::string_view kEmptyRow =
    R"HTML(<tr class="no-item"><td colspan="7">没有找到符合条件的宝贝。</td></tr>
)HTML";

// Two sentences, each number in <em>, each followed by 件 after the number.
constexpr std::string_view kCountsContent = R"HTML(<div class="main-title"><h2>橱窗推荐</h2></div>
<div class="recommend-summary">
  <p>目前系统允许您最多拥有 <em>{{ALLOWED}}</em> 件橱窗推荐位，橱窗推荐的宝贝会优先展示在搜索结果中。</p>
  <p>您当前已经橱窗推荐了 <em>{{INUSE}}</em> 件宝贝，还可以推荐 <em>{{FREE}}</em> 件。</p>
  <p><a href="http://{{HOST}}/mytaobao/recommend/search_recommend_item.jhtml?page=1">管理橱窗推荐的宝贝</a></p>
</div>
)HTML";

constexpr std::string_view kListContent = R"HTML(<div class="main-title"><h2>橱窗推荐</h2></div>
{{NOTICE}}<form name="recommendForm" id="recommendForm" method="post" action="http://{{HOST}}/mytaobao/recommend/search_recommend_item.jhtml">
<input type="hidden" name="action" value="recommend/search_item_action" />
<input type="hidden" name="page" value="{{PAGE}}" />
<input type="hidden" name="pageSize" value="80" />
<input type="hidden" name="searchType" value="2" />
<input type="hidden" name="event_submit_do_recommend" value="" />
<input type="hidden" name="event_submit_do_unrecommend" value="" />
<div class="search-bar">
  宝贝名称：<input type="text" class="text" name="productTitle" value="" size="20" />
  <input type="submit" class="btn" name="Submit3222" value="搜索" />
</div>
<table class="goods-list" cellspacing="0" cellpadding="0">
<thead>
<tr><th class="col-check">&nbsp;</th><th class="col-name">宝贝名称</th><th class="col-time">发布时间</th><th class="col-state">状态</th></tr>
</thead>
<tbody>
{{ROWS}}</tbody>
</table>
<div class="batch-op">
  <input type="button" class="btn" value="推荐" onclick="this.form.event_submit_do_recommend.value='anything';this.form.submit();" />
  <input type="button" class="btn" value="取消推荐" onclick="this.form.event_submit_do_unrecommend.value='anything';this.form.submit();" />
  <input type="hidden" name="pageNO" value="" />
</div>
</form>
<div class="pagination"><span class="page-cur">{{PAGE}}/{{MAXPAGE}}</span></div>
)HTML";

// A showcase-list row: promoted carries "1" or "0" on the productID check box. The listing time is
// shown whole here, not split by listingCell.
constexpr std::string_view kListRow =
    R"HTML(<tr><td class="col-check"><input type="checkbox" class="selector" name="productID" promoted="{{PROMOTED}}" value="{{ID}}"></td>
  <td class="col-name"><a href="http://{{HOST}}/item.htm?id={{ID}}" target="_blank">{{TITLE}}</a></td>
  <td class="col-time">{{LISTED}}</td>
  <td class="col-state">{{STATE}}</td></tr>
)HTML";

// True only when the text is non-empty and every byte is an ASCII digit. It checks no numeric
// range.
bool isDigits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    // Empty text fails, so a zero-length field can never count as digits.
    return !text.empty();
}

} // namespace

// Pages gets the raw host while m_host keeps an escaped copy, so no template fill has to escape
// the host again.
ShowcasePages::ShowcasePages(const std::string& host) : m_pages(host), m_host(htmlEscape(host)) {}

// Matches the exact 19-character layout: digits with '-' at 4 and 7, a blank at 10, ':' at 13 and
// 16. Only digit-ness is checked, so a month of "99" still passes. The size check comes first,
// which keeps every fixed-offset substr inside the text.
std::pair<std::string, std::string> ShowcasePages::listingCell(std::string_view listed) {
    const bool wellFormed =
        listed.size() == 19 && isDigits(listed.substr(0, 4)) && listed[4] == '-' &&
        isDigits(listed.substr(5, 2)) && listed[7] == '-' && isDigits(listed.substr(8, 2)) &&
        listed[10] == ' ' && isDigits(listed.substr(11, 2)) && listed[13] == ':' &&
        isDigits(listed.substr(14, 2)) && listed[16] == ':' && isDigits(listed.substr(17, 2));
    // Any other text, the empty string included, comes back whole as the date with an empty time.
    // For example, "soon" gives ("soon", ""), and the cell then shows the text followed by a bare
    // <br />.
    if (!wellFormed)
        return {std::string(listed), std::string()};
    // The date is the first 10 characters. The time is 5 characters from index 11, hours, colon
    // and minutes, so the seconds are dropped.
    return {std::string(listed.substr(0, 10)), std::string(listed.substr(11, 5))};
}

// Builds each row from two fills sharing the same escaped id and host. The page-level fill then
// adds tabs, token, keyword, totals and paging.
std::string ShowcasePages::onSale(const OnSaleView& view) const {
    std::string rows;
    for (const SaleRow& row : view.rows) {
        const std::string id = htmlEscape(row.item.id);
        // Splitting happens on the raw listed text, because escaping could shift the fixed offsets
        // listingCell relies on. Each part is escaped afterwards.
        const auto [date, time] = listingCell(row.item.listed);
        const std::string escapedDate = htmlEscape(date);
        const std::string escapedTime = htmlEscape(time);
        rows += fillTemplate(kRowStart, {{"ID", id},
                                         {"HOST", m_host},
                                         {"PROMOTED", row.promoted ? "1" : "0"},
                                         {"TITLE", htmlEscape(row.item.title)},
                                         {"BADGE", row.promoted ? kBadge : ""},
                                         {"PRICE", htmlEscape(row.item.price)},
                                         {"QUANTITY", std::to_string(row.item.quantity)}});
        // The layout is chosen per row, so one page can mix marked and plain time cells.
        rows += fillTemplate(row.plainTime ? kPlainTime : kMarkedTime,
                             {{"ID", id}, {"HOST", m_host}, {"DATE", escapedDate}, {"TIME", escapedTime}});
    }
    // An empty view yields the single placeholder row instead of an empty tbody.
    if (view.rows.empty())
        rows = std::string(kEmptyRow);
    const std::string page = std::to_string(view.page);
    // The keyword arrives as GBK bytes and the page is converted to GBK as a whole, so it is shown
    // in the search box as the UTF-8 it stands for.
    const std::string keyword = htmlEscape(market::gbkToUtf8(view.keyword));
    // PREV and NEXT are page minus and plus one with no clamping. On page 1 PREV is 0, and on the
    // last page NEXT exceeds maxPage. ALLTAB and NOTTAB mark exactly one tab as selected,
    // following notPromoted.
    const std::string content =
        fillTemplate(kOnSaleContent, {{"HOST", m_host},
                                      {"MAXPAGE", std::to_string(view.maxPage)},
                                      {"PAGE", page},
                                      {"ALLTAB", view.notPromoted ? "" : " class=\"selected\""},
                                      {"NOTTAB", view.notPromoted ? " class=\"selected\"" : ""},
                                      {"TOKEN", htmlEscape(view.token)},
                                      {"KEYWORD", keyword},
                                      {"ROWS", rows},
                                      {"TOTAL", std::to_string(view.total)},
                                      {"PREV", std::to_string(view.page - 1)},
                                      {"NEXT", std::to_string(view.page + 1)}});
    // The title and content go to Pages together with the nick to form the full document.
    return m_pages.page(view.nick, "我的淘宝 - 出售中的宝贝", content);
}

std::string ShowcasePages::counts(std::string_view nick, long long allowed, long long inUse) const {
    // Free slots never go below zero: allowed 10 with inUse 3 gives 7, while allowed 10 with inUse
    // 12 gives 0 rather than -2. The in-use figure is still shown as given.
    const long long free = allowed > inUse ? allowed - inUse : 0;
    const std::string content = fillTemplate(kCountsContent, {{"HOST", m_host},
                                                              {"ALLOWED", std::to_string(allowed)},
                                                              {"INUSE", std::to_string(inUse)},
                                                              {"FREE", std::to_string(free)}});
    return m_pages.page(nick, "我的淘宝 - 橱窗推荐", content);
}

// Uses Pages' message form rather than the count content, so a rejected nekot gets no <em>
// numbers.
std::string ShowcasePages::badCountToken(std::string_view nick) const {
    return m_pages.message(nick, "参数错误", "您访问的链接已失效，请从“我的淘宝”重新进入橱窗推荐。");
}

// Unlike onSale, rows here use one template each and show the listed text unsplit. The notice box
// comes first and is placed above the form.
std::string ShowcasePages::showcaseList(const ShowcaseListView& view) const {
    const std::string notice = noticeBox(view.notice, view.noticeIsError);
    std::string rows;
    for (const SaleRow& row : view.rows)
        rows += fillTemplate(kListRow, {{"ID", htmlEscape(row.item.id)},
                                        {"HOST", m_host},
                                        {"PROMOTED", row.promoted ? "1" : "0"},
                                        {"TITLE", htmlEscape(row.item.title)},
                                        {"LISTED", htmlEscape(row.item.listed)},
                                        {"STATE", row.promoted ? "已推荐" : "未推荐"}});
    // The colspan of 4 matches the four header columns of kListContent.
    if (view.rows.empty())
        rows = "<tr class=\"no-item\"><td colspan=\"4\">没有找到符合条件的宝贝。</td></tr>\n";
    // This page carries no token or keyword. The page number appears both in the hidden page input
    // and in the pagination text.
    const std::string content = fillTemplate(kListContent, {{"HOST", m_host},
                                                            {"NOTICE", notice},
                                                            {"PAGE", std::to_string(view.page)},
                                                            {"MAXPAGE", std::to_string(view.maxPage)},
                                                            {"ROWS", rows}});
    return m_pages.page(view.nick, "我的淘宝 - 橱窗推荐", content);
}

} // namespace vendrel::sim
