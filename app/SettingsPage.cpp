/*
 * Shows the accounts held by store::Accounts and the settings of one of them, and writes edited
 * settings back. setDatabase must come before loadAccounts: loadAccounts rebuilds the list and the
 * save-target box and picks an account, and showAccount fills the controls from its row.
 * showAccount then records the stored settings, together with what the controls read back, in
 * m_edit, so that later reads of the controls can be compared and merged. Switching, adding and
 * saving settle unsaved edits first by asking. Every call into the accounts store goes through
 * withAccounts, which turns a missing database or a DbError into a message box and a false result.
 */
#include "SettingsPage.h"
#include "ui_SettingsPage.h"

#include "AutoRun.h"
#include "Convert.h"
#include "Icons.h"
#include "MessageBox.h"
#include "SpinEdit.h"

#include "base/Trim.h"
#include "store/AccountValidation.h"
#include "store/Database.h"

#include <QEvent>
#include <QFile>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace vendrel::app {

namespace {

// The group captions while no account is shown.
const char* const kPlainSetting = QT_TRANSLATE_NOOP("vendrel::app::SettingsPage", "自动上架设置");
const char* const kPlainRecommend = QT_TRANSLATE_NOOP("vendrel::app::SettingsPage", "自动推荐设置");
const char* const kPlainComment = QT_TRANSLATE_NOOP("vendrel::app::SettingsPage", "自动评价设置");

// The longest account name the fields show whole.
constexpr int kNameChars = 20;

// The showcase scan examines every page when the box is ticked (store::EveryOnSalePage), five
// otherwise.
constexpr long long kCheckSomePages = 5;

// Stored memos carry CR LF line breaks, and the edit works with LF alone, so "a\r\nb" is shown as
// "a\nb"; storedMemoText turns it back into "a\r\nb".
QString memoText(const std::string& stored) {
    QString text = toQ(stored);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The memo keeps line breaks as CR LF, as the comment is posted the way a browser posts a text area.
std::string storedMemoText(const QString& shown) {
    QString text = shown;
    // toPlainText gives LF-only breaks, so every '\n' here becomes one CR LF pair, never a doubled
    // CR.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return std::string(base::trimmed(fromQ(text)));
}

} // namespace

// m_clock is a reference member: the Clock must outlive the page. m_ui exists before
// setUpControls, which needs it.
SettingsPage::SettingsPage(const store::Clock& clock, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SettingsPage>()), m_clock(clock) {
    setObjectName(QStringLiteral("settingsPage"));
    setUpControls();
}

// Defined here, where Ui::SettingsPage is a complete type, so that the unique_ptr holding it can
// be destroyed.
SettingsPage::~SettingsPage() = default;

void SettingsPage::setUpControls() {
    // Must run first: every step below works on widgets that setupUi creates.
    m_ui->setupUi(this);
    // The accounts wrap into as many rows as the width needs, every one of them in sight (see
    // fitAccountList). The form cannot carry it: uic calls a setter QListView lacks (setIsWrapping).
    m_ui->accountList->setWrapping(true);
    m_ui->accountList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter lets resizes of the list reach fitAccountList.
    m_ui->accountList->installEventFilter(this);
    // A name of 20 characters is read whole, as are the names in the save target's list.
    const int nameWidth = m_ui->accountNameEdit->fontMetrics().averageCharWidth() * kNameChars;
    QStyleOptionFrame frame;
    frame.initFrom(m_ui->accountNameEdit);
    m_ui->accountNameEdit->setMinimumWidth(
        style()
            ->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(nameWidth, 0), m_ui->accountNameEdit)
            .width());
    m_ui->saveTargetBox->setMinimumContentsLength(kNameChars);

    // A first start shows an empty list: it says in one line how to begin.
    m_emptyHint = new QLabel(tr("还没有账号：在上面填写旺旺名和旺旺密码，再点“添加账号”。"),
                             m_ui->accountList->viewport());
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setForegroundRole(QPalette::PlaceholderText);
    auto* hintLayout = new QVBoxLayout(m_ui->accountList->viewport());
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->addWidget(m_emptyHint);
    m_emptyHint->hide();

    // A spin edit keeps the range of the column it edits.
    using store::AccountSettings;
    // Pairs each spin edit with the AccountSettings member it edits, so that columnOf can give
    // that column's range. The long long limits are narrowed to int for the spin edit.
    const std::pair<SpinEdit*, long long AccountSettings::*> spins[] = {
        {m_ui->relistLimitEdit, &AccountSettings::relistLimit},
        {m_ui->intervalEdit, &AccountSettings::intervalMinutes},
        {m_ui->quantityEdit, &AccountSettings::relistQuantity},
        {m_ui->recommendCountEdit, &AccountSettings::recommendCount},
    };
    for (const auto& [spin, member] : spins) {
        const store::AccountColumn& column = store::columnOf(member);
        spin->setLimits(static_cast<int>(column.min), static_cast<int>(column.max));
    }
    // The buttons stop at one minute; 0 (due at every pass) is entered by leaving the edit blank.
    m_ui->intervalEdit->setButtonMinimum(1);

    // Every start and end picker of each window gets the UTC time spec and the value of a default
    // store::DateTime before any account is shown.
    for (std::size_t i = 0; i < AccountSettings::windows.size(); ++i) {
        for (QDateTimeEdit* picker : {windowEdit(i, false), windowEdit(i, true)}) {
            picker->setTimeSpec(Qt::UTC);
            picker->setDateTime(toQDateTime(store::DateTime()));
        }
    }

    // A new account holds a comment of its own; the example shows only where the owner emptied it.
    m_ui->commentEdit->setPlaceholderText(tr("例如：好买家，欢迎常来"));
    // Two lines at least; it takes the height the window has to spare.
    m_ui->commentEdit->setMinimumHeight(m_ui->commentEdit->fontMetrics().lineSpacing() * 2 + 12);
    // Narrower than a standard button (the style asks 80 pixels of each) so that the row keeps the
    // window's width: as wide as its caption needs.
    m_ui->previewButton->setMinimumWidth(
        m_ui->previewButton->fontMetrics().horizontalAdvance(QStringLiteral("预览(Y)")) + 10);
    // Stored switches that no chore reads; shown nowhere.
    m_ui->enableRelistBox->hide();
    m_ui->enableShowcaseBox->hide();

    // quitRequested, runOnceRequested, previewRequested and startRequested are passed on as
    // signals; the page itself does none of that work.
    connect(m_ui->addAccountButton, &QPushButton::clicked, this, &SettingsPage::addAccount);
    connect(m_ui->deleteAccountButton, &QPushButton::clicked, this, &SettingsPage::deleteAccount);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &SettingsPage::save);
    connect(m_ui->quitButton, &QPushButton::clicked, this, &SettingsPage::quitRequested);
    connect(m_ui->runOnceButton, &QPushButton::clicked, this, &SettingsPage::runOnceRequested);
    connect(m_ui->previewButton, &QPushButton::clicked, this, &SettingsPage::previewRequested);
    connect(m_ui->startButton, &QPushButton::clicked, this, &SettingsPage::startRequested);
    connect(m_ui->accountList, &QListWidget::currentItemChanged, this,
            &SettingsPage::onCurrentAccountChanged);
    // Enter in the password field adds the account. addAccount checks the button's enabled state
    // itself, since this signal does not go through the button.
    connect(m_ui->passwordEdit, &QLineEdit::returnPressed, this, &SettingsPage::addAccount);
    // Qt::WidgetShortcut: the Delete key deletes an account only while the list has focus, so
    // Delete in a text field still edits the text.
    auto* deleteKey =
        new QShortcut(QKeySequence::Delete, m_ui->accountList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &SettingsPage::deleteAccount);
    // The rule slots keep the enabled state of the dependent controls in step with each toggle. A
    // toggle only signals a change, so showAccount calls them itself after filling the controls.
    connect(m_ui->allItemsBox, &QCheckBox::toggled, this, &SettingsPage::applyAllItemsRule);
    connect(m_ui->keepQuantityRadio, &QRadioButton::toggled, this, &SettingsPage::applyQuantityRule);
    connect(m_ui->setQuantityRadio, &QRadioButton::toggled, this, &SettingsPage::applyQuantityRule);
    connect(m_ui->fillAllSlotsRadio, &QRadioButton::toggled, this, &SettingsPage::applyShowcaseCountRule);
    connect(m_ui->setCountRadio, &QRadioButton::toggled, this, &SettingsPage::applyShowcaseCountRule);
    connect(m_ui->autoRateBox, &QCheckBox::toggled, this, &SettingsPage::applyRatingRule);
}

// The order of the boxes must match AccountSettings::relistCategories, with index 0 being the
// all-items box. at() throws std::out_of_range for an index above 7.
QCheckBox* SettingsPage::categoryBox(std::size_t category) const {
    const std::array<QCheckBox*, 8> boxes = {m_ui->allItemsBox,  m_ui->unsoldBox,      m_ui->partlySoldBox,
                                             m_ui->scheduledBox, m_ui->neverListedBox, m_ui->soldOutBox,
                                             m_ui->withdrawnBox, m_ui->expiredBox};
    return boxes.at(category);
}

// Window indexes 0 to 2, matching AccountSettings::windows; at() throws for any other index.
QDateTimeEdit* SettingsPage::windowEdit(std::size_t window, bool end) const {
    const std::array<QDateTimeEdit*, 3> starts = {m_ui->window1StartEdit, m_ui->window2StartEdit,
                                                  m_ui->window3StartEdit};
    const std::array<QDateTimeEdit*, 3> ends = {m_ui->window1EndEdit, m_ui->window2EndEdit,
                                                m_ui->window3EndEdit};
    return end ? ends.at(window) : starts.at(window);
}

// A missing database is raised as a DbError carrying m_unavailable, so both failures end in the
// same critical box. The result is true only when action ran to its end. Exceptions other than
// DbError are not caught here.
bool SettingsPage::withAccounts(const std::function<void(store::Accounts&)>& action) {
    try {
        if (!m_accounts)
            throw store::DbError(fromQ(m_unavailable));
        action(*m_accounts);
        return true;
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return false;
    }
}

// The Accounts object keeps *db, so db must outlive it or the next setDatabase call. A null db
// leaves m_accounts empty. The list is not rebuilt here; loadAccounts does that.
void SettingsPage::setDatabase(store::Database* db, const QString& unavailableText) {
    m_accounts = db ? std::make_unique<store::Accounts>(*db) : nullptr;
    m_unavailable = unavailableText;
}

// With no database this is false and shows no message. A DbError shows its box and leaves count at
// 0, so the result is also false.
bool SettingsPage::hasAccounts() {
    if (!m_accounts)
        return false;
    long long count = 0;
    withAccounts([&](store::Accounts& accounts) { count = accounts.count(); });
    return count > 0;
}

// Only these four controls are emptied; the others keep what they show.
void SettingsPage::clearSettingControls() {
    m_ui->keywordEdit->clear();
    m_ui->commentEdit->clear();
    m_ui->checkAllPagesBox->setChecked(false);
    m_ui->recheckBox->setChecked(false);
}

// addAccount and deleteAccount check their buttons' enabled state, so disabling the buttons here
// also stops Enter in the password field and the Delete key.
void SettingsPage::setEditingEnabled(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_ui->addAccountButton, m_ui->deleteAccountButton, m_ui->saveButton,
                                         m_ui->runOnceButton, m_ui->previewButton, m_ui->accountList})
        control->setEnabled(enabled);
}

void SettingsPage::setStartCaption(const QString& caption) {
    // The run state's text, with the key letter the other buttons of the page show too.
    m_ui->startButton->setText(tr("%1(&R)").arg(caption));
}

bool SettingsPage::autoRunTicked() const {
    return m_ui->autoRunBox->isChecked();
}

void SettingsPage::setAutoRunTicked(bool ticked) {
    m_ui->autoRunBox->setChecked(ticked);
}

// An empty name gives the plain captions; otherwise the name leads each caption, e.g. "shop1"
// gives "shop1-上架设置".
void SettingsPage::setGroupCaptions(const QString& name) {
    if (name.isEmpty()) {
        m_ui->relistGroup->setTitle(tr(kPlainSetting));
        m_ui->showcaseGroup->setTitle(tr(kPlainRecommend));
        m_ui->ratingGroup->setTitle(tr(kPlainComment));
        return;
    }
    m_ui->relistGroup->setTitle(name + tr("-上架设置"));
    m_ui->showcaseGroup->setTitle(name + tr("-推荐设置"));
    m_ui->ratingGroup->setTitle(name + tr("-评价设置"));
}

// Always resets the captions to the plain ones, even when enabling; showAccount puts the name back
// afterwards. Enabling every box, radio and spin edit overrides the rule-driven states, which is
// why loadAccounts calls this before showAccount reapplies the rules.
void SettingsPage::setSettingControlsEnabled(bool on) {
    m_ui->accountList->setEnabled(on);
    setGroupCaptions(QString());
    for (auto* box : findChildren<QCheckBox*>())
        box->setEnabled(on);
    for (auto* button : findChildren<QRadioButton*>())
        button->setEnabled(on);
    for (auto* spin : findChildren<QAbstractSpinBox*>())
        spin->setEnabled(on);
    for (auto* memo : findChildren<QPlainTextEdit*>())
        memo->setEnabled(on);
    m_ui->keywordEdit->setEnabled(on);
    emit settingControlsEnabled(on);
}

// m_shownName is cleared first, so that hasUnsavedChanges is false while the list is rebuilt. The
// signal blocker keeps clearing and refilling the list from calling onCurrentAccountChanged. The
// selected name is shown when it is in the list; otherwise the last row is shown. With no rows, no
// account is shown and the setting controls are disabled.
void SettingsPage::loadAccounts(const QString& selected) {
    m_shownName.clear();
    const QSignalBlocker blocker(m_ui->accountList);
    m_ui->accountList->clear();
    m_ui->saveTargetBox->clear();
    std::vector<store::Row> rows;
    if (m_accounts)
        withAccounts([&](store::Accounts& accounts) { rows = accounts.list(); });
    for (const store::Row& row : rows) {
        const QString name = toQ(row.text("username"));
        m_ui->saveTargetBox->addItem(name);
        new QListWidgetItem(accountIcon(), name, m_ui->accountList);
    }
    // Only an opened data file can take an account.
    m_emptyHint->setVisible(m_accounts && rows.empty());
    fitAccountList();
    if (rows.empty()) {
        setSettingControlsEnabled(false);
        return;
    }
    setSettingControlsEnabled(true);
    const bool known = std::any_of(rows.begin(), rows.end(), [&](const store::Row& row) {
        return toQ(row.text("username")) == selected;
    });
    showAccount(known ? selected : toQ(rows.back().text("username")));
}

// Resizes of the list refit its height; the event is then passed on unchanged.
bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->accountList && event->type() == QEvent::Resize)
        fitAccountList();
    return QWidget::eventFilter(watched, event);
}

// Fixes the list's height to fit every row of the grid, so no row is out of sight. For example, a
// 422-pixel width with a frame width of 1 and 100×60 cells gives (422 − 2) / 100 = 4 columns.
// Seven items then make 2 rows, so the height is 120 + 2 + 2 × spacing. An empty list still keeps
// one row, and an empty grid size leaves the height unchanged.
void SettingsPage::fitAccountList() {
    QListWidget* list = m_ui->accountList;
    const QSize cell = list->gridSize();
    if (cell.isEmpty())
        return;
    const int frame = list->frameWidth() * 2;
    const int columns = std::max(1, (list->width() - frame) / cell.width());
    const int rows = std::max(1, (list->count() + columns - 1) / columns);
    // The list's own margin of one spacing around the grid keeps the last row clear of its edge.
    const int height = rows * cell.height() + frame + 2 * list->spacing();
    if (list->height() != height)
        list->setFixedHeight(height);
}

// Returns without a change when the lookup fails or finds no row. The rules are applied by hand
// after showSettings, because checking a control that is already checked sends no toggled signal.
// m_edit is built only once the controls are filled, so its baseline is what they read back. When
// the name is not in the box, findText gives -1 and the box shows no selection.
void SettingsPage::showAccount(const QString& name) {
    std::optional<store::Row> row;
    if (!withAccounts([&](store::Accounts& accounts) { row = accounts.find(fromQ(name)); }) || !row)
        return;
    setGroupCaptions(name);
    const store::AccountSettings stored = store::AccountSettings::fromRow(*row);
    showSettings(stored);
    applyQuantityRule();
    applyShowcaseCountRule();
    applyRatingRule();
    applyAllItemsRule();
    m_edit = store::SettingsEdit(stored, readControls());
    m_shownName = name;
    m_ui->saveTargetBox->setCurrentIndex(m_ui->saveTargetBox->findText(name));
    markShownAccount();
}

// The blocker keeps re-selecting from calling onCurrentAccountChanged. The search is exact and
// case-sensitive; an empty or unknown m_shownName selects nothing.
void SettingsPage::markShownAccount() {
    const QSignalBlocker blocker(m_ui->accountList);
    const auto items = m_ui->accountList->findItems(m_shownName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!items.isEmpty())
        m_ui->accountList->setCurrentItem(items.front(), QItemSelectionModel::ClearAndSelect);
}

// With no account shown, there is never anything to save.
bool SettingsPage::hasUnsavedChanges() const {
    return !m_shownName.isEmpty() && m_edit.dirty(readControls());
}

// True means the caller may go on: No discards the edits, and Yes saves them only when they pass
// checkSettings. Cancel, or closing the box, gives false. A check or save that fails also gives
// false, and the account stays shown.
bool SettingsPage::settleUnsavedChanges() {
    if (!hasUnsavedChanges())
        return true;
    const auto answer =
        MessageBox::question(this, tr("%1 的设置已修改，是否保存？").arg(m_shownName),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false;
    return checkSettings() && saveSettings(m_shownName);
}

// Each radio pair is set by checking one of its buttons. The page-budget box is ticked only for
// EveryOnSalePage; any other stored budget shows it unticked.
void SettingsPage::showSettings(const store::AccountSettings& s) {
    for (std::size_t i = 0; i < s.relistCategories.size(); ++i)
        categoryBox(i)->setChecked(s.relistCategories[i]);
    m_ui->relistLimitEdit->showNumber(s.relistLimit);
    m_ui->intervalEdit->showNumber(s.intervalMinutes);
    (s.keepQuantity ? m_ui->keepQuantityRadio : m_ui->setQuantityRadio)->setChecked(true);
    m_ui->quantityEdit->showNumber(s.relistQuantity);
    for (std::size_t i = 0; i < store::AccountSettings::windows.size(); ++i) {
        const store::AccountSettings::Window& window = store::AccountSettings::windows[i];
        windowEdit(i, false)->setDateTime(toQDateTime(s.*window.start));
        windowEdit(i, true)->setDateTime(toQDateTime(s.*window.end));
    }
    m_ui->noticeBox->setChecked(s.showNotice);
    (s.recommendFillAll ? m_ui->fillAllSlotsRadio : m_ui->setCountRadio)->setChecked(true);
    m_ui->recommendCountEdit->showNumber(s.recommendCount);
    m_ui->keywordEdit->setText(toQ(s.recommendKeyword));
    m_ui->checkAllPagesBox->setChecked(s.recommendPageBudget == store::EveryOnSalePage);
    m_ui->recheckBox->setChecked(s.showcaseMode() == store::ShowcaseMode::Check);
    m_ui->autoRateBox->setChecked(s.autoRate);
    (s.ratingView() == store::RatingView::RatedByBuyer ? m_ui->buyerRatedRadio : m_ui->needsMyRatingRadio)
        ->setChecked(true);
    m_ui->commentEdit->setPlainText(memoText(s.commentText));
    m_ui->enableRelistBox->setChecked(s.enableAutoRelist);
    m_ui->enableShowcaseBox->setChecked(s.enableAutoRecommend);
}

// The inverse of showSettings. The keyword is trimmed. The page budget can only come back as
// EveryOnSalePage or 5, so another stored budget reads back as 5.
store::AccountSettings SettingsPage::readControls() const {
    store::AccountSettings s;
    for (std::size_t i = 0; i < s.relistCategories.size(); ++i)
        s.relistCategories[i] = categoryBox(i)->isChecked();
    s.relistLimit = m_ui->relistLimitEdit->number();
    s.intervalMinutes = m_ui->intervalEdit->number();
    s.keepQuantity = m_ui->keepQuantityRadio->isChecked();
    s.relistQuantity = m_ui->quantityEdit->number();
    for (std::size_t i = 0; i < store::AccountSettings::windows.size(); ++i) {
        const store::AccountSettings::Window& window = store::AccountSettings::windows[i];
        s.*window.start = fromQDateTime(windowEdit(i, false)->dateTime());
        s.*window.end = fromQDateTime(windowEdit(i, true)->dateTime());
    }
    s.showNotice = m_ui->noticeBox->isChecked();
    s.recommendFillAll = m_ui->fillAllSlotsRadio->isChecked();
    s.recommendCount = m_ui->recommendCountEdit->number();
    s.recommendKeyword = std::string(base::trimmed(fromQ(m_ui->keywordEdit->text())));
    s.recommendPageBudget = m_ui->checkAllPagesBox->isChecked() ? store::EveryOnSalePage : kCheckSomePages;
    s.recommendCheckMode = store::storedValue(m_ui->recheckBox->isChecked() ? store::ShowcaseMode::Check
                                                                            : store::ShowcaseMode::Fill);
    s.autoRate = m_ui->autoRateBox->isChecked();
    s.commentType = store::storedValue(m_ui->buyerRatedRadio->isChecked() ? store::RatingView::RatedByBuyer
                                                                          : store::RatingView::AwaitingMine);
    s.commentText = storedMemoText(m_ui->commentEdit->toPlainText());
    s.enableAutoRelist = m_ui->enableRelistBox->isChecked();
    s.enableAutoRecommend = m_ui->enableShowcaseBox->isChecked();
    return s;
}

// The problem is shown first. The all-items rule is then written back into the category boxes even
// when the check fails; the result is true only when there is no problem.
bool SettingsPage::checkSettings() {
    const store::AccountSettings now = readControls();
    const std::optional<std::string> problem = m_edit.problem(now);
    if (problem)
        MessageBox::information(this, toQ(*problem));
    const store::AccountSettings ruled = store::SettingsEdit::withAllItemsRule(now);
    for (std::size_t i = 0; i < ruled.relistCategories.size(); ++i)
        categoryBox(i)->setChecked(ruled.relistCategories[i]);
    return !problem;
}

// m_edit merges the controls into the stored settings. An account that is not found gives true
// with no message. Only a save to the shown account moves m_edit's baseline, so copying settings
// to another account leaves the shown one's edits still counted as unsaved.
bool SettingsPage::saveSettings(const QString& name) {
    const store::AccountSettings now = readControls();
    const store::AccountSettings merged = m_edit.merged(now);
    bool found = false;
    if (!withAccounts([&](store::Accounts& accounts) { found = accounts.saveSettings(fromQ(name), merged); }))
        return false;
    if (!found)
        return true;
    if (name == m_shownName)
        m_edit.saved(now);
    MessageBox::information(this, tr("保存成功!"));
    return true;
}

// Name and password are trimmed, and either one empty is refused before any question is asked. Any
// outcome other than Added keeps the fields as typed. On success the fields are emptied and the
// list is rebuilt with the new account shown.
void SettingsPage::addAccount() {
    if (!m_ui->addAccountButton->isEnabled()) // Enter in the password field while a pass runs
        return;
    const std::string name(base::trimmed(fromQ(m_ui->accountNameEdit->text())));
    const std::string password(base::trimmed(fromQ(m_ui->passwordEdit->text())));
    if (name.empty() || password.empty()) {
        MessageBox::information(this, toQ(store::addOutcomeMessage(store::AddOutcome::EmptyNameOrPassword)));
        return;
    }
    // The new account is shown next: the edits of the one shown now are settled first.
    if (!settleUnsavedChanges())
        return;
    store::AddOutcome outcome = store::AddOutcome::Added;
    if (!withAccounts(
            [&](store::Accounts& accounts) { outcome = accounts.add(name, password, m_clock.now()); }))
        return;
    if (outcome != store::AddOutcome::Added) {
        MessageBox::information(this, toQ(store::addOutcomeMessage(outcome)));
        return;
    }
    m_ui->accountNameEdit->clear();
    m_ui->passwordEdit->clear();
    loadAccounts(toQ(name));
}

// The current item must also be selected; a current item left without a selection is refused.
void SettingsPage::deleteAccount() {
    if (!m_ui->deleteAccountButton->isEnabled()) // the Delete key while a pass runs
        return;
    const QListWidgetItem* current = m_ui->accountList->currentItem();
    if (!current || !current->isSelected()) {
        MessageBox::information(this, tr("请先选中您要删除的账号，再点删除"));
        return;
    }
    const QString name = current->text();
    // No is the default: Enter alone never deletes.
    if (MessageBox::question(this, tr("您确定您要删除 %1 及其所有设置吗？").arg(name),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!withAccounts([&](store::Accounts& accounts) { accounts.remove(fromQ(name)); }))
        return;
    loadAccounts();
}

// Choosing the account already shown does nothing. When the user cancels, the shown account is
// marked again at once and again from the event queue, after the mouse press has made its own
// selection.
void SettingsPage::onCurrentAccountChanged(QListWidgetItem* current) {
    if (!current || current->text() == m_shownName)
        return;
    const QString wanted = current->text();
    if (!settleUnsavedChanges()) {
        // Stay on the account shown, with its edits. A mouse press selects the item it hit after
        // this handler returns, so the mark is set again once the press is done.
        markShownAccount();
        QMetaObject::invokeMethod(this, &SettingsPage::markShownAccount, Qt::QueuedConnection);
        return;
    }
    showAccount(wanted);
}

// The checks run in order: the settings first, then that at least one account exists, then the
// question when the target differs from the account shown. Saving to another account always counts
// as a change.
void SettingsPage::save() {
    if (!checkSettings())
        return;
    long long count = 0;
    if (!withAccounts([&](store::Accounts& accounts) { count = accounts.count(); }))
        return;
    if (count == 0) {
        MessageBox::information(this, tr("您还未添加账号，请先添加账号"));
        return;
    }
    const QString target = m_ui->saveTargetBox->currentText().trimmed();
    // Another account chosen on purpose: the settings shown are copied into it, after asking.
    if (target != m_shownName &&
        MessageBox::question(
            this, tr("页面上显示的是 %1 的设置，确定要把这些设置保存到 %2 吗？").arg(m_shownName, target),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const bool settingsChanged = target != m_shownName || m_edit.dirty(readControls());
    if (settingsChanged && !saveSettings(target))
        return;
    // The start-with-the-system box is saved with the settings; its state is the entry's.
    bool autoRunChanged = false;
    // The entry's state is compared as the pair (enabled, entry file exists) from before and after
    // the change. With no m_autoRun, the box is not applied at all.
    if (m_autoRun) {
        const auto entryState = [this] {
            return std::make_pair(m_autoRun->isEnabled(), QFile::exists(m_autoRun->entryFile()));
        };
        const auto before = entryState();
        m_autoRun->setEnabled(m_ui->autoRunBox->isChecked());
        // The box is reset to what the entry really is, so an entry that could not be changed
        // shows unticked again.
        m_ui->autoRunBox->setChecked(m_autoRun->isEnabled());
        autoRunChanged = entryState() != before;
    }
    // A settings save has already shown its own message. Otherwise, a changed entry alone reports
    // success, and with no change at all the user is told there was nothing to save.
    if (!settingsChanged)
        MessageBox::information(this, autoRunChanged ? tr("保存成功!")
                                                     : tr("%1 的设置没有修改，无需保存").arg(m_shownName));
}

void SettingsPage::applyAllItemsRule() {
    // Ticking all items disables six of the other category boxes; soldOutBox is not among them and
    // stays as it is.
    const bool free = !m_ui->allItemsBox->isChecked();
    for (QCheckBox* box : {m_ui->unsoldBox, m_ui->partlySoldBox, m_ui->withdrawnBox, m_ui->scheduledBox,
                           m_ui->neverListedBox, m_ui->expiredBox})
        box->setEnabled(free);
}

void SettingsPage::applyQuantityRule() {
    // The quantity edit is usable only while a set quantity is chosen.
    m_ui->quantityEdit->setEnabled(m_ui->setQuantityRadio->isChecked());
}

void SettingsPage::applyShowcaseCountRule() {
    // The count edit is usable only while a set count is chosen.
    m_ui->recommendCountEdit->setEnabled(m_ui->setCountRadio->isChecked());
}

void SettingsPage::applyRatingRule() {
    // Both rating radios and the comment edit follow the auto-rate box.
    const bool on = m_ui->autoRateBox->isChecked();
    m_ui->buyerRatedRadio->setEnabled(on);
    m_ui->needsMyRatingRadio->setEnabled(on);
    m_ui->commentEdit->setEnabled(on);
}

} // namespace vendrel::app
