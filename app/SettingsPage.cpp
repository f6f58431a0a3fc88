#include "SettingsPage.h"

#include "AutoRun.h"
#include "Convert.h"
#include "Icons.h"
#include "MessageBox.h"
#include "SpinEdit.h"

#include "base/Trim.h"
#include "store/AccountColumns.h"
#include "store/AccountValidation.h"
#include "store/Database.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace vendrel::app {

namespace {

// The group captions while no account is shown.
const char* const kPlainSetting = QT_TRANSLATE_NOOP("vendrel::app::SettingsPage", "自动上架设置");
const char* const kPlainRecommend = QT_TRANSLATE_NOOP("vendrel::app::SettingsPage", "自动推荐设置");
const char* const kPlainComment = QT_TRANSLATE_NOOP("vendrel::app::SettingsPage", "自动评价设置");

// The showcase scan examines every page when the box is ticked, five otherwise.
constexpr long long kCheckAllPages = 0;
constexpr long long kCheckSomePages = 5;

template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* checkBox(const char* name, const QString& caption, QWidget* parent) {
    return named(new QCheckBox(caption, parent), name);
}

QRadioButton* radio(const char* name, const QString& caption, QWidget* parent) {
    return named(new QRadioButton(caption, parent), name);
}

// A spin edit over a whole-number column of the accounts keeps that column's range.
SpinEdit* columnSpin(const char* name, const char* column, int initial, bool typing, bool blankAllowed,
                     QWidget* parent) {
    const store::AccountColumn& c = store::accountColumn(column);
    return named(
        new SpinEdit(static_cast<int>(c.min), static_cast<int>(c.max), initial, typing, blankAllowed, parent),
        name);
}

QVBoxLayout* tightColumn(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    return layout;
}

QString memoText(const std::string& stored) {
    QString text = toQ(stored);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The memo keeps line breaks as CR LF, as the comment is posted the way a browser posts a text area.
std::string storedMemoText(const QString& shown) {
    QString text = shown;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return std::string(base::trimmed(fromQ(text)));
}

using store::AccountSettings;

// Calls f with every setting the page edits, as a member pointer.
template <class F> void forEachSetting(F&& f) {
    f(&AccountSettings::relistCategories);
    f(&AccountSettings::relistLimit);
    f(&AccountSettings::intervalMinutes);
    f(&AccountSettings::keepQuantity);
    f(&AccountSettings::relistQuantity);
    f(&AccountSettings::window1Start);
    f(&AccountSettings::window1End);
    f(&AccountSettings::window2Start);
    f(&AccountSettings::window2End);
    f(&AccountSettings::window3Start);
    f(&AccountSettings::window3End);
    f(&AccountSettings::showNotice);
    f(&AccountSettings::recommendFillAll);
    f(&AccountSettings::recommendCount);
    f(&AccountSettings::autoRate);
    f(&AccountSettings::commentType);
    f(&AccountSettings::commentText);
    f(&AccountSettings::recommendPageBudget);
    f(&AccountSettings::recommendCheckMode);
    f(&AccountSettings::recommendKeyword);
}

bool sameSettings(const AccountSettings& a, const AccountSettings& b) {
    bool same = true;
    forEachSetting([&](auto member) { same = same && a.*member == b.*member; });
    return same;
}

// The stored settings with what the user changed since they were shown: a value the controls
// cannot hold as stored (beyond a spin edit's range, a date in front of a time) stays as stored
// unless the user changed it.
AccountSettings withChanges(const AccountSettings& stored, const AccountSettings& shown,
                            const AccountSettings& now) {
    AccountSettings merged = stored;
    forEachSetting([&](auto member) {
        if (!(now.*member == shown.*member))
            merged.*member = now.*member;
    });
    return merged;
}

// What the user changed, with every unchanged value replaced by one that passes the checks, so that
// a stored value out of range does not stop the user from saving something else.
AccountSettings changesOnly(const AccountSettings& shown, const AccountSettings& now) {
    AccountSettings checked = now;
    const std::pair<long long AccountSettings::*, const char*> wholeNumbers[] = {
        {&AccountSettings::relistLimit, "goods_up_count"},
        {&AccountSettings::intervalMinutes, "goods_up_timeout"},
        {&AccountSettings::relistQuantity, "goods_num"},
        {&AccountSettings::recommendCount, "Recommend_num"},
        {&AccountSettings::commentType, "CommentType"},
        {&AccountSettings::recommendPageBudget, "Recommend_CheckPageCount"},
        {&AccountSettings::recommendCheckMode, "Recommend_Option"},
    };
    for (const auto& [member, column] : wholeNumbers)
        if (now.*member == shown.*member)
            checked.*member = store::accountColumn(column).min;
    const std::pair<store::DateTime AccountSettings::*, store::DateTime AccountSettings::*> windows[] = {
        {&AccountSettings::window1Start, &AccountSettings::window1End},
        {&AccountSettings::window2Start, &AccountSettings::window2End},
        {&AccountSettings::window3Start, &AccountSettings::window3End},
    };
    for (const auto& [start, end] : windows)
        if (now.*start == shown.*start && now.*end == shown.*end)
            checked.*start = checked.*end = 0;
    if (now.recommendKeyword == shown.recommendKeyword)
        checked.recommendKeyword.clear();
    return checked;
}

} // namespace

SettingsPage::SettingsPage(const store::Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock) {
    setObjectName(QStringLiteral("settingsPage"));
    buildControls();
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::buildControls() {
    // Account entry and the account list.
    m_accountNameEdit = named(new QLineEdit(this), "accountNameEdit");
    m_passwordEdit = named(new QLineEdit(this), "passwordEdit");
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_addAccountButton = named(new QPushButton(tr("添加账号(&A)"), this), "addAccountButton");
    m_deleteAccountButton = named(new QPushButton(tr("删除账号(&D)"), this), "deleteAccountButton");
    m_quitButton = named(new QPushButton(tr("退出程序(&X)"), this), "quitButton");
    auto* entry = new QHBoxLayout;
    entry->setSpacing(4);
    auto* nameLabel = new QLabel(tr("旺旺名(&N): "), this);
    nameLabel->setBuddy(m_accountNameEdit);
    auto* passwordLabel = new QLabel(tr("旺旺密码(&P): "), this);
    passwordLabel->setBuddy(m_passwordEdit);
    entry->addWidget(nameLabel);
    entry->addWidget(m_accountNameEdit, 1);
    entry->addWidget(passwordLabel);
    entry->addWidget(m_passwordEdit, 1);
    entry->addWidget(m_addAccountButton);
    entry->addWidget(m_deleteAccountButton);
    entry->addWidget(m_quitButton);

    m_accountList = named(new QListWidget(this), "accountList");
    m_accountList->setViewMode(QListView::IconMode);
    m_accountList->setFlow(QListView::LeftToRight);
    m_accountList->setWrapping(false);
    m_accountList->setMovement(QListView::Static);
    m_accountList->setIconSize(QSize(24, 24));
    m_accountList->setGridSize(QSize(84, 46));
    m_accountList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_accountList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_accountList->setMinimumHeight(54);
    m_accountList->setMaximumHeight(84);
    m_accountList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A first start shows an empty list: it says in one line how to begin.
    m_emptyHint = named(
        new QLabel(tr("还没有账号：在上面填写旺旺名和旺旺密码，再点“添加账号”。"), m_accountList->viewport()),
        "emptyHint");
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setForegroundRole(QPalette::PlaceholderText);
    auto* hintLayout = new QVBoxLayout(m_accountList->viewport());
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->addWidget(m_emptyHint);
    m_emptyHint->hide();

    // Relisting.
    m_relistGroup = named(new QGroupBox(tr(kPlainSetting), this), "relistGroup");
    auto* relistRangeGroup = named(new QGroupBox(tr("上架范围"), m_relistGroup), "relistRangeGroup");
    m_allItemsBox = checkBox("allItemsBox", tr("所有等待上架的"), relistRangeGroup);
    m_unsoldBox = checkBox("unsoldBox", tr("没卖出的"), relistRangeGroup);
    m_partlySoldBox = checkBox("partlySoldBox", tr("部分卖出的"), relistRangeGroup);
    m_scheduledBox = checkBox("scheduledBox", tr("定时上架的"), relistRangeGroup);
    m_neverListedBox = checkBox("neverListedBox", tr("从未上架的"), relistRangeGroup);
    m_soldOutBox = checkBox("soldOutBox", tr("全部卖完的宝贝"), relistRangeGroup);
    m_withdrawnBox = checkBox("withdrawnBox", tr("我下架的"), relistRangeGroup);
    m_expiredBox = checkBox("expiredBox", tr("到期下架的"), relistRangeGroup);
    auto* range = new QGridLayout(relistRangeGroup);
    range->setContentsMargins(4, 2, 4, 2);
    range->setSpacing(1);
    range->addWidget(m_allItemsBox, 0, 0);
    range->addWidget(m_unsoldBox, 0, 1);
    range->addWidget(m_partlySoldBox, 1, 0);
    range->addWidget(m_scheduledBox, 1, 1);
    range->addWidget(m_neverListedBox, 2, 0);
    range->addWidget(m_soldOutBox, 2, 1);
    range->addWidget(m_withdrawnBox, 3, 0);
    range->addWidget(m_expiredBox, 3, 1);

    auto* quantityGroup = named(new QGroupBox(tr("上架后的宝贝件数"), m_relistGroup), "quantityGroup");
    m_keepQuantityRadio = radio("keepQuantityRadio", tr("使用原有的件数"), quantityGroup);
    m_setQuantityRadio = radio("setQuantityRadio", tr("设定宝贝的上架件数"), quantityGroup);
    m_quantityEdit = columnSpin("quantityEdit", "goods_num", 0, true, true, quantityGroup);
    auto* quantityChoice = new QButtonGroup(this);
    quantityChoice->addButton(m_keepQuantityRadio);
    quantityChoice->addButton(m_setQuantityRadio);
    auto* quantity = new QGridLayout(quantityGroup);
    quantity->setContentsMargins(4, 2, 4, 2);
    quantity->setSpacing(1);
    quantity->addWidget(m_keepQuantityRadio, 0, 0, 1, 2);
    quantity->addWidget(m_setQuantityRadio, 1, 0);
    quantity->addWidget(m_quantityEdit, 1, 1);

    // The daily windows decide whether the account is worked at all, not only its relisting: they sit
    // beside the groups, which also leaves the page low enough for its least window size.
    auto* windowsGroup = named(new QGroupBox(tr("监视时间 (可设置三个时间段)"), this), "windowsGroup");
    auto* times = new QGridLayout(windowsGroup);
    times->setContentsMargins(4, 2, 4, 2);
    times->setSpacing(1);
    times->setColumnStretch(0, 1);
    times->setColumnStretch(2, 1);
    times->addWidget(new QLabel(tr("开始监视时间 "), windowsGroup), 0, 0);
    times->addWidget(new QLabel(tr("结束监视时间 "), windowsGroup), 0, 2);
    const char* const startNames[] = {"window1StartEdit", "window2StartEdit", "window3StartEdit"};
    const char* const endNames[] = {"window1EndEdit", "window2EndEdit", "window3EndEdit"};
    for (int i = 0; i < 3; ++i) {
        for (QDateTimeEdit** picker : {&m_windowStartEdit[i], &m_windowEndEdit[i]}) {
            *picker = new QDateTimeEdit(windowsGroup);
            (*picker)->setTimeSpec(Qt::UTC);
            (*picker)->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            (*picker)->setDateTime(toQDateTime(0));
        }
        m_windowStartEdit[i]->setObjectName(QString::fromLatin1(startNames[i]));
        m_windowEndEdit[i]->setObjectName(QString::fromLatin1(endNames[i]));
        times->addWidget(m_windowStartEdit[i], i + 1, 0);
        times->addWidget(new QLabel(QStringLiteral("->"), windowsGroup), i + 1, 1);
        times->addWidget(m_windowEndEdit[i], i + 1, 2);
    }

    auto* limitGroup = named(new QGroupBox(tr("上架数量与间隔时间"), m_relistGroup), "limitGroup");
    m_relistLimitEdit = columnSpin("relistLimitEdit", "goods_up_count", 1, true, false, limitGroup);
    m_intervalEdit = columnSpin("intervalEdit", "goods_up_timeout", 1, true, true, limitGroup);
    // The buttons stop at one minute; 0 (due at every pass) is entered by leaving the edit blank.
    m_intervalEdit->setButtonMinimum(1);
    auto* count = new QGridLayout(limitGroup);
    count->setContentsMargins(4, 2, 4, 2);
    count->setSpacing(1);
    auto* limitLabel = new QLabel(tr("每次最多上架数目 (件)"), limitGroup);
    const QString limitTip =
        tr("每一轮上架最多上架这么多件；一个仓库分类上架完后，若本次已上架的总数仍小于此数，"
           "就接着上架下一个分类。\n所以一次执行上架的总数可能接近此数的两倍。");
    limitLabel->setToolTip(limitTip);
    m_relistLimitEdit->setToolTip(limitTip);
    count->addWidget(limitLabel, 0, 0);
    count->addWidget(m_relistLimitEdit, 0, 1);
    count->addWidget(new QLabel(tr("每次上架时间间隔 (分)"), limitGroup), 1, 0);
    count->addWidget(m_intervalEdit, 1, 1);

    auto* setting = tightColumn(m_relistGroup);
    setting->addWidget(relistRangeGroup);
    setting->addWidget(quantityGroup);
    setting->addWidget(limitGroup);
    setting->addStretch();

    // Showcase.
    m_showcaseGroup = named(new QGroupBox(tr(kPlainRecommend), this), "showcaseGroup");
    m_fillAllSlotsRadio = radio("fillAllSlotsRadio", tr("推荐完店内所有空位"), m_showcaseGroup);
    m_setCountRadio = radio("setCountRadio", tr("指定最大每次推荐数"), m_showcaseGroup);
    m_recommendCountEdit =
        columnSpin("recommendCountEdit", "Recommend_num", 1, false, false, m_showcaseGroup);
    auto* recommendChoice = new QButtonGroup(this);
    recommendChoice->addButton(m_fillAllSlotsRadio);
    recommendChoice->addButton(m_setCountRadio);
    m_fillAllSlotsRadio->setChecked(true);
    m_checkAllPagesBox = checkBox("checkAllPagesBox", tr("强制推荐快结束的宝贝(执行较慢)"), m_showcaseGroup);
    m_recheckBox = checkBox("recheckBox", tr("总是检查推荐的宝贝是否快结束的"), m_showcaseGroup);
    m_keywordEdit = named(new QLineEdit(m_showcaseGroup), "keywordEdit");
    auto* setCount = new QHBoxLayout;
    setCount->addWidget(m_setCountRadio);
    setCount->addWidget(m_recommendCountEdit);
    auto* recommend = tightColumn(m_showcaseGroup);
    recommend->addWidget(m_fillAllSlotsRadio);
    recommend->addLayout(setCount);
    recommend->addWidget(m_checkAllPagesBox);
    recommend->addWidget(m_recheckBox);
    recommend->addWidget(new QLabel(tr("只推荐带有以下一个关键字的宝贝"), m_showcaseGroup));
    recommend->addWidget(m_keywordEdit);

    // Rating.
    m_ratingGroup = named(new QGroupBox(tr(kPlainComment), this), "ratingGroup");
    m_autoRateBox = checkBox("autoRateBox", tr("使用自动评价"), m_ratingGroup);
    m_buyerRatedRadio = radio("buyerRatedRadio", tr("交易成功:对方评价后的"), m_ratingGroup);
    m_needsMyRatingRadio = radio("needsMyRatingRadio", tr("交易成功:需要我评价的"), m_ratingGroup);
    auto* ratingChoice = new QButtonGroup(this);
    ratingChoice->addButton(m_buyerRatedRadio);
    ratingChoice->addButton(m_needsMyRatingRadio);
    m_commentEdit = named(new QPlainTextEdit(m_ratingGroup), "commentEdit");
    m_commentEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Two lines at least; it takes the height the window has to spare.
    m_commentEdit->setMinimumHeight(m_commentEdit->fontMetrics().lineSpacing() * 2 + 12);
    auto* comment = tightColumn(m_ratingGroup);
    comment->addWidget(m_autoRateBox);
    comment->addWidget(m_buyerRatedRadio);
    comment->addWidget(m_needsMyRatingRadio);
    comment->addWidget(m_commentEdit, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(m_showcaseGroup);
    right->addWidget(windowsGroup);
    right->addWidget(m_ratingGroup, 1);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(4);
    // The two switches sit under the relisting group, where the taller right column leaves room.
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(m_relistGroup, 1);
    auto* switches = new QHBoxLayout;
    switches->setSpacing(4);
    left->addLayout(switches);
    groups->addLayout(left, 1);
    groups->addLayout(right, 1);

    // Below the groups.
    m_noticeBox = checkBox("noticeBox", tr("弹出气泡提示"), this);
    m_autoRunBox = checkBox("autoRunBox", tr("开机自动运行"), this);
    m_saveTargetBox = named(new QComboBox(this), "saveTargetBox");
    m_saveTargetBox->setEditable(false);
    m_saveTargetBox->setMinimumContentsLength(10);
    m_saveButton = named(new QPushButton(tr("保存设置(&S)"), this), "saveButton");
    m_runOnceButton = named(new QPushButton(tr("执行一次(&O)"), this), "runOnceButton");
    m_previewButton = named(new QPushButton(tr("预览(&Y)"), this), "previewButton");
    m_previewButton->setToolTip(tr("登录并读取各账户的页面，列出将要上架、推荐和评价的宝贝，不做任何更改"));
    // Narrower than a standard button (the style asks 80 pixels of each) so that the row keeps the
    // window's width: as wide as its caption needs.
    m_previewButton->setSizePolicy(QSizePolicy::Preferred, m_previewButton->sizePolicy().verticalPolicy());
    m_previewButton->setMinimumWidth(
        m_previewButton->fontMetrics().horizontalAdvance(QStringLiteral("预览(Y)")) + 10);
    m_startButton = named(new QPushButton(this), "startButton"); // its caption follows the run state
    m_startButton->setToolTip(tr("Alt+R"));
    QFont bold = m_startButton->font();
    bold.setBold(true);
    m_startButton->setFont(bold);
    switches->addWidget(m_noticeBox);
    switches->addWidget(m_autoRunBox);
    switches->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(new QLabel(tr("以上设置保存到 "), this));
    buttons->addWidget(m_saveTargetBox);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_runOnceButton);
    buttons->addWidget(m_previewButton);
    buttons->addWidget(m_startButton);

    // Stored switches that no chore reads; shown nowhere.
    m_enableRelistBox = checkBox("enableRelistBox", tr("启用自动上架功能"), this);
    m_enableShowcaseBox = checkBox("enableShowcaseBox", tr("启用自动推荐功能"), this);
    m_enableRelistBox->hide();
    m_enableShowcaseBox->hide();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(3);
    page->addLayout(entry);
    page->addWidget(m_accountList);
    page->addLayout(groups, 1);
    page->addLayout(buttons);

    connect(m_addAccountButton, &QPushButton::clicked, this, &SettingsPage::addAccount);
    connect(m_deleteAccountButton, &QPushButton::clicked, this, &SettingsPage::deleteAccount);
    connect(m_saveButton, &QPushButton::clicked, this, &SettingsPage::save);
    connect(m_quitButton, &QPushButton::clicked, this, &SettingsPage::quitRequested);
    connect(m_runOnceButton, &QPushButton::clicked, this, &SettingsPage::runOnceRequested);
    connect(m_previewButton, &QPushButton::clicked, this, &SettingsPage::previewRequested);
    connect(m_startButton, &QPushButton::clicked, this, &SettingsPage::startRequested);
    connect(m_accountList, &QListWidget::currentItemChanged, this, &SettingsPage::onCurrentAccountChanged);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &SettingsPage::addAccount);
    auto* deleteKey =
        new QShortcut(QKeySequence::Delete, m_accountList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &SettingsPage::deleteAccount);
    connect(m_allItemsBox, &QCheckBox::toggled, this, &SettingsPage::applyAllItemsRule);
    connect(m_keepQuantityRadio, &QRadioButton::toggled, this, &SettingsPage::applyQuantityRule);
    connect(m_setQuantityRadio, &QRadioButton::toggled, this, &SettingsPage::applyQuantityRule);
    connect(m_fillAllSlotsRadio, &QRadioButton::toggled, this, &SettingsPage::applyShowcaseCountRule);
    connect(m_setCountRadio, &QRadioButton::toggled, this, &SettingsPage::applyShowcaseCountRule);
    connect(m_autoRateBox, &QCheckBox::toggled, this, &SettingsPage::applyRatingRule);
}

void SettingsPage::setDatabase(store::Database* db, const QString& unavailableText) {
    m_accounts = db ? std::make_unique<store::Accounts>(*db) : nullptr;
    m_unavailable = unavailableText;
}

store::Accounts& SettingsPage::accounts() const {
    if (!m_accounts)
        throw store::DbError(fromQ(m_unavailable));
    return *m_accounts;
}

bool SettingsPage::hasAccounts() const {
    try {
        return m_accounts && m_accounts->count() > 0;
    } catch (const store::DbError&) {
        return false;
    }
}

void SettingsPage::clearSettingControls() {
    m_keywordEdit->clear();
    m_commentEdit->clear();
    m_checkAllPagesBox->setChecked(false);
    m_recheckBox->setChecked(false);
}

void SettingsPage::setEditingEnabled(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_addAccountButton, m_deleteAccountButton, m_saveButton,
                                         m_runOnceButton, m_previewButton, m_accountList})
        control->setEnabled(enabled);
}

void SettingsPage::setStartCaption(const QString& caption) {
    m_startButton->setText(caption);
    // Its caption is the run state's own text, so its key is given apart (after the text, which
    // would clear it).
    m_startButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
}

bool SettingsPage::autoRunTicked() const {
    return m_autoRunBox->isChecked();
}

void SettingsPage::setAutoRunTicked(bool ticked) {
    m_autoRunBox->setChecked(ticked);
}

void SettingsPage::setGroupCaptions(const QString& name) {
    if (name.isEmpty()) {
        m_relistGroup->setTitle(tr(kPlainSetting));
        m_showcaseGroup->setTitle(tr(kPlainRecommend));
        m_ratingGroup->setTitle(tr(kPlainComment));
        return;
    }
    m_relistGroup->setTitle(name + tr("-上架设置"));
    m_showcaseGroup->setTitle(name + tr("-推荐设置"));
    m_ratingGroup->setTitle(name + tr("-评价设置"));
}

void SettingsPage::setSettingControlsEnabled(bool on) {
    m_accountList->setEnabled(on);
    setGroupCaptions(QString());
    for (auto* box : findChildren<QCheckBox*>())
        box->setEnabled(on);
    for (auto* button : findChildren<QRadioButton*>())
        button->setEnabled(on);
    for (auto* spin : findChildren<QAbstractSpinBox*>())
        spin->setEnabled(on);
    for (auto* memo : findChildren<QPlainTextEdit*>())
        memo->setEnabled(on);
    m_keywordEdit->setEnabled(on);
    emit settingControlsEnabled(on);
}

void SettingsPage::loadAccounts(const QString& selected) {
    m_shownName.clear();
    const QSignalBlocker blocker(m_accountList);
    m_accountList->clear();
    m_saveTargetBox->clear();
    std::vector<store::Row> rows;
    if (m_accounts) {
        try {
            rows = m_accounts->list();
        } catch (const store::DbError& e) {
            MessageBox::critical(this, toQ(e.what()));
        }
    }
    for (const store::Row& row : rows) {
        const QString name = toQ(row.text("username"));
        m_saveTargetBox->addItem(name);
        new QListWidgetItem(accountIcon(), name, m_accountList);
    }
    // Only an opened data file can take an account.
    m_emptyHint->setVisible(m_accounts && rows.empty());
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

void SettingsPage::showAccount(const QString& name) {
    std::optional<store::Row> row;
    try {
        row = accounts().find(fromQ(name));
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    if (!row)
        return;
    setGroupCaptions(name);
    m_stored = store::AccountSettings::fromRow(*row);
    showSettings(m_stored);
    applyQuantityRule();
    applyShowcaseCountRule();
    applyRatingRule();
    applyAllItemsRule();
    m_shownControls = readControls();
    m_shownName = name;
    m_saveTargetBox->setCurrentIndex(m_saveTargetBox->findText(name));
    // The list marks the account the page shows, however it came to be shown.
    const QSignalBlocker blocker(m_accountList);
    const auto items = m_accountList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!items.isEmpty())
        m_accountList->setCurrentItem(items.front());
}

bool SettingsPage::hasUnsavedChanges() const {
    return !m_shownName.isEmpty() && !sameSettings(readControls(), m_shownControls);
}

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
    if (!checkSettings())
        return false;
    try {
        saveSettings(m_shownName);
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return false;
    }
    return true;
}

void SettingsPage::showSettings(const store::AccountSettings& s) {
    QCheckBox* const stock[8] = {m_allItemsBox,    m_unsoldBox,  m_partlySoldBox, m_scheduledBox,
                                 m_neverListedBox, m_soldOutBox, m_withdrawnBox,  m_expiredBox};
    for (std::size_t i = 0; i < 8; ++i)
        stock[i]->setChecked(s.relistCategories[i]);
    m_relistLimitEdit->showNumber(s.relistLimit);
    m_intervalEdit->showNumber(s.intervalMinutes);
    (s.keepQuantity ? m_keepQuantityRadio : m_setQuantityRadio)->setChecked(true);
    m_quantityEdit->showNumber(s.relistQuantity);
    const store::DateTime starts[3] = {s.window1Start, s.window2Start, s.window3Start};
    const store::DateTime ends[3] = {s.window1End, s.window2End, s.window3End};
    for (int i = 0; i < 3; ++i) {
        m_windowStartEdit[i]->setDateTime(toQDateTime(starts[i]));
        m_windowEndEdit[i]->setDateTime(toQDateTime(ends[i]));
    }
    m_noticeBox->setChecked(s.showNotice);
    (s.recommendFillAll ? m_fillAllSlotsRadio : m_setCountRadio)->setChecked(true);
    m_recommendCountEdit->showNumber(s.recommendCount);
    m_keywordEdit->setText(toQ(s.recommendKeyword));
    m_checkAllPagesBox->setChecked(s.recommendPageBudget == kCheckAllPages);
    m_recheckBox->setChecked(s.recommendCheckMode == 1);
    m_autoRateBox->setChecked(s.autoRate);
    (s.commentType == 0 ? m_buyerRatedRadio : m_needsMyRatingRadio)->setChecked(true);
    m_commentEdit->setPlainText(memoText(s.commentText));
    m_enableRelistBox->setChecked(s.enableAutoRelist);
    m_enableShowcaseBox->setChecked(s.enableAutoRecommend);
}

store::AccountSettings SettingsPage::readControls() const {
    store::AccountSettings s;
    const QCheckBox* const stock[8] = {m_allItemsBox,    m_unsoldBox,  m_partlySoldBox, m_scheduledBox,
                                       m_neverListedBox, m_soldOutBox, m_withdrawnBox,  m_expiredBox};
    for (std::size_t i = 0; i < 8; ++i)
        s.relistCategories[i] = stock[i]->isChecked();
    s.relistLimit = m_relistLimitEdit->number();
    s.intervalMinutes = m_intervalEdit->number();
    s.keepQuantity = m_keepQuantityRadio->isChecked();
    s.relistQuantity = m_quantityEdit->number();
    s.window1Start = fromQDateTime(m_windowStartEdit[0]->dateTime());
    s.window1End = fromQDateTime(m_windowEndEdit[0]->dateTime());
    s.window2Start = fromQDateTime(m_windowStartEdit[1]->dateTime());
    s.window2End = fromQDateTime(m_windowEndEdit[1]->dateTime());
    s.window3Start = fromQDateTime(m_windowStartEdit[2]->dateTime());
    s.window3End = fromQDateTime(m_windowEndEdit[2]->dateTime());
    s.showNotice = m_noticeBox->isChecked();
    s.recommendFillAll = m_fillAllSlotsRadio->isChecked();
    s.recommendCount = m_recommendCountEdit->number();
    s.recommendKeyword = std::string(base::trimmed(fromQ(m_keywordEdit->text())));
    s.recommendPageBudget = m_checkAllPagesBox->isChecked() ? kCheckAllPages : kCheckSomePages;
    s.recommendCheckMode = m_recheckBox->isChecked() ? 1 : 0;
    s.autoRate = m_autoRateBox->isChecked();
    s.commentType = m_buyerRatedRadio->isChecked() ? 0 : 1;
    s.commentText = storedMemoText(m_commentEdit->toPlainText());
    s.enableAutoRelist = m_enableRelistBox->isChecked();
    s.enableAutoRecommend = m_enableShowcaseBox->isChecked();
    return s;
}

bool SettingsPage::checkSettings() {
    const std::optional<std::string> problem = store::validate(changesOnly(m_shownControls, readControls()));
    if (problem)
        MessageBox::information(this, toQ(*problem));
    if (m_allItemsBox->isChecked()) {
        for (QCheckBox* box :
             {m_unsoldBox, m_partlySoldBox, m_withdrawnBox, m_scheduledBox, m_neverListedBox})
            box->setChecked(false);
    }
    return !problem;
}

void SettingsPage::saveSettings(const QString& name) {
    const store::AccountSettings now = readControls();
    const store::AccountSettings merged = withChanges(m_stored, m_shownControls, now);
    if (!accounts().saveSettings(fromQ(name), merged))
        return;
    if (name == m_shownName) {
        m_stored = merged;
        m_shownControls = now;
    }
    MessageBox::information(this, tr("保存成功!"));
}

void SettingsPage::addAccount() {
    if (!m_addAccountButton->isEnabled()) // Enter in the password field while a pass runs
        return;
    const std::string name(base::trimmed(fromQ(m_accountNameEdit->text())));
    const std::string password(base::trimmed(fromQ(m_passwordEdit->text())));
    if (name.empty() || password.empty()) {
        MessageBox::information(this, toQ(store::addOutcomeMessage(store::AddOutcome::EmptyNameOrPassword)));
        return;
    }
    // The new account is shown next: the edits of the one shown now are settled first.
    if (!settleUnsavedChanges())
        return;
    try {
        const store::AddOutcome outcome = accounts().add(name, password, m_clock.now());
        if (outcome != store::AddOutcome::Added) {
            MessageBox::information(this, toQ(store::addOutcomeMessage(outcome)));
            return;
        }
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    m_accountNameEdit->clear();
    m_passwordEdit->clear();
    loadAccounts(toQ(name));
}

void SettingsPage::deleteAccount() {
    if (!m_deleteAccountButton->isEnabled()) // the Delete key while a pass runs
        return;
    const QListWidgetItem* current = m_accountList->currentItem();
    if (!current || !current->isSelected()) {
        MessageBox::information(this, tr("请先选中您要删除的账号，再点删除"));
        return;
    }
    const QString name = current->text();
    // No is the default: Enter alone never deletes.
    if (MessageBox::question(this, tr("您确定您要删除 %1 及其所有设置吗？").arg(name),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        accounts().remove(fromQ(name));
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    loadAccounts();
}

void SettingsPage::onCurrentAccountChanged(QListWidgetItem* current) {
    if (!current || current->text() == m_shownName)
        return;
    const QString wanted = current->text();
    if (!settleUnsavedChanges()) {
        // Stay on the account shown, with its edits.
        const QSignalBlocker blocker(m_accountList);
        const auto items = m_accountList->findItems(m_shownName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!items.isEmpty())
            m_accountList->setCurrentItem(items.front());
        return;
    }
    showAccount(wanted);
}

void SettingsPage::save() {
    if (!checkSettings())
        return;
    try {
        if (accounts().count() == 0) {
            MessageBox::information(this, tr("您还未添加账号，请先添加账号"));
            return;
        }
        saveSettings(m_saveTargetBox->currentText().trimmed());
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    if (m_autoRun) {
        m_autoRun->setEnabled(m_autoRunBox->isChecked());
        m_autoRunBox->setChecked(m_autoRun->isEnabled());
    }
}

void SettingsPage::applyAllItemsRule() {
    const bool free = !m_allItemsBox->isChecked();
    for (QCheckBox* box :
         {m_unsoldBox, m_partlySoldBox, m_withdrawnBox, m_scheduledBox, m_neverListedBox, m_expiredBox})
        box->setEnabled(free);
}

void SettingsPage::applyQuantityRule() {
    m_quantityEdit->setEnabled(m_setQuantityRadio->isChecked());
}

void SettingsPage::applyShowcaseCountRule() {
    m_recommendCountEdit->setEnabled(m_setCountRadio->isChecked());
}

void SettingsPage::applyRatingRule() {
    const bool on = m_autoRateBox->isChecked();
    m_buyerRatedRadio->setEnabled(on);
    m_needsMyRatingRadio->setEnabled(on);
    m_commentEdit->setEnabled(on);
}

} // namespace vendrel::app
