#include "SettingsPage.h"

#include "AutoRun.h"
#include "Convert.h"
#include "Icons.h"
#include "MessageBox.h"
#include "SpinEdit.h"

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
#include <QVBoxLayout>

namespace vendrel::app {

namespace {

const char* const kPlainSetting = "自动上架设置";
const char* const kPlainRecommend = "自动推荐设置";
const char* const kPlainComment = "自动评价设置";

// The showcase scan examines every page when the box is ticked, five otherwise.
constexpr long long kCheckAllPages = 0;
constexpr long long kCheckSomePages = 5;

template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* checkBox(const char* name, const char* caption, QWidget* parent) {
    return named(new QCheckBox(QString::fromUtf8(caption), parent), name);
}

QRadioButton* radio(const char* name, const char* caption, QWidget* parent) {
    return named(new QRadioButton(QString::fromUtf8(caption), parent), name);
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
    return store::trimmed(fromQ(text));
}

} // namespace

SettingsPage::SettingsPage(const store::Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock) {
    setObjectName(QStringLiteral("tsMain"));
    buildControls();
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::buildControls() {
    // Account entry and the account list.
    m_edtuser = named(new QLineEdit(this), "edtuser");
    m_edtPsd = named(new QLineEdit(this), "edtPsd");
    m_edtPsd->setEchoMode(QLineEdit::Password);
    m_btnAddUser = named(new QPushButton(QStringLiteral("添加账号"), this), "btnAddUser");
    m_btnDelUser = named(new QPushButton(QStringLiteral("删除账号"), this), "btnDelUser");
    m_btn1 = named(new QPushButton(QStringLiteral("退出程序"), this), "btn1");
    auto* entry = new QHBoxLayout;
    entry->setSpacing(4);
    entry->addWidget(new QLabel(QStringLiteral("旺旺名: "), this));
    entry->addWidget(m_edtuser, 1);
    entry->addWidget(new QLabel(QStringLiteral("旺旺密码: "), this));
    entry->addWidget(m_edtPsd, 1);
    entry->addWidget(m_btnAddUser);
    entry->addWidget(m_btnDelUser);
    entry->addWidget(m_btn1);

    m_lvUserList = named(new QListWidget(this), "lvUserList");
    m_lvUserList->setViewMode(QListView::IconMode);
    m_lvUserList->setFlow(QListView::LeftToRight);
    m_lvUserList->setWrapping(false);
    m_lvUserList->setMovement(QListView::Static);
    m_lvUserList->setIconSize(QSize(24, 24));
    m_lvUserList->setGridSize(QSize(84, 46));
    m_lvUserList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvUserList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvUserList->setFixedHeight(54);

    // Relisting.
    m_grpSetting = named(new QGroupBox(QString::fromUtf8(kPlainSetting), this), "grpSetting");
    auto* grpRange = named(new QGroupBox(QStringLiteral("上架范围"), m_grpSetting), "grpRange");
    m_chkAllItem = checkBox("chkAllItem", "所有等待上架的", grpRange);
    m_chkNotSell = checkBox("chkNotSell", "没卖出的", grpRange);
    m_chkSellPart = checkBox("chkSellPart", "部分卖出的", grpRange);
    m_chkTimerUp = checkBox("chkTimerUp", "定时上架的", grpRange);
    m_chkDepot = checkBox("chkDepot", "从未上架的", grpRange);
    m_chkGoods_In_Stock_5 = checkBox("chkGoods_In_Stock_5", "全部卖完的宝贝", grpRange);
    m_chkManDown = checkBox("chkManDown", "我下架的", grpRange);
    m_chkStock_7 = checkBox("chkStock_7", "到期下架的", grpRange);
    auto* range = new QGridLayout(grpRange);
    range->setContentsMargins(4, 2, 4, 2);
    range->setSpacing(1);
    range->addWidget(m_chkAllItem, 0, 0);
    range->addWidget(m_chkNotSell, 0, 1);
    range->addWidget(m_chkSellPart, 1, 0);
    range->addWidget(m_chkTimerUp, 1, 1);
    range->addWidget(m_chkDepot, 2, 0);
    range->addWidget(m_chkGoods_In_Stock_5, 2, 1);
    range->addWidget(m_chkManDown, 3, 0);
    range->addWidget(m_chkStock_7, 3, 1);

    auto* grpQuantity = named(new QGroupBox(QStringLiteral("上架后的宝贝件数"), m_grpSetting), "grpQuantity");
    m_rbAllItem = radio("rbAllItem", "使用原有的件数", grpQuantity);
    m_rbSet = radio("rbSet", "设定宝贝的上架件数", grpQuantity);
    m_edtGoods_Num = named(new SpinEdit(0, 10000, 0, true, true, grpQuantity), "edtGoods_Num");
    auto* quantityGroup = new QButtonGroup(this);
    quantityGroup->addButton(m_rbAllItem);
    quantityGroup->addButton(m_rbSet);
    auto* quantity = new QGridLayout(grpQuantity);
    quantity->setContentsMargins(4, 2, 4, 2);
    quantity->setSpacing(1);
    quantity->addWidget(m_rbAllItem, 0, 0, 1, 2);
    quantity->addWidget(m_rbSet, 1, 0);
    quantity->addWidget(m_edtGoods_Num, 1, 1);

    auto* grpTime =
        named(new QGroupBox(QStringLiteral("监视时间 (可设置三个时间段)"), m_grpSetting), "grpTime");
    auto* times = new QGridLayout(grpTime);
    times->setContentsMargins(4, 2, 4, 2);
    times->setSpacing(1);
    times->setColumnStretch(0, 1);
    times->setColumnStretch(2, 1);
    times->addWidget(new QLabel(QStringLiteral("开始监视时间 "), grpTime), 0, 0);
    times->addWidget(new QLabel(QStringLiteral("结束监视时间 "), grpTime), 0, 2);
    const char* const startNames[] = {"dtpStartTime1", "dtpStartTime2", "dtpStartTime3"};
    const char* const endNames[] = {"dtpEndTime1", "dtpEndTime2", "dtpEndTime3"};
    for (int i = 0; i < 3; ++i) {
        for (QDateTimeEdit** picker : {&m_dtpStartTime[i], &m_dtpEndTime[i]}) {
            *picker = new QDateTimeEdit(grpTime);
            (*picker)->setTimeSpec(Qt::UTC);
            (*picker)->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            (*picker)->setDateTime(toQDateTime(0));
        }
        m_dtpStartTime[i]->setObjectName(QString::fromLatin1(startNames[i]));
        m_dtpEndTime[i]->setObjectName(QString::fromLatin1(endNames[i]));
        times->addWidget(m_dtpStartTime[i], i + 1, 0);
        times->addWidget(new QLabel(QStringLiteral("->"), grpTime), i + 1, 1);
        times->addWidget(m_dtpEndTime[i], i + 1, 2);
    }

    auto* grpCount = named(new QGroupBox(QStringLiteral("上架数量与间隔时间"), m_grpSetting), "grpCount");
    m_edt_up_count = named(new SpinEdit(0, 10000, 1, true, false, grpCount), "edt_up_count");
    m_edt_up_timeout = named(new SpinEdit(1, 10000, 1, true, true, grpCount), "edt_up_timeout");
    auto* count = new QGridLayout(grpCount);
    count->setContentsMargins(4, 2, 4, 2);
    count->setSpacing(1);
    count->addWidget(new QLabel(QStringLiteral("每次最多上架数目 (件)"), grpCount), 0, 0);
    count->addWidget(m_edt_up_count, 0, 1);
    count->addWidget(new QLabel(QStringLiteral("每次上架时间间隔 (分)"), grpCount), 1, 0);
    count->addWidget(m_edt_up_timeout, 1, 1);

    auto* setting = tightColumn(m_grpSetting);
    setting->addWidget(grpRange);
    setting->addWidget(grpQuantity);
    setting->addWidget(grpTime);
    setting->addWidget(grpCount);

    // Showcase.
    m_grpRecommend = named(new QGroupBox(QString::fromUtf8(kPlainRecommend), this), "grpRecommend");
    m_rbMaxRecommend = radio("rbMaxRecommend", "推荐完店内所有空位", m_grpRecommend);
    m_rbSetCount = radio("rbSetCount", "指定最大每次推荐数", m_grpRecommend);
    m_edtRecommend_num = named(new SpinEdit(0, 100, 1, false, false, m_grpRecommend), "edtRecommend_num");
    auto* recommendGroup = new QButtonGroup(this);
    recommendGroup->addButton(m_rbMaxRecommend);
    recommendGroup->addButton(m_rbSetCount);
    m_rbMaxRecommend->setChecked(true);
    m_chkRecommend_CheckAll =
        checkBox("chkRecommend_CheckAll", "强制推荐快结束的宝贝(执行较慢)", m_grpRecommend);
    m_chkRe_recommend = checkBox("chkRe_recommend", "总是检查推荐的宝贝是否快结束的", m_grpRecommend);
    m_edtRecommendKeyWord = named(new QLineEdit(m_grpRecommend), "edtRecommendKeyWord");
    auto* setCount = new QHBoxLayout;
    setCount->addWidget(m_rbSetCount);
    setCount->addWidget(m_edtRecommend_num);
    auto* recommend = tightColumn(m_grpRecommend);
    recommend->addWidget(m_rbMaxRecommend);
    recommend->addLayout(setCount);
    recommend->addWidget(m_chkRecommend_CheckAll);
    recommend->addWidget(m_chkRe_recommend);
    recommend->addWidget(new QLabel(QStringLiteral("只推荐带有以下一个关键字的宝贝"), m_grpRecommend));
    recommend->addWidget(m_edtRecommendKeyWord);

    // Rating.
    m_grpComment = named(new QGroupBox(QString::fromUtf8(kPlainComment), this), "grpComment");
    m_chkEnableText = checkBox("chkEnableText", "使用自动评价", m_grpComment);
    m_rbReply1 = radio("rbReply1", "交易成功:对方评价后的", m_grpComment);
    m_rbReply2 = radio("rbReply2", "交易成功:需要我评价的", m_grpComment);
    auto* replyGroup = new QButtonGroup(this);
    replyGroup->addButton(m_rbReply1);
    replyGroup->addButton(m_rbReply2);
    m_mmoText = named(new QPlainTextEdit(m_grpComment), "mmoText");
    m_mmoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* comment = tightColumn(m_grpComment);
    comment->addWidget(m_chkEnableText);
    comment->addWidget(m_rbReply1);
    comment->addWidget(m_rbReply2);
    comment->addWidget(m_mmoText, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(m_grpRecommend);
    right->addWidget(m_grpComment, 1);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(4);
    groups->addWidget(m_grpSetting, 1);
    groups->addLayout(right, 1);

    // Below the groups.
    m_chkInfoTip = checkBox("chkInfoTip", "弹出气泡提示", this);
    m_chkAutoRun = checkBox("chkAutoRun", "开机自动运行", this);
    m_cbbUser = named(new QComboBox(this), "cbbUser");
    m_cbbUser->setEditable(false);
    m_cbbUser->setMinimumContentsLength(10);
    m_btnSave = named(new QPushButton(QStringLiteral("保存设置"), this), "btnSave");
    m_btnCheck = named(new QPushButton(QStringLiteral("执行一次"), this), "btnCheck");
    m_btnStart = named(new QPushButton(QStringLiteral("开始运行"), this), "btnStart");
    QFont bold = m_btnStart->font();
    bold.setBold(true);
    m_btnStart->setFont(bold);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    bottom->addWidget(m_chkInfoTip);
    bottom->addWidget(m_chkAutoRun);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("以上设置保存到 "), this));
    bottom->addWidget(m_cbbUser);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch();
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnCheck);
    buttons->addWidget(m_btnStart);

    // Stored switches that no chore reads; shown nowhere.
    m_chkEnableAutoup = checkBox("chkEnableAutoup", "启用自动上架功能", this);
    m_chkEnableAutoRecomment = checkBox("chkEnableAutoRecomment", "启用自动推荐功能", this);
    m_chkEnableAutoup->hide();
    m_chkEnableAutoRecomment->hide();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(3);
    page->addLayout(entry);
    page->addWidget(m_lvUserList);
    page->addLayout(groups, 1);
    page->addLayout(bottom);
    page->addLayout(buttons);

    connect(m_btnAddUser, &QPushButton::clicked, this, &SettingsPage::btnAddUserClick);
    connect(m_btnDelUser, &QPushButton::clicked, this, &SettingsPage::btnDelUserClick);
    connect(m_btnSave, &QPushButton::clicked, this, &SettingsPage::btnSaveClick);
    connect(m_btn1, &QPushButton::clicked, this, &SettingsPage::quitClicked);
    connect(m_lvUserList, &QListWidget::itemClicked, this, &SettingsPage::lvUserListClick);
    connect(m_chkAllItem, &QCheckBox::toggled, this, &SettingsPage::chkAllItemClick);
    connect(m_rbAllItem, &QRadioButton::toggled, this, &SettingsPage::rbSetClick);
    connect(m_rbSet, &QRadioButton::toggled, this, &SettingsPage::rbSetClick);
    connect(m_rbMaxRecommend, &QRadioButton::toggled, this, &SettingsPage::rbSetCountClick);
    connect(m_rbSetCount, &QRadioButton::toggled, this, &SettingsPage::rbSetCountClick);
    connect(m_chkEnableText, &QCheckBox::toggled, this, &SettingsPage::chkEnableTextClick);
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

void SettingsPage::ClearSettingControls() {
    m_edtRecommendKeyWord->clear();
    m_mmoText->clear();
    m_chkRecommend_CheckAll->setChecked(false);
    m_chkRe_recommend->setChecked(false);
}

void SettingsPage::setGroupCaptions(const QString& name) {
    if (name.isEmpty()) {
        m_grpSetting->setTitle(QString::fromUtf8(kPlainSetting));
        m_grpRecommend->setTitle(QString::fromUtf8(kPlainRecommend));
        m_grpComment->setTitle(QString::fromUtf8(kPlainComment));
        return;
    }
    m_grpSetting->setTitle(name + QStringLiteral("-上架设置"));
    m_grpRecommend->setTitle(name + QStringLiteral("-推荐设置"));
    m_grpComment->setTitle(name + QStringLiteral("-评价设置"));
}

void SettingsPage::EnableSettingControls(bool on) {
    m_lvUserList->setEnabled(on);
    setGroupCaptions(QString());
    for (auto* box : findChildren<QCheckBox*>())
        box->setEnabled(on);
    for (auto* button : findChildren<QRadioButton*>())
        button->setEnabled(on);
    for (auto* spin : findChildren<QAbstractSpinBox*>())
        spin->setEnabled(on);
    for (auto* memo : findChildren<QPlainTextEdit*>())
        memo->setEnabled(on);
    m_edtRecommendKeyWord->setEnabled(on);
    emit settingControlsEnabled(on);
}

void SettingsPage::LoadUserList() {
    m_lvUserList->clear();
    m_cbbUser->clear();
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
        m_cbbUser->addItem(name);
        new QListWidgetItem(accountIcon(), name, m_lvUserList);
    }
    m_lvUserList->setCurrentItem(nullptr);
    m_lvUserList->clearSelection();
    if (rows.empty()) {
        EnableSettingControls(false);
        return;
    }
    EnableSettingControls(true);
    ShowUserSettings(toQ(rows.back().text("username")));
}

void SettingsPage::ShowUserSettings(const QString& name) {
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
    showAccount(store::AccountSettings::fromRow(*row));
    rbSetClick();
    rbSetCountClick();
    chkEnableTextClick();
    chkAllItemClick();
    m_cbbUser->setCurrentIndex(m_cbbUser->findText(name));
}

void SettingsPage::showAccount(const store::AccountSettings& s) {
    QCheckBox* const stock[8] = {m_chkAllItem, m_chkNotSell,          m_chkSellPart, m_chkTimerUp,
                                 m_chkDepot,   m_chkGoods_In_Stock_5, m_chkManDown,  m_chkStock_7};
    for (std::size_t i = 0; i < 8; ++i)
        stock[i]->setChecked(s.relistCategories[i]);
    m_edt_up_count->setValue(static_cast<int>(s.relistLimit));
    m_edt_up_timeout->setValue(static_cast<int>(s.intervalMinutes));
    (s.keepQuantity ? m_rbAllItem : m_rbSet)->setChecked(true);
    m_edtGoods_Num->setValue(static_cast<int>(s.relistQuantity));
    const store::DateTime starts[3] = {s.window1Start, s.window2Start, s.window3Start};
    const store::DateTime ends[3] = {s.window1End, s.window2End, s.window3End};
    for (int i = 0; i < 3; ++i) {
        m_dtpStartTime[i]->setDateTime(toQDateTime(starts[i]));
        m_dtpEndTime[i]->setDateTime(toQDateTime(ends[i]));
    }
    m_chkInfoTip->setChecked(s.showNotice);
    (s.recommendFillAll ? m_rbMaxRecommend : m_rbSetCount)->setChecked(true);
    m_edtRecommend_num->setValue(static_cast<int>(s.recommendCount));
    m_edtRecommendKeyWord->setText(toQ(s.recommendKeyword));
    m_chkRecommend_CheckAll->setChecked(s.recommendPageBudget == kCheckAllPages);
    m_chkRe_recommend->setChecked(s.recommendCheckMode == 1);
    m_chkEnableText->setChecked(s.autoRate);
    (s.commentType == 0 ? m_rbReply1 : m_rbReply2)->setChecked(true);
    m_mmoText->setPlainText(memoText(s.commentText));
    m_chkEnableAutoup->setChecked(s.enableAutoRelist);
    m_chkEnableAutoRecomment->setChecked(s.enableAutoRecommend);
}

store::AccountSettings SettingsPage::readControls() const {
    store::AccountSettings s;
    const QCheckBox* const stock[8] = {m_chkAllItem, m_chkNotSell,          m_chkSellPart, m_chkTimerUp,
                                       m_chkDepot,   m_chkGoods_In_Stock_5, m_chkManDown,  m_chkStock_7};
    for (std::size_t i = 0; i < 8; ++i)
        s.relistCategories[i] = stock[i]->isChecked();
    s.relistLimit = m_edt_up_count->number();
    s.intervalMinutes = m_edt_up_timeout->number();
    s.keepQuantity = m_rbAllItem->isChecked();
    s.relistQuantity = m_edtGoods_Num->number();
    s.window1Start = fromQDateTime(m_dtpStartTime[0]->dateTime());
    s.window1End = fromQDateTime(m_dtpEndTime[0]->dateTime());
    s.window2Start = fromQDateTime(m_dtpStartTime[1]->dateTime());
    s.window2End = fromQDateTime(m_dtpEndTime[1]->dateTime());
    s.window3Start = fromQDateTime(m_dtpStartTime[2]->dateTime());
    s.window3End = fromQDateTime(m_dtpEndTime[2]->dateTime());
    s.showNotice = m_chkInfoTip->isChecked();
    s.recommendFillAll = m_rbMaxRecommend->isChecked();
    s.recommendCount = m_edtRecommend_num->number();
    s.recommendKeyword = store::trimmed(fromQ(m_edtRecommendKeyWord->text()));
    s.recommendPageBudget = m_chkRecommend_CheckAll->isChecked() ? kCheckAllPages : kCheckSomePages;
    s.recommendCheckMode = m_chkRe_recommend->isChecked() ? 1 : 0;
    s.autoRate = m_chkEnableText->isChecked();
    s.commentType = m_rbReply1->isChecked() ? 0 : 1;
    s.commentText = storedMemoText(m_mmoText->toPlainText());
    s.enableAutoRelist = m_chkEnableAutoup->isChecked();
    s.enableAutoRecommend = m_chkEnableAutoRecomment->isChecked();
    return s;
}

bool SettingsPage::CheckSettings() {
    bool ok = true;
    for (int i = 0; i < 3; ++i)
        if (m_dtpEndTime[i]->dateTime() < m_dtpStartTime[i]->dateTime())
            ok = false;
    if (!ok)
        MessageBox::information(this,
                                QStringLiteral("监视时间范围里，结束时间不能小于起始时间！请更正后再保存"));
    if (m_chkAllItem->isChecked()) {
        for (QCheckBox* box : {m_chkNotSell, m_chkSellPart, m_chkManDown, m_chkTimerUp, m_chkDepot})
            box->setChecked(false);
    }
    return ok;
}

void SettingsPage::SaveUserSettings(const QString& name) {
    if (!accounts().saveSettings(fromQ(name), readControls()))
        return;
    MessageBox::information(this, QStringLiteral("保存成功!"));
}

void SettingsPage::btnAddUserClick() {
    const std::string name = store::trimmed(fromQ(m_edtuser->text()));
    const std::string password = store::trimmed(fromQ(m_edtPsd->text()));
    if (name.empty() || password.empty()) {
        MessageBox::information(this, toQ(store::addOutcomeMessage(store::AddOutcome::EmptyNameOrPassword)));
        return;
    }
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
    m_edtuser->clear();
    m_edtPsd->clear();
    LoadUserList();
}

void SettingsPage::btnDelUserClick() {
    const QList<QListWidgetItem*> selected = m_lvUserList->selectedItems();
    if (selected.isEmpty()) {
        MessageBox::information(this, QStringLiteral("请先选中您要删除的账号，再点删除"));
        return;
    }
    const QString name = selected.first()->text();
    if (MessageBox::question(this,
                             QStringLiteral("您确定您要删除 ") + name + QStringLiteral(" 及其所有设置吗？"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    try {
        accounts().remove(fromQ(name));
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    LoadUserList();
}

void SettingsPage::lvUserListClick() {
    const QList<QListWidgetItem*> selected = m_lvUserList->selectedItems();
    if (!selected.isEmpty())
        ShowUserSettings(selected.first()->text());
}

void SettingsPage::btnSaveClick() {
    if (!CheckSettings())
        return;
    try {
        if (accounts().count() == 0) {
            MessageBox::information(this, QStringLiteral("您还未添加账号，请先添加账号"));
            return;
        }
        SaveUserSettings(m_cbbUser->currentText().trimmed());
    } catch (const store::DbError& e) {
        MessageBox::critical(this, toQ(e.what()));
        return;
    }
    if (m_autoRun) {
        m_autoRun->SetAutoRun(m_chkAutoRun->isChecked());
        m_chkAutoRun->setChecked(m_autoRun->IsAutoRun());
    }
}

void SettingsPage::chkAllItemClick() {
    const bool free = !m_chkAllItem->isChecked();
    for (QCheckBox* box : {m_chkNotSell, m_chkSellPart, m_chkManDown, m_chkTimerUp, m_chkDepot, m_chkStock_7})
        box->setEnabled(free);
}

void SettingsPage::rbSetClick() {
    m_edtGoods_Num->setEnabled(m_rbSet->isChecked());
}

void SettingsPage::rbSetCountClick() {
    m_edtRecommend_num->setEnabled(m_rbSetCount->isChecked());
}

void SettingsPage::chkEnableTextClick() {
    const bool on = m_chkEnableText->isChecked();
    m_rbReply1->setEnabled(on);
    m_rbReply2->setEnabled(on);
    m_mmoText->setEnabled(on);
}

} // namespace vendrel::app
