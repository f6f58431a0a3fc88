/*
 * Writes the activity record or execution-log rows as a one-sheet xlsx workbook through
 * libxlsxwriter. It reuses the CSV header and field functions so both formats share columns. Sheet
 * opens a temporary workbook beside the target, fixes each column's cell type and width by
 * position, and writes rows in order. commit closes the workbook and renames it onto the target. A
 * Sheet destroyed before commit closes its workbook and deletes the temporary file. Time cells
 * come from the DateTime values passed alongside the fields, not from the formatted text.
 */
#include "ActivityXlsx.h"

#include "ActivityCsv.h"

#include <xlsxwriter.h>

#include <charconv>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace vendrel::store {

namespace {

// How addRow writes a field: as a number when possible, as text, or as a date-time cell.
enum class Cell { Number, Text, Time };

struct Column {
    Cell cell;
    double width;
};

// The cells under activityHeader().
constexpr Column kActivityColumns[] = {
    {Cell::Number, 8}, {Cell::Number, 12}, {Cell::Time, 20}, {Cell::Text, 14},
    {Cell::Text, 12},  {Cell::Number, 6},  {Cell::Text, 16}, {Cell::Text, 40},
    {Cell::Number, 8}, {Cell::Text, 10},   {Cell::Text, 22}, {Cell::Text, 30},
};

// The cells under execLogHeader().
constexpr Column kExecLogColumns[] = {
    {Cell::Number, 8}, {Cell::Time, 20}, {Cell::Text, 14}, {Cell::Text, 60}};

// A whole number as a number cell, when the text is one a spreadsheet keeps exactly.
std::optional<double> wholeNumber(const std::string& text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Doubles hold every integer of magnitude up to 2^53 exactly. So "12" becomes 12.0, while
    // "9007199254740993", "12a", "+5" and "" return nullopt and are written as text instead.
    constexpr long long kExact = 1LL << 53;
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > kExact ||
        value < -kExact)
        return std::nullopt;
    return static_cast<double>(value);
}

// One workbook with one sheet, written to a temporary file next to the target and renamed onto it
// by commit(); dropped (the temporary file removed) otherwise.
class Sheet {
public:
    template <std::size_t N>
    Sheet(const std::filesystem::path& path, const char* sheetName, const std::vector<std::string>& header,
          const Column (&columns)[N])
        : m_path(path), m_columns(columns, columns + N) {
        // A mismatch is a programming error and is thrown before any file exists.
        if (header.size() != N)
            throw std::logic_error("the spreadsheet's column types do not match its header");
        m_partial = path;
        // The process id keeps two processes writing the same target from sharing a temporary
        // file.
        m_partial += ".part-" + std::to_string(::getpid());
        lxw_workbook_options options{};
        // Rows go to a temporary file as they are written: a year of activity never sits in memory.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(m_partial.string().c_str(), &options);
        if (!m_book)
            throw XlsxError("cannot write " + path.string());
        m_sheet = workbook_add_worksheet(m_book, sheetName);
        lxw_format* bold = workbook_add_format(m_book);
        format_set_bold(bold);
        m_timeFormat = workbook_add_format(m_book);
        format_set_num_format(m_timeFormat, "yyyy-mm-dd hh:mm:ss");
        m_textFormat = workbook_add_format(m_book);
        // "@" is the spreadsheet's text format, set on Text columns and their cells so ids stay
        // text.
        format_set_num_format(m_textFormat, "@");
        // Keeps the header row in view while scrolling.
        worksheet_freeze_panes(m_sheet, 1, 0);
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            worksheet_set_column(m_sheet, col, col, m_columns[c].width,
                                 m_columns[c].cell == Cell::Text ? m_textFormat : nullptr);
            worksheet_write_string(m_sheet, 0, col, header[c].c_str(), bold);
        }
    }
    ~Sheet() {
        // m_book is non-null only when commit never ran; closing writes the file, which is then
        // deleted.
        if (m_book) {
            workbook_close(m_book);
            std::error_code ignored;
            std::filesystem::remove(m_partial, ignored);
        }
    }
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    void addRow(const std::vector<std::string>& fields, const std::vector<DateTime>& times) {
        ++m_row;
        // Times are consumed left to right by the Time columns. If they run out, a Time column's
        // text is written like any other field.
        std::size_t nextTime = 0;
        // Fields beyond the column count are ignored, and missing fields leave their cells blank.
        for (std::size_t c = 0; c < m_columns.size() && c < fields.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const std::string& text = fields[c];
            if (m_columns[c].cell == Cell::Time && nextTime < times.size()) {
                const LocalTime t = toLocalTime(times[nextTime++]);
                // Milliseconds become fractional seconds: 45 s 250 ms gives 45.25.
                lxw_datetime when{t.year, t.month, t.day, t.hour, t.minute, t.second + t.msec / 1000.0};
                check(worksheet_write_datetime(m_sheet, m_row, col, &when, m_timeFormat));
            } else if (text.empty()) {
                // Empty text leaves the cell blank, for example the fallback column of a
                // non-relist row or a missing category.
                continue;
            } else if (const auto number =
                           m_columns[c].cell == Cell::Number ? wholeNumber(text) : std::nullopt) {
                // Number-column text that is not a whole number within range falls through to a
                // text cell below.
                check(worksheet_write_number(m_sheet, m_row, col, *number, nullptr));
            } else {
                check(worksheet_write_string(m_sheet, m_row, col, text.c_str(), m_textFormat));
            }
        }
    }

    void commit() {
        // The filter spans the header row through the last data row; with no data rows m_row is 0
        // and it covers the header alone.
        worksheet_autofilter(m_sheet, 0, 0, m_row, static_cast<lxw_col_t>(m_columns.size() - 1));
        const lxw_error closed = workbook_close(m_book);
        // Cleared before anything can throw, so the destructor does not close the workbook a
        // second time.
        m_book = nullptr;
        std::error_code error;
        // The rename happens only after a clean close. On either failure, the temporary file goes
        // and the error carries the library's or the filesystem's message.
        if (closed == LXW_NO_ERROR)
            std::filesystem::rename(m_partial, m_path, error);
        if (closed != LXW_NO_ERROR || error) {
            std::error_code ignored;
            std::filesystem::remove(m_partial, ignored);
            throw XlsxError("cannot write " + m_path.string() + ": " +
                            (closed != LXW_NO_ERROR ? lxw_strerror(closed) : error.message()));
        }
    }

private:
    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            throw XlsxError("cannot write " + m_path.string() + ": " + lxw_strerror(error));
    }

    std::filesystem::path m_path;
    std::filesystem::path m_partial;
    std::vector<Column> m_columns;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_timeFormat = nullptr;
    lxw_format* m_textFormat = nullptr;
    lxw_row_t m_row = 0;
};

} // namespace

void writeActivityXlsx(const ActivityLog& activity, const ActivityFilter& filter,
                       const std::filesystem::path& path) {
    // doneAt is passed beside the fields so the time column gets a date cell rather than the
    // formatted text.
    Sheet sheet(path, "操作明细", activityHeader(), kActivityColumns);
    forEachActivityPage(activity, filter, [&sheet](const std::vector<ActivityEntry>& page) {
        for (const ActivityEntry& e : page)
            sheet.addRow(activityFields(e), {e.doneAt});
    });
    // Reached only after every page. A DbError from paging skips it, and the destructor drops the
    // temporary file.
    sheet.commit();
}

void writeExecLogXlsx(const std::vector<ExecLogEntry>& rows, const std::filesystem::path& path) {
    Sheet sheet(path, "执行记录", execLogHeader(), kExecLogColumns);
    for (const ExecLogEntry& row : rows)
        sheet.addRow(execLogFields(row), {row.executedAt});
    // An empty rows vector still commits a workbook holding just the header.
    sheet.commit();
}

} // namespace vendrel::store
