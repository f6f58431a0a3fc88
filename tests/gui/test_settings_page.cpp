// The "用户设置" page: controls, the mapping to the accounts' columns, the enabling rules, and add,
// delete and save with their messages.
#include "GuiTestSupport.h"
#include "MessageBox.h"
#include "SpinEdit.h"

#include "store/Accounts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>

using namespace vendrel;
using app::MessageBox;
using app::TFmMain;
using guitest::child;
using guitest::TestHome;

namespace {

// Sends a real press and release to the named button's centre, so the page reacts through the
// button's own click handling, as it would for a user.
void click(TFmMain& w, const char* button) {
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

// Finds the account's list item by exact, case-sensitive text, so "shop" matches neither "Shop"
// nor "shop2". Any count other than one stops the whole run with qFatal. The click lands on the
// centre of the item's rectangle in the viewport, so the list's own selection and click handling
// run.
void clickAccount(TFmMain& w, const QString& name) {
    auto* list = child<QListWidget>(w, "lvUserList");
    const auto items = list->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (items.size() != 1)
        qFatal("account %s not listed once", qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
}

// Both texts go in as given, blanks included, so any trimming seen afterwards is the page's own.
void addThroughPage(TFmMain& w, const QString& name, const QString& password) {
    child<QLineEdit>(w, "edtuser")->setText(name);
    child<QLineEdit>(w, "edtPsd")->setText(password);
    click(w, "btnAddUser");
}

// findText gives -1 for a name that is not in the combo, and setCurrentIndex(-1) then leaves no
// save target chosen.
void pickSaveTarget(TFmMain& w, const QString& name) {
    auto* target = child<QComboBox>(w, "cbbUser");
    target->setCurrentIndex(target->findText(name));
}

// Reads check boxes and radio buttons alike through their common QAbstractButton base.
bool checked(TFmMain& w, const char* name) {
    return child<QAbstractButton>(w, name)->isChecked();
}

// Titles of the setting, recommend and comment groups, in that order. They are compared whole
// against kPlainCaptions, or against captions carrying an account name such as "shop-上架设置".
QStringList groupCaptions(TFmMain& w) {
    return {child<QGroupBox>(w, "grpSetting")->title(), child<QGroupBox>(w, "grpRecommend")->title(),
            child<QGroupBox>(w, "grpComment")->title()};
}

// Names in list order, which the tests compare against the file's account order.
QStringList listedAccounts(TFmMain& w) {
    QStringList names;
    auto* list = child<QListWidget>(w, "lvUserList");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Captions shown while no account is loaded. With an account loaded, "自动" gives way to its name
// and a dash, so "自动上架设置" becomes "shop-上架设置".
const QStringList kPlainCaptions = {QStringLiteral("自动上架设置"), QStringLiteral("自动推荐设置"),
                                    QStringLiteral("自动评价设置")};

} // namespace

// Each test makes its own TestHome and window, so no state carries from one test to the next; data
// rows are fetched with QFETCH.
class SettingsPageTest : public QObject {
    Q_OBJECT
private slots:
    void controlsCarryTheirCaptions_data();
    void controlsCarryTheirCaptions();
    void spinEditsKeepTheirRanges_data();
    void spinEditsKeepTheirRanges();
    void withoutAccountsThePageIsDisabled();
    void addDeleteSaveMessages_data();
    void addDeleteSaveMessages();
    void sixAccountsAtMost();
    void newAccountIsShownWithItsDefaults();
    void prefixNameIsNeverTouched_data();
    void prefixNameIsNeverTouched();
    void saveIntoAnotherAccount();
    void allItemsUnticksTheOthers_data();
    void allItemsUnticksTheOthers();
    void specialReadings_data();
    void specialReadings();
    void textsTimesAndBlankSpins();
    void windowEndAgainstStart_data();
    void windowEndAgainstStart();
    void enablingRules();
    void deletingTheLastAccount();
    void refusedWriteShowsEngineText_data();
    void refusedWriteShowsEngineText();
};

// One row per button: its object name, which also names the row, and its expected caption.
void SettingsPageTest::controlsCarryTheirCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const char* const rows[][2] = {
        {"btnAddUser", "添加账号"},
        {"btnDelUser", "删除账号"},
        {"btn1", "退出程序"},
        {"chkAllItem", "所有等待上架的"},
        {"chkNotSell", "没卖出的"},
        {"chkSellPart", "部分卖出的"},
        {"chkTimerUp", "定时上架的"},
        {"chkDepot", "从未上架的"},
        {"chkGoods_In_Stock_5", "全部卖完的宝贝"},
        {"chkManDown", "我下架的"},
        {"chkStock_7", "到期下架的"},
        {"rbAllItem", "使用原有的件数"},
        {"rbSet", "设定宝贝的上架件数"},
        {"chkInfoTip", "弹出气泡提示"},
        {"rbMaxRecommend", "推荐完店内所有空位"},
        {"rbSetCount", "指定最大每次推荐数"},
        {"chkRecommend_CheckAll", "强制推荐快结束的宝贝(执行较慢)"},
        {"chkRe_recommend", "总是检查推荐的宝贝是否快结束的"},
        {"chkEnableText", "使用自动评价"},
        {"rbReply1", "交易成功:对方评价后的"},
        {"rbReply2", "交易成功:需要我评价的"},
        {"chkEnableAutoup", "启用自动上架功能"},
        {"chkEnableAutoRecomment", "启用自动推荐功能"},
        {"chkAutoRun", "开机自动运行"},
        {"btnSave", "保存设置"},
        {"btnCheck", "执行一次"},
        {"btnStart", "开始运行"},
    };
    // Object names are ASCII, so fromLatin1 is enough; captions are UTF-8 Chinese literals and
    // need fromUtf8.
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromUtf8(row[1]);
}

// The window is built over a fresh data file with no accounts. The caption, the visibility and,
// for btnStart, the bold font are read straight from the widget found by name.
void SettingsPageTest::controlsCarryTheirCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    auto* button = w->findChild<QAbstractButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    // The two auto switches exist with their captions but stay hidden; every other listed button
    // must be visible.
    const bool hidden =
        name == QLatin1String("chkEnableAutoup") || name == QLatin1String("chkEnableAutoRecomment");
    QCOMPARE(button->isVisible(), !hidden);
    if (name == QLatin1String("btnStart"))
        QVERIFY(button->font().bold());
}

// Row values are the range, the value shown before any account is loaded, and whether the inner
// line edit takes typing. edtRecommend_num is read-only, so its value changes only through the
// spin arrows.
void SettingsPageTest::spinEditsKeepTheirRanges_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("initial");
    QTest::addColumn<bool>("typing");
    QTest::newRow("edt_up_count") << QStringLiteral("edt_up_count") << 0 << 10000 << 1 << true;
    QTest::newRow("edt_up_timeout") << QStringLiteral("edt_up_timeout") << 1 << 10000 << 1 << true;
    QTest::newRow("edtGoods_Num") << QStringLiteral("edtGoods_Num") << 0 << 10000 << 0 << true;
    QTest::newRow("edtRecommend_num") << QStringLiteral("edtRecommend_num") << 0 << 100 << 1 << false;
}

void SettingsPageTest::spinEditsKeepTheirRanges() {
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, initial);
    QFETCH(bool, typing);
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    auto* spin = w->findChild<app::SpinEdit*>(name);
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    QCOMPARE(spin->value(), initial);
    // The spin box's inner QLineEdit carries the read-only flag, so typing is checked there rather
    // than on the SpinEdit.
    QCOMPARE(spin->findChild<QLineEdit*>()->isReadOnly(), !typing);
}

// With no accounts, every control tied to an account is disabled, the list and the run log too.
// The add, delete and save controls and the target combo stay enabled, so a first account can
// still be added.
void SettingsPageTest::withoutAccountsThePageIsDisabled() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    QCOMPARE(groupCaptions(*w), kPlainCaptions);
    for (const char* name :
         {"lvUserList", "chkAllItem", "chkStock_7", "edt_up_count", "dtpStartTime1", "rbSet",
          "edtRecommendKeyWord", "chkRecommend_CheckAll", "mmoText", "chkInfoTip", "chkAutoRun", "mmoRunLog"})
        QVERIFY2(!child<QWidget>(*w, name)->isEnabled(), name);
    for (const char* name : {"edtuser", "edtPsd", "btnAddUser", "btnDelUser", "btnSave", "cbbUser"})
        QVERIFY2(child<QWidget>(*w, name)->isEnabled(), name);
    // The values held since the window was made.
    QVERIFY(checked(*w, "rbMaxRecommend"));
    QVERIFY(!checked(*w, "chkRecommend_CheckAll"));
    QVERIFY(!checked(*w, "chkRe_recommend"));
    QVERIFY(child<QLineEdit>(*w, "edtRecommendKeyWord")->text().isEmpty());
    QVERIFY(child<QPlainTextEdit>(*w, "mmoText")->toPlainText().isEmpty());
}

// Columns: accounts made beforehand, the action, the typed name and password (or the account to
// click for a delete), the answer for a question box (NoButton when none is asked), the texts of
// the boxes in order, and the accounts expected afterwards.
void SettingsPageTest::addDeleteSaveMessages_data() {
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("accountsAfter");
    // One message serves both a missing name and a missing password. A blank one is whitespace
    // only, as "   " for the name and " \t " for the password show.
    const QString empty = QStringLiteral("请先输入您的旺旺名或密码，再添加账号");
    const int none = QMessageBox::NoButton;
    QTest::newRow("add without name") << QStringList{} << "add"
                                      << "   "
                                      << "pw" << none << QStringList{empty} << QStringList{};
    QTest::newRow("add with blank password") << QStringList{"a"} << "add"
                                             << "b"
                                             << " \t " << none << QStringList{empty} << QStringList{"a"};
    // "  b  " is stored as "b"; the password " pw " is checked further down to be stored as "pw".
    QTest::newRow("add trims the name") << QStringList{"a"} << "add"
                                        << "  b  "
                                        << " pw " << none << QStringList{} << QStringList{"a", "b"};
    // " a " trims to the existing "a" and is refused as a duplicate.
    QTest::newRow("add existing name with blanks")
        << QStringList{"a"} << "add"
        << " a "
        << "pw" << none << QStringList{QStringLiteral("该用户已经存在!")} << QStringList{"a"};
    // Names are compared case-sensitively, so "Shop" is added beside "shop".
    QTest::newRow("letter case makes another name")
        << QStringList{"shop"} << "add"
        << "Shop"
        << "pw" << none << QStringList{} << QStringList{"shop", "Shop"};
    // The name is empty here, so no item is clicked before the delete.
    QTest::newRow("delete with nothing selected")
        << QStringList{"a"} << "delete" << QString() << QString() << none
        << QStringList{QStringLiteral("请先选中您要删除的账号，再点删除")} << QStringList{"a"};
    // The question names the account. No keeps both accounts; the next row answers Yes and only
    // "b" is left.
    QTest::newRow("delete answered no")
        << QStringList{"a", "b"} << "delete"
        << "a" << QString() << int(QMessageBox::No)
        << QStringList{QStringLiteral("您确定您要删除 a 及其所有设置吗？")} << QStringList{"a", "b"};
    QTest::newRow("delete answered yes")
        << QStringList{"a", "b"} << "delete"
        << "a" << QString() << int(QMessageBox::Yes)
        << QStringList{QStringLiteral("您确定您要删除 a 及其所有设置吗？")} << QStringList{"b"};
    QTest::newRow("save without account")
        << QStringList{} << "save" << QString() << QString() << none
        << QStringList{QStringLiteral("您还未添加账号，请先添加账号")} << QStringList{};
    QTest::newRow("save") << QStringList{"a"} << "save" << QString() << QString() << none
                          << QStringList{QStringLiteral("保存成功!")} << QStringList{"a"};
}

void SettingsPageTest::addDeleteSaveMessages() {
    QFETCH(QStringList, accounts);
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, accountsAfter);
    TestHome home;
    home.initDataFile();
    for (const QString& account : accounts)
        home.addAccount(account);
    auto w = guitest::startWindow(home.options());
    // An answer is handed to MessageBox only for rows that expect a question.
    if (answer != QMessageBox::NoButton)
        MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));

    if (action == QLatin1String("add")) {
        addThroughPage(*w, name, password);
    } else if (action == QLatin1String("delete")) {
        if (!name.isEmpty())
            clickAccount(*w, name);
        click(*w, "btnDelUser");
    } else {
        click(*w, "btnSave");
    }

    // Besides the texts, every box must carry the title "提示". Question boxes offer Yes and No with
    // Yes as default, and every other box is an information box.
    QCOMPARE(guitest::shownTexts(), messages);
    for (const auto& shown : MessageBox::shown()) {
        QCOMPARE(shown.title, QStringLiteral("提示"));
        if (shown.icon == MessageBox::Icon::Question) {
            QCOMPARE(shown.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(shown.defaultButton, QMessageBox::Yes);
        } else {
            QCOMPARE(shown.icon, MessageBox::Icon::Information);
        }
    }
    // The data file and the page's list must agree after the action.
    QCOMPARE(home.accountNames(), accountsAfter);
    QCOMPARE(listedAccounts(*w), accountsAfter);
    // A successful add clears both edits and stores the trimmed password under the trimmed name.
    if (action == QLatin1String("add") && messages.isEmpty()) {
        QVERIFY(child<QLineEdit>(*w, "edtuser")->text().isEmpty());
        QVERIFY(child<QLineEdit>(*w, "edtPsd")->text().isEmpty());
        QCOMPARE(QString::fromStdString(home.account(name.trimmed()).text("password")), password.trimmed());
    }
}

// The first six adds show no box. The seventh is refused, and nothing changes in the file, the
// list or the target combo. The combo keeps insertion order and shows the last one added.
void SettingsPageTest::sixAccountsAtMost() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    const QStringList six = {"s1", "s2", "s3", "s4", "s5", "s6"};
    for (const QString& name : six)
        addThroughPage(*w, name, QStringLiteral("pw"));
    QVERIFY(MessageBox::shown().empty());
    addThroughPage(*w, QStringLiteral("s7"), QStringLiteral("pw"));
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("最多只允许添加6个账户")});
    QCOMPARE(home.accountNames(), six);
    QCOMPARE(listedAccounts(*w), six);
    auto* target = child<QComboBox>(*w, "cbbUser");
    QStringList targets;
    for (int i = 0; i < target->count(); ++i)
        targets << target->itemText(i);
    QCOMPARE(targets, six);
    QCOMPARE(target->currentText(), QStringLiteral("s6")); // the last in insertion order is shown
}

void SettingsPageTest::newAccountIsShownWithItsDefaults() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("a"));
    home.addAccount(QStringLiteral("b"));
    auto w = guitest::startWindow(home.options());
    // Taken before the add, so the measured age of LastExcute below can only come out a little
    // under its true offset.
    const store::DateTime before = store::SystemClock::instance().now();
    addThroughPage(*w, QStringLiteral("新店"), QStringLiteral("pw"));
    QVERIFY(MessageBox::shown().empty());

    // The new account is loaded at once: its name prefixes every group caption and it becomes the
    // save target.
    QCOMPARE(groupCaptions(*w), QStringList({QStringLiteral("新店-上架设置"), QStringLiteral("新店-推荐设置"),
                                             QStringLiteral("新店-评价设置")}));
    QCOMPARE(child<QComboBox>(*w, "cbbUser")->currentText(), QStringLiteral("新店"));
    // Loading the new account does not select it in the list.
    QVERIFY(child<QListWidget>(*w, "lvUserList")->selectedItems().isEmpty());
    // Every box checked below must be ticked exactly when it is in this list. The two hidden auto
    // switches default to ticked.
    const QStringList ticked = {"chkNotSell",
                                "chkSellPart",
                                "rbAllItem",
                                "chkInfoTip",
                                "rbMaxRecommend",
                                "rbReply1",
                                "chkRecommend_CheckAll",
                                "chkEnableAutoup",
                                "chkEnableAutoRecomment"};
    for (const char* name : {"chkAllItem", "chkNotSell", "chkSellPart", "chkTimerUp", "chkDepot",
                             "chkGoods_In_Stock_5", "chkManDown", "chkStock_7", "rbAllItem", "chkInfoTip",
                             "rbMaxRecommend", "chkEnableText", "rbReply1", "chkRecommend_CheckAll",
                             "chkRe_recommend", "chkEnableAutoup", "chkEnableAutoRecomment"})
        QVERIFY2(checked(*w, name) == ticked.contains(QLatin1String(name)), name);
    // Default counts for a new account: 2 to list, a 5 interval, 100 items, 3 recommendations.
    QCOMPARE(child<QSpinBox>(*w, "edt_up_count")->value(), 2);
    QCOMPARE(child<QSpinBox>(*w, "edt_up_timeout")->value(), 5);
    QCOMPARE(child<QSpinBox>(*w, "edtGoods_Num")->value(), 100);
    QCOMPARE(child<QSpinBox>(*w, "edtRecommend_num")->value(), 3);
    const char* const times[][2] = {{"dtpStartTime1", "08:00:00"}, {"dtpEndTime1", "12:00:00"},
                                    {"dtpStartTime2", "12:01:00"}, {"dtpEndTime2", "18:00:00"},
                                    {"dtpStartTime3", "19:30:00"}, {"dtpEndTime3", "23:30:00"}};
    for (const auto& t : times)
        QCOMPARE(child<QDateTimeEdit>(*w, t[0])->time().toString(QStringLiteral("HH:mm:ss")),
                 QString::fromLatin1(t[1]));
    QCOMPARE(child<QPlainTextEdit>(*w, "mmoText")->toPlainText(), QStringLiteral("好买家，欢迎常来"));
    QVERIFY(child<QLineEdit>(*w, "edtRecommendKeyWord")->text().isEmpty());
    // Rating is off, so its choices are disabled; own quantity, so the quantity edit is too.
    QVERIFY(!child<QWidget>(*w, "rbReply1")->isEnabled());
    QVERIFY(!child<QWidget>(*w, "mmoText")->isEnabled());
    QVERIFY(!child<QWidget>(*w, "edtGoods_Num")->isEnabled());

    const store::Row row = home.account(QStringLiteral("新店"));
    // The DateTime difference is in days, so multiplying by 1440 gives minutes. For example,
    // 0.0041667 days × 1440 = 6.0 minutes. LastExcute is set about six minutes before the add, and
    // the bounds leave about six seconds either way.
    const double minutesAgo = (before - row.date("LastExcute")) * 1440;
    QVERIFY2(minutesAgo > 5.9 && minutesAgo < 6.1, qPrintable(QString::number(minutesAgo)));
    // The keyword column is left null rather than written as an empty text.
    QVERIFY(row.isNull("RecommendTitle"));
}

// Both insertion orders are tried, so no row order lets a name match on "shop" reach "shop2".
void SettingsPageTest::prefixNameIsNeverTouched_data() {
    QTest::addColumn<QStringList>("order");
    QTest::newRow("shorter first") << QStringList{"shop", "shop2"};
    QTest::newRow("longer first") << QStringList{"shop2", "shop"};
}

void SettingsPageTest::prefixNameIsNeverTouched() {
    QFETCH(QStringList, order);
    TestHome home;
    home.initDataFile();
    for (const QString& name : order)
        home.addAccount(name);
    // Written straight into the file, so any save or delete that leaked onto shop2 would change
    // this 77.
    store::Accounts(*home.openDb()).setColumn("shop2", "goods_up_count", 77LL);
    auto w = guitest::startWindow(home.options());

    // The save into "shop" and its delete must each touch that row alone, however the two names
    // are ordered.
    clickAccount(*w, QStringLiteral("shop"));
    QCOMPARE(child<QSpinBox>(*w, "edt_up_count")->value(), 2);
    child<QSpinBox>(*w, "edt_up_count")->setValue(9);
    pickSaveTarget(*w, QStringLiteral("shop"));
    click(*w, "btnSave");
    QCOMPARE(home.account(QStringLiteral("shop")).integer("goods_up_count"), 9);
    QCOMPARE(home.account(QStringLiteral("shop2")).integer("goods_up_count"), 77);

    MessageBox::setNextAnswer(QMessageBox::Yes);
    clickAccount(*w, QStringLiteral("shop"));
    click(*w, "btnDelUser");
    QCOMPARE(home.accountNames(), QStringList{"shop2"});
    QCOMPARE(home.account(QStringLiteral("shop2")).integer("goods_up_count"), 77);
}

// The values are edited while A is shown and saved into B. B takes all of them, A keeps its
// defaults, and the page goes on showing A.
void SettingsPageTest::saveIntoAnotherAccount() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("A"));
    home.addAccount(QStringLiteral("B"));
    auto w = guitest::startWindow(home.options());
    clickAccount(*w, QStringLiteral("A"));
    QCOMPARE(child<QComboBox>(*w, "cbbUser")->currentText(), QStringLiteral("A"));
    child<QSpinBox>(*w, "edt_up_count")->setValue(42);
    child<QCheckBox>(*w, "chkEnableText")->setChecked(true);
    child<QPlainTextEdit>(*w, "mmoText")->setPlainText(QStringLiteral("谢谢"));
    pickSaveTarget(*w, QStringLiteral("B"));
    click(*w, "btnSave");

    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("保存成功!")});
    const store::Row b = home.account(QStringLiteral("B"));
    QCOMPARE(b.integer("goods_up_count"), 42);
    QVERIFY(b.yes("AutoComment"));
    QCOMPARE(QString::fromStdString(b.text("CommentText")), QStringLiteral("谢谢"));
    const store::Row a = home.account(QStringLiteral("A"));
    QCOMPARE(a.integer("goods_up_count"), 2);
    QVERIFY(!a.yes("AutoComment"));
    QCOMPARE(QString::fromStdString(a.text("CommentText")), QStringLiteral("好买家，欢迎常来"));
    // Saving does not reload the page: it still shows A.
    QCOMPARE(groupCaptions(*w).first(), QStringLiteral("A-上架设置"));
    QCOMPARE(child<QSpinBox>(*w, "edt_up_count")->value(), 42);
}

// The second row makes the save fail on the time check, to show that the unticking is done before
// that check.
void SettingsPageTest::allItemsUnticksTheOthers_data() {
    QTest::addColumn<bool>("windowsValid");
    QTest::newRow("saved") << true;
    QTest::newRow("time check fails, unticking still happens") << false;
}

void SettingsPageTest::allItemsUnticksTheOthers() {
    QFETCH(bool, windowsValid);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    const char* const categories[] = {"chkNotSell",          "chkSellPart", "chkTimerUp", "chkDepot",
                                      "chkGoods_In_Stock_5", "chkManDown",  "chkStock_7"};
    // All seven categories are ticked first, then "all items".
    for (const char* name : categories)
        child<QCheckBox>(*w, name)->setChecked(true);
    child<QCheckBox>(*w, "chkAllItem")->setChecked(true);
    // The rule only disables; the ticks stay until the save.
    for (const char* name : categories) {
        // chkGoods_In_Stock_5 is the one category the "all items" rule leaves enabled.
        const bool governed = QLatin1String(name) != QLatin1String("chkGoods_In_Stock_5");
        QVERIFY2(child<QCheckBox>(*w, name)->isEnabled() != governed, name);
        QVERIFY2(checked(*w, name), name);
    }
    if (!windowsValid)
        child<QDateTimeEdit>(*w, "dtpEndTime2")->setTime(QTime(11, 0));
    click(*w, "btnSave");

    // After the save, five categories are unticked on the page. chkGoods_In_Stock_5 and chkStock_7
    // keep their ticks, and this holds even when the save is refused.
    for (const char* name : {"chkNotSell", "chkSellPart", "chkTimerUp", "chkDepot", "chkManDown"})
        QVERIFY2(!checked(*w, name), name);
    QVERIFY(checked(*w, "chkGoods_In_Stock_5"));
    QVERIFY(checked(*w, "chkStock_7"));
    const store::Row row = home.account(QStringLiteral("shop"));
    if (windowsValid) {
        // Column i stores goods_in_stock_i. Index 0 is "all items", 5 is chkGoods_In_Stock_5 and 7
        // is chkStock_7; the other five are stored as off.
        const bool expected[8] = {true, false, false, false, false, true, false, true};
        for (int i = 0; i < 8; ++i)
            QVERIFY2(row.yes("goods_in_stock_" + std::to_string(i)) == expected[i],
                     qPrintable(QString::number(i)));
    } else {
        // An end of 11:00 before the second window's 12:01 start refuses the whole save, so the
        // columns keep their earlier values.
        QCOMPARE(guitest::shownTexts(),
                 QStringList{QStringLiteral("监视时间范围里，结束时间不能小于起始时间！请更正后再保存")});
        QVERIFY(!row.yes("goods_in_stock_0")); // nothing stored
        QVERIFY(row.yes("goods_in_stock_1"));
    }
}

// Each row writes a raw value into one column, then checks the control's state after loading and
// the value stored by a save. Examples: a page count of 3 reads as unticked and is saved as 5;
// Recommend_Option 2 reads as unticked and is saved as 0; CommentType 2 selects rbReply2 and is
// saved as 1.
void SettingsPageTest::specialReadings_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<qlonglong>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<qlonglong>("saved");
    QTest::newRow("page count 0 ticks")
        << "Recommend_CheckPageCount" << 0LL << "chkRecommend_CheckAll" << true << 0LL;
    QTest::newRow("page count 3 saved as 5")
        << "Recommend_CheckPageCount" << 3LL << "chkRecommend_CheckAll" << false << 5LL;
    QTest::newRow("option 1 ticks") << "Recommend_Option" << 1LL << "chkRe_recommend" << true << 1LL;
    QTest::newRow("option 2 reads unticked")
        << "Recommend_Option" << 2LL << "chkRe_recommend" << false << 0LL;
    QTest::newRow("comment type 0") << "CommentType" << 0LL << "rbReply1" << true << 0LL;
    QTest::newRow("comment type 2 saved as 1") << "CommentType" << 2LL << "rbReply2" << true << 1LL;
    QTest::newRow("given quantity") << "goods_num_existing" << 0LL << "rbSet" << true << 0LL;
    QTest::newRow("fixed showcase count") << "Recommend_num_existing" << 0LL << "rbSetCount" << true << 0LL;
    QTest::newRow("hidden switch shown, never saved")
        << "EnableAutoup" << 0LL << "chkEnableAutoup" << false << 0LL;
}

void SettingsPageTest::specialReadings() {
    QFETCH(QString, column);
    QFETCH(qlonglong, stored);
    QFETCH(QString, control);
    QFETCH(bool, ticked);
    QFETCH(qlonglong, saved);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    // setColumn must report success, or the row would test nothing.
    QVERIFY(store::Accounts(*home.openDb())
                .setColumn("shop", column.toStdString(), static_cast<long long>(stored)));
    auto w = guitest::startWindow(home.options());
    QCOMPARE(w->findChild<QAbstractButton*>(control)->isChecked(), ticked);
    if (control == QLatin1String("chkEnableAutoup")) // a hidden box ticked by hand stays unsaved
        w->findChild<QAbstractButton*>(control)->setChecked(true);
    click(*w, "btnSave");
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("保存成功!")});
    QCOMPARE(home.account(QStringLiteral("shop")).integer(column.toStdString()), saved);
}

// Covers trimming of texts, a changed time and a spin edit left blank before one save.
void SettingsPageTest::textsTimesAndBlankSpins() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    child<QLineEdit>(*w, "edtRecommendKeyWord")->setText(QStringLiteral("  连衣裙  "));
    child<QCheckBox>(*w, "chkEnableText")->setChecked(true);
    // The leading and trailing blanks go, and the line breaks are stored as "\r\n", as the
    // comparison below expects.
    child<QPlainTextEdit>(*w, "mmoText")->setPlainText(QStringLiteral("\n第一行\n第二行  \n"));
    child<QDateTimeEdit>(*w, "dtpStartTime1")->setTime(QTime(9, 15, 30));
    // A blank interval edit reads as 0.
    auto* timeout = child<QSpinBox>(*w, "edt_up_timeout");
    auto* timeoutText = timeout->findChild<QLineEdit*>();
    timeout->setFocus();
    timeoutText->selectAll();
    QTest::keyClick(timeoutText, Qt::Key_Delete);
    QVERIFY(timeoutText->text().isEmpty());
    // The click both saves and takes the focus away; the check after it shows the edit was not
    // refilled.
    click(*w, "btnSave"); // takes the focus away from the edit
    QVERIFY(timeoutText->text().isEmpty());

    const store::Row row = home.account(QStringLiteral("shop"));
    QCOMPARE(QString::fromStdString(row.text("RecommendTitle")), QStringLiteral("连衣裙"));
    QCOMPARE(QString::fromStdString(row.text("CommentText")), QStringLiteral("第一行\r\n第二行"));
    QCOMPARE(row.integer("goods_up_timeout"), 0);
    // The picker keeps the date part it was given; only the time changed.
    QCOMPARE(store::formatDateTime(row.date("starttime1")), std::string("2008-10-30 09:15:30"));
    // Endtime1 keeps its default 12:00:00 on the same date.
    QCOMPARE(store::formatDateTime(row.date("Endtime1")), std::string("2008-10-30 12:00:00"));

    // A comment of blanks alone reads back as an empty text.
    child<QPlainTextEdit>(*w, "mmoText")->setPlainText(QStringLiteral("  \n "));
    click(*w, "btnSave");
    QCOMPARE(home.account(QStringLiteral("shop")).text("CommentText"), std::string());
}

// The boundary is strict: an end equal to the start is accepted, and one second earlier is
// refused.
void SettingsPageTest::windowEndAgainstStart_data() {
    QTest::addColumn<QTime>("end");
    QTest::addColumn<bool>("passes");
    QTest::newRow("end equal to start") << QTime(12, 1, 0) << true;
    QTest::newRow("end one second before start") << QTime(12, 0, 59) << false;
}

void SettingsPageTest::windowEndAgainstStart() {
    QFETCH(QTime, end);
    QFETCH(bool, passes);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    child<QDateTimeEdit>(*w, "dtpEndTime2")->setTime(end); // the second window starts at 12:01:00
    click(*w, "btnSave");
    QCOMPARE(guitest::shownTexts(),
             QStringList{passes
                             ? QStringLiteral("保存成功!")
                             : QStringLiteral("监视时间范围里，结束时间不能小于起始时间！请更正后再保存")});
    // After a refused save, Endtime2 still holds its default 18:00:00.
    const std::string stored = store::formatDateTime(home.account(QStringLiteral("shop")).date("Endtime2"));
    QCOMPARE(stored, std::string(passes ? "2008-10-30 12:01:00" : "2008-10-30 18:00:00"));
}

// Pairs of switches and the controls they enable: the quantity choice, the showcase count choice,
// the rating switch, and "all items" against six of the seven categories.
void SettingsPageTest::enablingRules() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    // Reads the enabled state afresh on each call, after the toggle just made.
    auto enabled = [&](const char* name) { return child<QWidget>(*w, name)->isEnabled(); };

    child<QRadioButton>(*w, "rbSet")->setChecked(true);
    QVERIFY(enabled("edtGoods_Num"));
    child<QRadioButton>(*w, "rbAllItem")->setChecked(true);
    QVERIFY(!enabled("edtGoods_Num"));

    child<QRadioButton>(*w, "rbSetCount")->setChecked(true);
    QVERIFY(enabled("edtRecommend_num"));
    child<QRadioButton>(*w, "rbMaxRecommend")->setChecked(true);
    QVERIFY(!enabled("edtRecommend_num"));

    child<QCheckBox>(*w, "chkEnableText")->setChecked(true);
    for (const char* name : {"rbReply1", "rbReply2", "mmoText"})
        QVERIFY2(enabled(name), name);
    child<QCheckBox>(*w, "chkEnableText")->setChecked(false);
    for (const char* name : {"rbReply1", "rbReply2", "mmoText"})
        QVERIFY2(!enabled(name), name);

    child<QCheckBox>(*w, "chkAllItem")->setChecked(true);
    for (const char* name :
         {"chkNotSell", "chkSellPart", "chkManDown", "chkTimerUp", "chkDepot", "chkStock_7"})
        QVERIFY2(!enabled(name), name);
    QVERIFY(enabled("chkGoods_In_Stock_5"));
    child<QCheckBox>(*w, "chkAllItem")->setChecked(false);
    for (const char* name :
         {"chkNotSell", "chkSellPart", "chkManDown", "chkTimerUp", "chkDepot", "chkStock_7"})
        QVERIFY2(enabled(name), name);
}

// Deleting the only account brings the page back to its no-account state: plain captions, account
// controls disabled, empty combo and list. Adding stays possible.
void SettingsPageTest::deletingTheLastAccount() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    QCOMPARE(groupCaptions(*w).first(), QStringLiteral("shop-上架设置"));
    QVERIFY(child<QWidget>(*w, "chkAllItem")->isEnabled());
    QVERIFY(child<QWidget>(*w, "mmoRunLog")->isEnabled());

    MessageBox::setNextAnswer(QMessageBox::Yes);
    clickAccount(*w, QStringLiteral("shop"));
    click(*w, "btnDelUser");
    QVERIFY(home.accountNames().isEmpty());
    QCOMPARE(groupCaptions(*w), kPlainCaptions);
    for (const char* name : {"lvUserList", "chkAllItem", "edt_up_count", "dtpEndTime3", "rbReply2",
                             "edtRecommendKeyWord", "chkAutoRun", "mmoRunLog"})
        QVERIFY2(!child<QWidget>(*w, name)->isEnabled(), name);
    QCOMPARE(child<QComboBox>(*w, "cbbUser")->count(), 0);
    QCOMPARE(child<QListWidget>(*w, "lvUserList")->count(), 0);
    QVERIFY(child<QWidget>(*w, "btnAddUser")->isEnabled());
}

void SettingsPageTest::refusedWriteShowsEngineText_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("add") << "add";
    QTest::newRow("save") << "save";
}

void SettingsPageTest::refusedWriteShowsEngineText() {
    QFETCH(QString, action);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    // Two triggers on the users table abort every insert and update with a known message. The add
    // or save must fail inside the database engine, and the text the engine gives must reach the
    // box.
    home.openDb()->exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, "
                        "'refused by the file'); END;"
                        "CREATE TRIGGER refuse_update BEFORE UPDATE ON users BEGIN SELECT RAISE(ABORT, "
                        "'refused by the file'); END;");
    auto w = guitest::startWindow(home.options());
    if (action == QLatin1String("add")) {
        addThroughPage(*w, QStringLiteral("other"), QStringLiteral("pw"));
    } else {
        child<QSpinBox>(*w, "edt_up_count")->setValue(9);
        click(*w, "btnSave");
    }
    // Exactly one box, a critical one, whose text includes the message raised by the trigger.
    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].icon, MessageBox::Icon::Critical);
    QVERIFY2(shown[0].text.contains(QStringLiteral("refused by the file")), qPrintable(shown[0].text));
    // Nothing was written: no "other" account, and the count stays at the default 2 instead of the
    // 9 that was set.
    QCOMPARE(home.accountNames(), QStringList{"shop"});
    QCOMPARE(home.account(QStringLiteral("shop")).integer("goods_up_count"), 2);
}

QTEST_MAIN(SettingsPageTest)
#include "test_settings_page.moc"
