#include "ExecLogPage.h"

#include "Convert.h"
#include "ExecLogModel.h"
#include "MessageBox.h"

#include "store/Database.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace vendrel::app {

ExecLogPage::ExecLogPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsLog"));

    m_pnlLog = new QWidget(this);
    m_pnlLog->setObjectName(QStringLiteral("pnlLog"));
    auto* btnShowAll = new QPushButton(QStringLiteral("查看所有"), m_pnlLog);
    btnShowAll->setObjectName(QStringLiteral("btnShowAll"));
    auto* btnDelRecord = new QPushButton(QStringLiteral("删除所选"), m_pnlLog);
    btnDelRecord->setObjectName(QStringLiteral("btnDelRecord"));
    auto* btnDelAll = new QPushButton(QStringLiteral("删除所有"), m_pnlLog);
    btnDelAll->setObjectName(QStringLiteral("btnDelAll"));
    auto* buttons = new QHBoxLayout(m_pnlLog);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addWidget(btnShowAll);
    buttons->addWidget(btnDelRecord);
    buttons->addWidget(btnDelAll);
    buttons->addStretch();

    m_model = new ExecLogModel(this);
    m_dbg = new QTableView(this);
    m_dbg->setObjectName(QStringLiteral("dbg"));
    m_dbg->setModel(m_model);
    m_dbg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dbg->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dbg->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dbg->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_dbg->horizontalHeader()->setHighlightSections(false);
    m_dbg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_dbg->verticalHeader()->setDefaultSectionSize(m_dbg->fontMetrics().height() + 4);
    m_dbg->verticalHeader()->setFixedWidth(12);
    m_dbg->setColumnWidth(ExecLogModel::ColId, 45);
    m_dbg->setColumnWidth(ExecLogModel::ColTime, 140);
    m_dbg->setColumnWidth(ExecLogModel::ColUser, 70);
    m_dbg->setColumnWidth(ExecLogModel::ColRemark, 210);

    auto* statLog = new QStatusBar(this);
    statLog->setObjectName(QStringLiteral("statLog"));
    statLog->setSizeGripEnabled(false);
    m_statLog = new QLabel(statLog);
    m_statLog->setObjectName(QStringLiteral("statLogText"));
    statLog->addWidget(m_statLog, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pnlLog);
    layout->addWidget(m_dbg, 1);
    layout->addWidget(statLog);

    connect(btnShowAll, &QPushButton::clicked, this, &ExecLogPage::btnShowAllClick);
    connect(btnDelRecord, &QPushButton::clicked, this, &ExecLogPage::btnDelRecordClick);
    connect(btnDelAll, &QPushButton::clicked, this, &ExecLogPage::btnDelAllClick);
}

ExecLogPage::~ExecLogPage() = default;

void ExecLogPage::setDatabase(store::Database* db, const QString& unavailableText) {
    m_log = db ? std::make_unique<store::ExecLog>(*db) : nullptr;
    m_unavailable = unavailableText;
}

store::ExecLog& ExecLogPage::log() const {
    if (!m_log)
        throw store::DbError(fromQ(m_unavailable));
    return *m_log;
}

QWidget* ExecLogPage::buttonPanel() const {
    return m_pnlLog;
}

QTableView* ExecLogPage::grid() const {
    return m_dbg;
}

void ExecLogPage::ShowExcLog(int mode) {
    std::vector<store::ExecLogEntry> rows;
    if (m_log) {
        try {
            rows = mode == AllView ? m_log->allView() : m_log->executedView();
        } catch (const store::DbError& e) {
            MessageBox::critical(this, toQ(e.what()));
        }
    }
    m_model->setRows(std::move(rows));
    selectFirstRow();
    m_statLog->setText(QStringLiteral("当前共列出 %1 条记录").arg(m_model->rowCount()));
}

void ExecLogPage::appendExcLogRow(const store::ExecLogEntry& entry) {
    const bool wasEmpty = m_model->rowCount() == 0;
    m_model->appendRow(entry);
    if (wasEmpty)
        selectFirstRow();
}

void ExecLogPage::selectFirstRow() {
    // The grid always has a current row when the list is not empty, as a data set's cursor does.
    if (m_model->rowCount() > 0)
        m_dbg->selectRow(0);
}

void ExecLogPage::btnShowAllClick() {
    ShowExcLog(AllView);
}

void ExecLogPage::btnDelRecordClick() {
    const QModelIndex current = m_dbg->selectionModel()->currentIndex();
    if (m_model->rowCount() == 0 || !current.isValid()) {
        MessageBox::critical(this, QStringLiteral("列表中没有记录，无法删除。"));
        return;
    }
    if (MessageBox::question(this, QStringLiteral("您确定您要删除选中的记录吗？"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    const int row = current.row();
    try {
        log().deleteRow(m_model->entry(row).id);
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    m_model->removeAt(row);
    if (m_model->rowCount() > 0)
        m_dbg->selectRow(std::min(row, m_model->rowCount() - 1));
}

void ExecLogPage::btnDelAllClick() {
    if (MessageBox::question(this, QStringLiteral("您确定您要删除所有记录吗？"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    std::vector<store::ExecLogEntry> rows;
    try {
        log().deleteAll();
        rows = log().unorderedView();
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    m_model->setRows(std::move(rows));
    selectFirstRow();
    m_statLog->setText(QStringLiteral("共有 %1 条记录").arg(m_model->rowCount()));
}

} // namespace vendrel::app
