/*
 * Turns activity-record rows and execution-log rows into CSV text. The header and field functions
 * define the columns once, and the spreadsheet writer reuses them. writeActivityCsv pulls rows
 * through forEachActivityPage, which asks ActivityLog::list for one page at a time, each page
 * continuing after the last row of the previous one. It emits the byte-order mark and header
 * first, then one chunk of text per page. execLogCsv builds its whole text at once from rows
 * already in memory.
 */
#include "ActivityCsv.h"

#include "Csv.h"

namespace vendrel::store {

namespace {

// Rows per list call; a page shorter than this ends the paging without another query.
constexpr long long kPage = 2000;

} // namespace

std::vector<std::string> activityHeader() {
    return {"编号",     "执行记录编号", "时间", "用户名",    "操作",     "仓库",
            "宝贝编号", "宝贝标题",     "件数", "件数为999", "交易编号", "评语"};
}

std::vector<std::string> activityFields(const ActivityEntry& e) {
    // The fallback column is filled only for relistings; every other kind leaves it empty rather
    // than writing a negative answer.
    return {std::to_string(e.id),
            std::to_string(e.execLogId),
            formatDateTime(e.doneAt),
            e.account,
            activityKindText(e),
            activityCategoryText(e),
            e.itemId,
            e.title,
            e.quantity,
            e.kind == ActivityKind::Relist ? (e.fallback ? "是" : "否") : "",
            e.tradeId,
            e.comment};
}

std::string activityKindText(const ActivityEntry& entry) {
    std::string text(activityKindLabel(entry.kind));
    return entry.inCheck ? text + "(核对)" : text;
}

std::string activityCategoryText(const ActivityEntry& entry) {
    // A negative category means none: entryOf reads a NULL Category as -1, and append writes it
    // back as NULL.
    return entry.category < 0 ? std::string() : std::to_string(entry.category);
}

void forEachActivityPage(const ActivityLog& activity, const ActivityFilter& filter,
                         const std::function<void(const std::vector<ActivityEntry>&)>& page) {
    std::vector<ActivityEntry> rows = activity.list(filter, nullptr, kPage);
    while (!rows.empty()) {
        page(rows);
        // Example: 4500 matching rows give pages of 2000, 2000 and 500, and the short third page
        // stops the loop. With exactly 4000 rows, the third call returns nothing and the while
        // condition ends it.
        if (static_cast<long long>(rows.size()) < kPage)
            break;
        // list resumes strictly after this row's (DoneAt, ID), so rows sharing a timestamp are
        // neither repeated nor skipped between pages.
        const ActivityEntry last = rows.back();
        rows = activity.list(filter, &last, kPage);
    }
}

std::vector<std::string> execLogHeader() {
    return {"编号", "时间", "用户名", "事件"};
}

std::vector<std::string> execLogFields(const ExecLogEntry& row) {
    return {std::to_string(row.id), formatDateTime(row.executedAt), row.username, row.remark};
}

void writeActivityCsv(const ActivityLog& activity, const ActivityFilter& filter,
                      const std::function<void(std::string_view)>& out) {
    out(kCsvByteOrderMark);
    out(csvLine(activityHeader()));
    // Each page's lines are joined and handed to out in one call, so out sees one piece per page,
    // not one per row.
    forEachActivityPage(activity, filter, [&out](const std::vector<ActivityEntry>& page) {
        std::string text;
        for (const ActivityEntry& e : page)
            text += csvLine(activityFields(e));
        out(text);
    });
}

std::string execLogCsv(const std::vector<ExecLogEntry>& rows) {
    std::string text(kCsvByteOrderMark);
    text += csvLine(execLogHeader());
    for (const ExecLogEntry& row : rows)
        text += csvLine(execLogFields(row));
    return text;
}

} // namespace vendrel::store
