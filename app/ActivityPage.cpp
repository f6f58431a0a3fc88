/*
 * Builds the activity page: filter controls for account, kind, date range and search text, a bar
 * shown while the list is narrowed to one pass, a table over an ActivityModel and a status line.
 * Each change builds a store::ActivityFilter from the controls and hands it to the model, which
 * reads its first page and emits rowsRead for the status. A pass set by showPass overrides every
 * other filter until a hand-chosen filter or the show-all button clears it. Data is read when the
 * page is shown, and export writes the model's current filter to a CSV file or a workbook.
 */
#include "ActivityPage.h"

#include "ActivityModel.h"
#include "Convert.h"
#include "CsvExport.h"
#include "MessageBox.h"

#include "store/ActivityCsv.h"
#include "store/ActivityXlsx.h"
#include "store/Clock.h"
#include "store/Database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace vendrel::app {

namespace {

// Typing pauses this long before the list follows the search text.
constexpr int kSearchDelayMs = 300;
// The default range spans this many days, today included.
constexpr int kDefaultDays = 30;

store::DateTime dayStart(const QDate& date) {
    // Turns a QDate into the store's DateTime for that day; filter uses it for both ends of the
    // range.
    return store::makeDateTime(date.year(), date.month(), date.day());
}

} // namespace

ActivityPage::ActivityPage(const store::Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock) {
    setObjectName(QStringLiteral("activityPage"));

    auto* filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("activityFilters"));
    auto* accountLabel = new QLabel(tr("账号："), filters);
    m_accountBox = new QComboBox(filters);
    m_accountBox->setObjectName(QStringLiteral("activityAccountBox"));
    m_accountBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    accountLabel->setBuddy(m_accountBox);
    auto* kindLabel = new QLabel(tr("操作："), filters);
    m_kindBox = new QComboBox(filters);
    m_kindBox->setObjectName(QStringLiteral("activityKindBox"));
    kindLabel->setBuddy(m_kindBox);
    // The first entry carries no data, which filter reads as no kind restriction; the others carry
    // the kind as an int.
    m_kindBox->addItem(tr("全部"));
    for (const store::ActivityKind kind : {store::ActivityKind::Relist, store::ActivityKind::Recommend,
                                           store::ActivityKind::Withdraw, store::ActivityKind::Rate})
        m_kindBox->addItem(toQ(std::string(store::activityKindLabel(kind))), static_cast<int>(kind));

    const QDate today = toQDateTime(m_clock.now()).date();
    m_dateBox = new QCheckBox(tr("日期："), filters);
    m_dateBox->setObjectName(QStringLiteral("activityDateBox"));
    // 1 - 30 = -29 days back, so the range spans 30 days ending today.
    m_fromDate = new QDateEdit(today.addDays(1 - kDefaultDays), filters);
    m_fromDate->setObjectName(QStringLiteral("activityFromDate"));
    m_untilDate = new QDateEdit(today, filters);
    m_untilDate->setObjectName(QStringLiteral("activityUntilDate"));
    for (QDateEdit* edit : {m_fromDate, m_untilDate}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        // Disabled until the date box is ticked; the dates count only then.
        edit->setEnabled(false);
    }
    auto* untilLabel = new QLabel(tr("至"), filters);

    m_searchEdit = new QLineEdit(filters);
    m_searchEdit->setObjectName(QStringLiteral("activitySearchEdit"));
    m_searchEdit->setPlaceholderText(tr("搜索标题或编号"));
    m_searchEdit->setClearButtonEnabled(true);
    auto* exportButton = new QPushButton(tr("导出(&X)"), filters);
    exportButton->setObjectName(QStringLiteral("activityExportButton"));

    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(accountLabel);
    firstRow->addWidget(m_accountBox);
    firstRow->addWidget(kindLabel);
    firstRow->addWidget(m_kindBox);
    firstRow->addStretch();
    auto* secondRow = new QHBoxLayout;
    secondRow->addWidget(m_dateBox);
    secondRow->addWidget(m_fromDate);
    secondRow->addWidget(untilLabel);
    secondRow->addWidget(m_untilDate);
    secondRow->addWidget(m_searchEdit, 1);
    secondRow->addWidget(exportButton);
    auto* filterLayout = new QVBoxLayout(filters);
    filterLayout->setContentsMargins(4, 4, 4, 4);
    filterLayout->setSpacing(4);
    filterLayout->addLayout(firstRow);
    filterLayout->addLayout(secondRow);

    m_passBar = new QWidget(this);
    m_passBar->setObjectName(QStringLiteral("activityPassBar"));
    m_passText = new QLabel(m_passBar);
    m_passText->setObjectName(QStringLiteral("activityPassText"));
    auto* allButton = new QPushButton(tr("显示全部(&A)"), m_passBar);
    allButton->setObjectName(QStringLiteral("activityAllButton"));
    auto* passLayout = new QHBoxLayout(m_passBar);
    passLayout->setContentsMargins(4, 0, 4, 0);
    passLayout->addWidget(m_passText, 1);
    passLayout->addWidget(allButton);
    // Hidden until showPass names a pass.
    m_passBar->hide();

    m_model = new ActivityModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("activityGrid"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setWordWrap(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets the same fixed height, one text line plus 4 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_grid->setColumnWidth(ActivityModel::ColTime, 130);
    m_grid->setColumnWidth(ActivityModel::ColUser, 70);
    m_grid->setColumnWidth(ActivityModel::ColKind, 60);
    m_grid->setColumnWidth(ActivityModel::ColCategory, 36);
    m_grid->setColumnWidth(ActivityModel::ColItemId, 90);
    m_grid->setColumnWidth(ActivityModel::ColTitle, 200);
    m_grid->setColumnWidth(ActivityModel::ColQuantity, 50);

    auto* statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("activityStatus"));
    statusBar->addWidget(m_status, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filters);
    layout->addWidget(m_passBar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(statusBar);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &ActivityPage::applyFilter);
    // Each keystroke restarts the single-shot timer, so the filter applies 300 ms after typing
    // stops; Enter applies it at once.
    connect(m_searchEdit, &QLineEdit::textChanged, m_searchTimer, qOverload<>(&QTimer::start));
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &ActivityPage::applyFilter);
    connect(m_accountBox, &QComboBox::currentIndexChanged, this, &ActivityPage::applyFilter);
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, &ActivityPage::applyFilter);
    connect(m_dateBox, &QCheckBox::toggled, this, [this](bool on) {
        m_fromDate->setEnabled(on);
        m_untilDate->setEnabled(on);
        applyFilter();
    });
    // Date changes refilter only while the date range is on.
    connect(m_fromDate, &QDateEdit::dateChanged, this, [this] {
        if (m_dateBox->isChecked())
            applyFilter();
    });
    connect(m_untilDate, &QDateEdit::dateChanged, this, [this] {
        if (m_dateBox->isChecked())
            applyFilter();
    });
    connect(allButton, &QPushButton::clicked, this, &ActivityPage::clearPass);
    connect(exportButton, &QPushButton::clicked, this, &ActivityPage::exportList);
    connect(m_model, &ActivityModel::rowsRead, this, &ActivityPage::showStatus);
}

ActivityPage::~ActivityPage() = default;

void ActivityPage::setDatabase(store::Database* db, const QString& unavailableText) {
    // With a null db there is no log, and the status and export report unavailableText.
    m_activity = db ? std::make_unique<store::ActivityLog>(*db) : nullptr;
    m_unavailable = unavailableText;
    // Read when the page is shown, not at start-up.
    if (isVisible())
        refresh();
}

store::ActivityFilter ActivityPage::filter() const {
    store::ActivityFilter f;
    // A pass replaces every other control: only the execution-log id is set.
    if (m_pass) {
        f.execLogId = *m_pass;
        return f;
    }
    // The first entry carries no data and leaves the account unset.
    if (const QVariant name = m_accountBox->currentData(); name.isValid())
        f.account = fromQ(name.toString());
    if (const QVariant kind = m_kindBox->currentData(); kind.isValid())
        f.kind = static_cast<store::ActivityKind>(kind.toInt());
    if (m_dateBox->isChecked()) {
        f.from = dayStart(m_fromDate->date());
        // The until date counts whole: the bound is the start of the following day, so a range
        // ending on the 5th stops where the 6th begins.
        f.before = dayStart(m_untilDate->date().addDays(1));
    }
    // The search text is trimmed of surrounding spaces before it is passed on.
    f.search = fromQ(m_searchEdit->text().trimmed());
    return f;
}

void ActivityPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every showing reads again, so entries written while the page was hidden appear.
    refresh();
}

void ActivityPage::refresh() {
    // The account box is refilled first, so filter() sees the restored choice.
    fillAccountBox();
    m_model->setSource(m_activity.get(), filter());
}

void ActivityPage::showPass(long long execLogId) {
    m_pass = execLogId;
    m_passText->setText(tr("执行记录 %1 的操作明细").arg(execLogId));
    m_passBar->show();
    m_model->setSource(m_activity.get(), filter());
}

void ActivityPage::clearPass() {
    m_pass.reset();
    m_passBar->hide();
    m_model->setSource(m_activity.get(), filter());
}

void ActivityPage::applyFilter() {
    m_searchTimer->stop();
    // A filter chosen by hand replaces the pass shown.
    m_pass.reset();
    m_passBar->hide();
    m_model->setSource(m_activity.get(), filter());
}

void ActivityPage::fillAccountBox() {
    // The chosen account is kept by name to reselect it after the refill; the blocker keeps each
    // clear and add from calling applyFilter.
    const QVariant chosen = m_accountBox->currentData();
    const QSignalBlocker quiet(m_accountBox);
    m_accountBox->clear();
    m_accountBox->addItem(tr("全部账号"));
    // With no log only the all-accounts entry remains.
    if (!m_activity)
        return;
    try {
        // When the chosen account is no longer listed the box stays on the first entry, and
        // filter() then takes every account.
        for (const std::string& name : m_activity->accounts()) {
            m_accountBox->addItem(toQ(name), toQ(name));
            if (chosen.isValid() && chosen.toString() == toQ(name))
                m_accountBox->setCurrentIndex(m_accountBox->count() - 1);
        }
    } catch (const store::DbError&) {
        // The list's own read reports the engine's text in the status.
    }
}

void ActivityPage::showStatus() {
    // The unavailable text comes before any model error.
    if (!m_activity) {
        m_status->setText(m_unavailable);
        return;
    }
    if (!m_model->error().isEmpty()) {
        m_status->setText(tr("操作明细读取失败：%1").arg(m_model->error()));
        return;
    }
    // hasMore tells a partial list, which more scrolling extends, from a complete one.
    m_status->setText(m_model->hasMore() ? tr("已列出 %1 条记录，向下滚动列出更多").arg(m_model->rowCount())
                                         : tr("当前共列出 %1 条记录").arg(m_model->rowCount()));
}

void ActivityPage::exportList() {
    if (!m_activity) {
        MessageBox::critical(this, m_unavailable);
        return;
    }
    // The suggested file name carries the clock's time down to the second.
    const QString suggested =
        QStringLiteral("操作明细_%1")
            .arg(toQDateTime(m_clock.now()).toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString path = CsvExport::choosePath(this, suggested);
    if (path.isEmpty())
        return;
    // The model's filter is exported, not the controls', so a search still waiting on the timer is
    // left out and the export matches the rows shown.
    const store::ActivityFilter f = m_model->filter();
    // isWorkbook picks the writer from the chosen path; either one returns error text, empty when
    // the export succeeded.
    const QString error = CsvExport::isWorkbook(path)
                              ? CsvExport::writeWorkbook(path,
                                                         [&](const std::filesystem::path& file) {
                                                             store::writeActivityXlsx(*m_activity, f, file);
                                                         })
                              : CsvExport::write(path, [&](const CsvExport::Writer& out) {
                                    store::writeActivityCsv(*m_activity, f, out);
                                });
    if (!error.isEmpty())
        MessageBox::critical(this, tr("导出失败：%1").arg(error));
    else
        m_status->setText(tr("已导出到 %1").arg(path));
}

} // namespace vendrel::app
