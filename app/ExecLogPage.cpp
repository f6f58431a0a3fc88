/*
 * Builds the execution-log page: a button row, a grid over ExecLogModel with a statistics chart
 * below it in a splitter, and a status bar with the row count. showExecLog reads all or only
 * executed entries for the chart's chosen account, drops what listed rejects, and refreshes the
 * count and the chart. appendExecLogRow adds an entry written while the page is open. Deletions go
 * through log(), which throws DbError with the unavailable text when no database is set, so the
 * grid changes only after the store did. m_mode, m_account and the active-only box together decide
 * what is listed.
 */
#include "ExecLogPage.h"

#include "Convert.h"
#include "CsvExport.h"
#include "ExecLogModel.h"
#include "ExecStatsChart.h"
#include "MessageBox.h"

#include "store/ActivityCsv.h"
#include "store/ActivityStats.h"
#include "store/ActivityXlsx.h"
#include "store/Clock.h"
#include "store/Database.h"
#include "store/ExecStats.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace vendrel::app {

ExecLogPage::ExecLogPage(const store::Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock) {
    setObjectName(QStringLiteral("execLogPage"));
    m_countText = tr("当前共列出 %1 条记录");

    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("execLogButtons"));
    auto* showAllButton = new QPushButton(tr("查看所有(&V)"), m_buttons);
    showAllButton->setObjectName(QStringLiteral("showAllButton"));
    auto* deleteSelectedButton = new QPushButton(tr("删除所选(&E)"), m_buttons);
    deleteSelectedButton->setObjectName(QStringLiteral("deleteSelectedButton"));
    auto* deleteAllButton = new QPushButton(tr("删除所有(&L)"), m_buttons);
    deleteAllButton->setObjectName(QStringLiteral("deleteAllButton"));
    m_activeOnly = new QCheckBox(tr("只看有操作的"), m_buttons);
    m_activeOnly->setObjectName(QStringLiteral("activeOnlyBox"));
    auto* exportButton = new QPushButton(tr("导出(&X)"), m_buttons);
    exportButton->setObjectName(QStringLiteral("execLogExportButton"));
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addWidget(showAllButton);
    buttons->addWidget(deleteSelectedButton);
    buttons->addWidget(deleteAllButton);
    buttons->addWidget(m_activeOnly);
    buttons->addStretch();
    buttons->addWidget(exportButton);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("execLogSplit"));
    split->setChildrenCollapsible(false);
    m_model = new ExecLogModel(this);
    m_grid = new QTableView(split);
    m_grid->setObjectName(QStringLiteral("execLogGrid"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setHighlightSections(false);
    // A click on a header sorts by its column; the list starts with the newest on top.
    m_grid->horizontalHeader()->setSortIndicator(ExecLogModel::ColId, Qt::DescendingOrder);
    m_grid->setSortingEnabled(true);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are one text line high, and the row header is only 12 pixels wide because it shows no
    // numbers.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_grid->verticalHeader()->setFixedWidth(12);
    // The number, the time and the name as wide as they need; the remark takes what the window's width
    // leaves, however wide it is (its tooltip holds it whole).
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSectionResizeMode(ExecLogModel::ColId, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ExecLogModel::ColTime, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ExecLogModel::ColUser, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ExecLogModel::ColRemark, QHeaderView::Stretch);

    m_chart = new ExecStatsChart(split);
    split->addWidget(m_grid);
    split->addWidget(m_chart);
    // Equal factors give the grid and the chart the same share of the height.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("execLogStatusBar"));
    statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("execLogStatus"));
    statusBar->addWidget(m_status, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_buttons);
    layout->addWidget(split, 1);
    layout->addWidget(statusBar);

    connect(showAllButton, &QPushButton::clicked, this, &ExecLogPage::showAll);
    m_activeOnly->setToolTip(
        tr("勾选：只列出上架、推荐或评价了宝贝的执行；不勾选：列出所有执行（同“查看所有”）。"));
    connect(deleteSelectedButton, &QPushButton::clicked, this, &ExecLogPage::deleteSelected);
    connect(deleteAllButton, &QPushButton::clicked, this, &ExecLogPage::deleteAll);
    connect(exportButton, &QPushButton::clicked, this, &ExecLogPage::exportList);
    // One switch for how much is listed: unticked lists everything, as "查看所有" does.
    connect(m_activeOnly, &QCheckBox::toggled, this, [this] { showExecLog(AllView); });
    // The chart's account choice also filters the grid, and the current mode is kept.
    connect(m_chart, &ExecStatsChart::accountChanged, this, [this] {
        m_account = m_chart->account();
        showExecLog(m_mode);
    });
    // WidgetShortcut: Delete acts only while the grid has focus, not in other widgets of the
    // window.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, m_grid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &ExecLogPage::deleteSelected);
    // Emits the row's execution-log id, the same id a pass's rows are recorded under.
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit passActivated(m_model->entry(index.row()).id);
    });
}

ExecLogPage::~ExecLogPage() = default;

// m_log exists exactly when a database is given, so later code dereferences m_db only after
// checking m_log. The database is not owned here.
void ExecLogPage::setDatabase(store::Database* db, const QString& unavailableText) {
    m_db = db;
    m_log = db ? std::make_unique<store::ExecLog>(*db) : nullptr;
    m_unavailable = unavailableText;
}

store::ExecLog& ExecLogPage::log() const {
    if (!m_log)
        throw store::DbError(fromQ(m_unavailable));
    return *m_log;
}

void ExecLogPage::setEditingEnabled(bool enabled) {
    m_buttons->setEnabled(enabled);
    m_grid->setEnabled(enabled);
}

// The account must match exactly. With the box ticked, an entry is kept only when its remark
// parses to counts whose total is above zero.
bool ExecLogPage::listed(const store::ExecLogEntry& entry) const {
    if (m_account && entry.username != *m_account)
        return false;
    if (!m_activeOnly->isChecked())
        return true;
    // Failed logins and executions that did nothing stay out.
    const auto counts = store::ChoreCounts::fromRemark(entry.remark);
    return counts && counts->total() > 0;
}

// A read error is shown and the grid is emptied rather than left stale. Without a log the list is
// empty with no message. The count wording is reset because deleteAll changes it.
void ExecLogPage::showExecLog(int mode) {
    m_mode = mode;
    std::vector<store::ExecLogEntry> rows;
    if (m_log) {
        try {
            rows = mode == AllView ? m_log->allView(m_account) : m_log->executedView(m_account);
        } catch (const store::DbError& e) {
            MessageBox::critical(this, toQ(e.what()));
        }
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](const auto& row) { return !listed(row); }),
               rows.end());
    m_model->setRows(std::move(rows));
    selectFirstRow();
    m_countText = tr("当前共列出 %1 条记录");
    showRecordCount();
    refreshStats();
}

// Starts from empty statistics for now, so the chart clears when nothing can be read. Callers set
// the count first, because a read error is appended to the status text.
void ExecLogPage::refreshStats() {
    store::ExecStats stats(m_clock.now());
    if (m_log) {
        try {
            stats = store::readActivityStats(*m_log, store::ActivityLog(*m_db), m_clock.now());
        } catch (const store::DbError& e) {
            m_status->setText(m_status->text() + tr("  （统计读取失败：%1）").arg(toQ(e.what())));
        }
    }
    m_chart->setStats(std::move(stats));
}

void ExecLogPage::showRecordCount() {
    m_status->setText(m_countText.arg(m_model->rowCount()));
}

// The chart counts every entry; the grid takes only the ones listed. The first row is selected
// only when the grid was empty, so an existing selection is kept.
void ExecLogPage::appendExecLogRow(const store::ExecLogEntry& entry) {
    m_chart->addEntry(entry);
    if (!listed(entry))
        return;
    const bool wasEmpty = m_model->rowCount() == 0;
    m_model->insertRow(entry);
    if (wasEmpty)
        selectFirstRow();
    showRecordCount();
}

void ExecLogPage::selectFirstRow() {
    // The grid always has a current row when the list is not empty, as a data set's cursor does.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
}

void ExecLogPage::showAll() {
    if (m_activeOnly->isChecked())
        m_activeOnly->setChecked(false); // lists everything
    else
        showExecLog(AllView);
}

// Uses the selected rows, or the current row when nothing is selected.
void ExecLogPage::deleteSelected() {
    std::vector<int> rows;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        rows.push_back(index.row());
    const QModelIndex current = m_grid->selectionModel()->currentIndex();
    if (rows.empty() && current.isValid())
        rows.push_back(current.row());
    if (m_model->rowCount() == 0 || rows.empty()) {
        MessageBox::critical(this, tr("列表中没有记录，无法删除。"));
        return;
    }
    // No is the default: Enter alone never deletes.
    if (MessageBox::question(this, tr("您确定您要删除选中的记录吗？"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
        return;
    // Ids are collected in ascending row order before anything is removed, while the row numbers
    // still point at them.
    std::sort(rows.begin(), rows.end());
    std::vector<long long> ids;
    ids.reserve(rows.size());
    for (const int row : rows)
        ids.push_back(m_model->entry(row).id);
    try {
        log().deleteRows(ids);
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    // From the last up, so that the rows still to go keep their places.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_model->removeAt(*it);
    // The selection lands where the first deleted row was, clamped to the end: deleting rows 2 and
    // 5 of 8 leaves 6 rows and selects row 2.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(std::min(rows.front(), m_model->rowCount() - 1));
    showRecordCount();
    refreshStats();
}

void ExecLogPage::exportList() {
    // The clock's time gives a name such as 执行记录_20261214_111333.
    const QString suggested =
        QStringLiteral("执行记录_%1")
            .arg(toQDateTime(m_clock.now()).toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString path = CsvExport::choosePath(this, suggested);
    if (path.isEmpty())
        return;
    // The export holds exactly what the grid lists, in its current order and filter.
    std::vector<store::ExecLogEntry> rows;
    for (int r = 0; r < m_model->rowCount(); ++r)
        rows.push_back(m_model->entry(r));
    const QString error =
        CsvExport::isWorkbook(path)
            ? CsvExport::writeWorkbook(
                  path, [&](const std::filesystem::path& file) { store::writeExecLogXlsx(rows, file); })
            : CsvExport::write(path, [&](const CsvExport::Writer& out) { out(store::execLogCsv(rows)); });
    if (!error.isEmpty())
        MessageBox::critical(this, tr("导出失败：%1").arg(error));
    else
        m_status->setText(tr("已导出到 %1").arg(path));
}

void ExecLogPage::deleteAll() {
    if (MessageBox::question(this, tr("您确定您要删除所有记录吗？"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
        return;
    std::vector<store::ExecLogEntry> rows;
    try {
        // What remains after the delete is read back and sorted by setRows. If either call throws,
        // the grid is left unchanged.
        log().deleteAll();
        rows = log().unorderedView();
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    m_model->setRows(std::move(rows));
    selectFirstRow();
    // This wording stays until the next showExecLog resets it.
    m_countText = tr("共有 %1 条记录");
    showRecordCount();
    refreshStats();
}

} // namespace vendrel::app
