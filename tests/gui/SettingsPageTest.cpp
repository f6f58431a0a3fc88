// The "用户设置" page: controls, the mapping to the accounts' columns, the enabling rules, and add,
// delete and save with their messages.
#include "GuiTestSupport.h"
#include "MessageBox.h"
#include "SpinEdit.h"

#include "store/Accounts.h"
#include "store/SystemClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace vendrel;
using app::MainWindow;
using app::MessageBox;
using guitest::child;
using guitest::click;
using guitest::TestHome;

namespace {

// Clicks the row whose text matches exactly and case-sensitively, at the centre of its rectangle
// in the viewport, so the page gets a real mouse click that makes the row current and selected. A
// name listed zero times or twice stops the whole run through qFatal instead of failing one row.
// For example, "shop" and "shop2" never match each other, which prefixNameIsNeverTouched relies
// on.
void clickAccount(MainWindow& w, const QString& name) {
    auto* list = child<QListWidget>(w, "accountList");
    const auto items = list->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Zero matches means the account is missing, and two means a duplicate name. Neither can be
    // clicked unambiguously.
    if (items.size() != 1)
        qFatal("account %s not listed once", qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
}

// Sets both fields directly rather than typing them, then clicks add. Blanks passed in reach the
// page's own trimming unchanged, as the "add trims the name" row needs.
void addThroughPage(MainWindow& w, const QString& name, const QString& password) {
    child<QLineEdit>(w, "accountNameEdit")->setText(name);
    child<QLineEdit>(w, "passwordEdit")->setText(password);
    click(w, "addAccountButton");
}

// findText gives -1 for a name not in the box, and setCurrentIndex(-1) leaves no current target. A
// misspelt name here therefore shows up later as a wrong save, not at this call.
void pickSaveTarget(MainWindow& w, const QString& name) {
    auto* target = child<QComboBox>(w, "saveTargetBox");
    target->setCurrentIndex(target->findText(name));
}

// Check boxes and radio buttons both derive from QAbstractButton, so one helper reads either kind.
bool checked(MainWindow& w, const char* name) {
    return child<QAbstractButton>(w, name)->isChecked();
}

// The order is relist, showcase, rating. Tests compare the result with kPlainCaptions when no
// account is shown, and with "<name>-..." captions otherwise.
QStringList groupCaptions(MainWindow& w) {
    return {child<QGroupBox>(w, "relistGroup")->title(), child<QGroupBox>(w, "showcaseGroup")->title(),
            child<QGroupBox>(w, "ratingGroup")->title()};
}

// Returns the names in list order, so comparing with home.accountNames() also checks that the list
// keeps the store's order.
QStringList listedAccounts(MainWindow& w) {
    QStringList names;
    auto* list = child<QListWidget>(w, "accountList");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// The captions with no account shown. Once an account is shown they become "<name>-上架设置" and so
// on, which drop the "自动" prefix seen here.
const QStringList kPlainCaptions = {QStringLiteral("自动上架设置"), QStringLiteral("自动推荐设置"),
                                    QStringLiteral("自动评价设置")};

} // namespace

// Each private slot is one test function. A slot ending in _data fills the rows for the slot of
// the same name, and QtTest runs that slot once per row with a fresh TestHome and window.
class SettingsPageTest : public QObject {
    Q_OBJECT
private slots:
    void controlsCarryTheirCaptions_data();
    void controlsCarryTheirCaptions();
    void tabFollowsTheLayout();
    void accountListShowsItsFocus();
    void commentExampleIsAPlaceholder();
    void spinEditsKeepTheirRanges_data();
    void spinEditsKeepTheirRanges();
    void withoutAccountsThePageIsDisabled();
    void addDeleteSaveMessages_data();
    void addDeleteSaveMessages();
    void sixAccountsAtMost();
    void newAccountIsShownWithItsDefaults();
    void prefixNameIsNeverTouched_data();
    void prefixNameIsNeverTouched();
    void saveIntoAnotherAccount_data();
    void saveIntoAnotherAccount();
    void saveTargetFollowsTheShownAccount();
    void saveWithNothingChangedSaysSo();
    void allItemsUnticksTheOthers_data();
    void allItemsUnticksTheOthers();
    void specialReadings_data();
    void specialReadings();
    void textsTimesAndBlankSpins();
    void windowEndAgainstStart_data();
    void windowEndAgainstStart();
    void keywordKeepsItsColumnLength_data();
    void keywordKeepsItsColumnLength();
    void enablingRules();
    void deletingTheLastAccount();
    void refusedWriteShowsEngineText_data();
    void refusedWriteShowsEngineText();
    void storedNumbersShownAndKept_data();
    void storedNumbersShownAndKept();
    void keyboardMovesTheShownAccount();
    void enterInPasswordAdds();
    void unsavedChangesAsk_data();
    void unsavedChangesAsk();
    void limitExplainsItself();
};

// Each row is an object name and its expected button text. "&" marks the mnemonic letter, so
// "(&A)" makes Alt+A press the button.
void SettingsPageTest::controlsCarryTheirCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const char* const rows[][2] = {
        {"addAccountButton", "添加账号(&A)"},
        {"deleteAccountButton", "删除账号(&D)"},
        {"quitButton", "退出程序(&X)"},
        {"allItemsBox", "所有等待上架的"},
        {"unsoldBox", "没卖出的"},
        {"partlySoldBox", "部分卖出的"},
        {"scheduledBox", "定时上架的"},
        {"neverListedBox", "从未上架的"},
        {"soldOutBox", "全部卖完的宝贝"},
        {"withdrawnBox", "我下架的"},
        {"expiredBox", "到期下架的"},
        {"keepQuantityRadio", "使用原有的件数"},
        {"setQuantityRadio", "设定宝贝的上架件数"},
        {"noticeBox", "弹出气泡提示"},
        {"fillAllSlotsRadio", "推荐完店内所有空位"},
        {"setCountRadio", "指定最大每次推荐数"},
        {"checkAllPagesBox", "强制推荐快结束的宝贝(执行较慢)"},
        {"recheckBox", "总是检查推荐的宝贝是否快结束的"},
        {"autoRateBox", "使用自动评价"},
        {"buyerRatedRadio", "交易成功:对方评价后的"},
        {"needsMyRatingRadio", "交易成功:需要我评价的"},
        {"enableRelistBox", "启用自动上架功能"},
        {"enableShowcaseBox", "启用自动推荐功能"},
        {"autoRunBox", "开机自动运行"},
        {"saveButton", "保存设置(&S)"},
        {"runOnceButton", "执行一次(&O)"},
        {"startButton", "开始运行(&R)"},
    };
    // The row tag is the object name, so a failing row names the control at fault.
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromUtf8(row[1]);
}

// No account is added, so these captions must already hold on an empty page. findChild over
// QAbstractButton covers push buttons, check boxes and radios alike.
void SettingsPageTest::controlsCarryTheirCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    auto* button = w->findChild<QAbstractButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    // The two enable switches exist and carry text but are kept hidden. specialReadings shows one
    // of them is read from the row yet never written back.
    const bool hidden =
        name == QLatin1String("enableRelistBox") || name == QLatin1String("enableShowcaseBox");
    // isVisible is true only when the widget and all its ancestors are shown, so this also
    // requires the started window to be on screen.
    QCOMPARE(button->isVisible(), !hidden);
    // The start button is the one bold button. Its Alt+R shortcut comes from the "(&R)" in its
    // text.
    if (name == QLatin1String("startButton")) {
        QVERIFY(button->font().bold());
        // Its key letter follows the run state's text.
        QCOMPARE(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
    }
}

// Tab walks the page as it is laid out: the account row and list, the left column top to bottom,
// the right column, then the buttons. A time field is one stop, the comment memo passes Tab on.
void SettingsPageTest::tabFollowsTheLayout() {
    // One account is enough to enable the page; withoutAccountsThePageIsDisabled shows the page
    // disabled otherwise. Disabled widgets take no Tab stop, so without an account the chain would
    // be shorter.
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    // Key events and focusWidget() only work in the active window. Without this wait, focusName()
    // below could dereference a null focus widget.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Every control enabled, so that each is a stop.
    child<QRadioButton>(*w, "setQuantityRadio")->setChecked(true);
    child<QRadioButton>(*w, "setCountRadio")->setChecked(true);
    child<QCheckBox>(*w, "autoRateBox")->setChecked(true);
    // There are 42 names in the order the page lays them out. Labels and inner editors are not in
    // this list and are filtered out of the walk.
    const QStringList expected = {
        "accountNameEdit",  "passwordEdit",      "addAccountButton",  "deleteAccountButton",
        "quitButton",       "accountList",       "allItemsBox",       "unsoldBox",
        "partlySoldBox",    "scheduledBox",      "neverListedBox",    "soldOutBox",
        "withdrawnBox",     "expiredBox",        "keepQuantityRadio", "setQuantityRadio",
        "quantityEdit",     "relistLimitEdit",   "intervalEdit",      "noticeBox",
        "autoRunBox",       "fillAllSlotsRadio", "setCountRadio",     "recommendCountEdit",
        "checkAllPagesBox", "recheckBox",        "keywordEdit",       "window1StartEdit",
        "window1EndEdit",   "window2StartEdit",  "window2EndEdit",    "window3StartEdit",
        "window3EndEdit",   "autoRateBox",       "buyerRatedRadio",   "needsMyRatingRadio",
        "commentEdit",      "saveTargetBox",     "saveButton",        "runOnceButton",
        "previewButton",    "startButton"};

    // Follows the circular nextInFocusChain from the account name edit until it comes back round.
    // Only names from expected are kept, each at its first occurrence.
    auto* first = child<QWidget>(*w, "accountNameEdit");
    QStringList chain;
    QWidget* widget = first;
    do {
        // The inner line edits of spin edits and time fields carry Qt's own names and are passed over.
        const QString name = widget->objectName();
        // Checking chain.contains keeps a control that appears twice in the ring from being listed
        // twice. Its first position is the one that counts.
        if (expected.contains(name) && !chain.contains(name))
            chain << name;
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    QCOMPARE(chain, expected);

    // The keys themselves. A group of radio buttons is one stop (the button of it that had the
    // focus last, at first the first), the arrow keys choose within.
    QStringList stops = expected;
    // Removes the second button of each two-button radio group, since Tab visits one button per
    // group. That leaves 39 stops; for example, of keepQuantityRadio and setQuantityRadio only
    // keepQuantityRadio is a stop.
    for (const char* second : {"setQuantityRadio", "setCountRadio", "needsMyRatingRadio"})
        stops.removeOne(QLatin1String(second));
    // Reads the focus widget at each call without a null check, so it relies on the window being
    // active.
    const auto focusName = [] { return QApplication::focusWidget()->objectName(); };
    // TabFocusReason makes this first focus behave as if Tab had reached the field.
    first->setFocus(Qt::TabFocusReason);
    QStringList forward{focusName()};
    // Makes 38 Tab presses after the first stop, recording each. Any control skipped, visited
    // twice or out of order makes forward differ from stops.
    for (int i = 1; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << focusName();
    }
    QCOMPARE(forward, stops);
    // Starts where the forward walk ended, on the last stop, and prepends each Backtab result. If
    // Backtab retraces Tab exactly, the list rebuilds in forward order.
    QStringList backward{focusName()};
    for (int i = 1; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward.prepend(focusName());
    }
    QCOMPARE(backward, stops);

    // Within a time field the arrows with Ctrl still go from hours to minutes and back.
    auto* start = child<QDateTimeEdit>(*w, "window1StartEdit");
    start->setFocus(Qt::TabFocusReason);
    // Reaching the field by Tab puts it on its first section, the hours.
    QCOMPARE(start->currentSection(), QDateTimeEdit::HourSection);
    QTest::keyClick(start, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(start->currentSection(), QDateTimeEdit::MinuteSection);
    QTest::keyClick(start, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(start->currentSection(), QDateTimeEdit::HourSection);
    // The Ctrl+arrow presses only moved between sections and did not move focus to a neighbouring
    // control.
    QCOMPARE(focusName(), QStringLiteral("window1StartEdit"));
}

// The account that has the focus shows it: a frame that stands out from the selection it sits on.
void SettingsPageTest::accountListShowsItsFocus() {
    // With one account, that account is current and selected right after start-up, so its cell is
    // painted highlighted before the focus arrives.
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto* list = child<QListWidget>(*w, "accountList");
    QVERIFY(list->currentItem() && list->currentItem()->isSelected());
    const QRect cell = list->visualItemRect(list->currentItem());
    auto* quit = child<QWidget>(*w, "quitButton");
    // quitButton comes just before accountList in the Tab chain, so a single Tab moves the focus
    // into the list.
    quit->setFocus(Qt::TabFocusReason);
    // Grabs only the current item's cell, in viewport coordinates, once without focus and once
    // with it.
    const QImage before = list->viewport()->grab(cell).toImage();
    QTest::keyClick(quit, Qt::Key_Tab);
    QVERIFY(list->hasFocus());
    const QImage focused = list->viewport()->grab(cell).toImage();
    QCOMPARE(focused.size(), before.size());
    // A pixel counts when any colour channel changed by 64 or more. For example, (0,120,215)
    // becoming (255,255,255) counts, while a shade change of 30 per channel does not.
    int standsOut = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            const QColor a = before.pixelColor(x, y);
            const QColor b = focused.pixelColor(x, y);
            if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue())}) >= 64)
                ++standsOut;
        }
    // At least a side's worth of the frame (its dots are every other pixel).
    QVERIFY2(standsOut >= cell.width() / 2, qPrintable(QString::number(standsOut)));
}

// The comment memo's greyed example is a placeholder: typing into the empty memo gives exactly the
// typed text, and that is what is saved.
void SettingsPageTest::commentExampleIsAPlaceholder() {
    // No accounts exist. The account added through the page starts with the default comment text,
    // checked below.
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    addThroughPage(*w, QStringLiteral("shop"), QStringLiteral("pw"));
    auto* comment = child<QPlainTextEdit>(*w, "commentEdit");
    // The default comment is real text, not the greyed example: it is the placeholder without its
    // "例如：" prefix.
    QCOMPARE(comment->toPlainText(), QStringLiteral("好买家，欢迎常来"));
    QCOMPARE(comment->placeholderText(), QStringLiteral("例如：好买家，欢迎常来"));
    auto* autoRate = child<QCheckBox>(*w, "autoRateBox");
    // Clicks 6 pixels from the left edge at mid-height to tick autoRateBox. It starts unticked for
    // a new account (see newAccountIsShownWithItsDefaults) and the memo stays disabled until it is
    // ticked.
    QTest::mouseClick(autoRate, Qt::LeftButton, {}, QPoint(6, autoRate->height() / 2));
    QVERIFY(comment->isEnabled());
    QTest::mouseClick(comment->viewport(), Qt::LeftButton);
    // The owner empties the field (the example shows in its place) and types a comment of his own.
    QTest::keyClick(comment->viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(comment->viewport(), Qt::Key_Delete);
    // The placeholder is not part of toPlainText(), so the memo reads as empty even though the
    // example is drawn.
    QVERIFY(comment->toPlainText().isEmpty());
    // Keys, then Chinese as an input method hands it over.
    QTest::keyClicks(comment->viewport(), QStringLiteral("Thanks "));
    // An input method event with only a commit string inserts that text at the cursor without key
    // events, as a finished IME composition does.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("谢谢惠顾"));
    QApplication::sendEvent(comment, &typed);
    QCOMPARE(comment->toPlainText(), QStringLiteral("Thanks 谢谢惠顾"));
    // The single message must be success: the empty-then-typed memo counts as a change and passes
    // every check.
    click(*w, "saveButton");
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("保存成功!")});
    QCOMPARE(QString::fromStdString(home.account(QStringLiteral("shop")).text("CommentText")),
             QStringLiteral("Thanks 谢谢惠顾"));
}

// The range and start value belong to each spin edit on a window started without accounts. When
// typing is false, the inner line edit is read-only and only the arrows change the value.
void SettingsPageTest::spinEditsKeepTheirRanges_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("initial");
    QTest::addColumn<bool>("typing");
    QTest::newRow("relistLimitEdit") << QStringLiteral("relistLimitEdit") << 0 << 10000 << 1 << true;
    QTest::newRow("intervalEdit") << QStringLiteral("intervalEdit") << 1 << 10000 << 1 << true;
    QTest::newRow("quantityEdit") << QStringLiteral("quantityEdit") << 0 << 10000 << 0 << true;
    // recommendCountEdit stops at 100, yet storedNumbersShownAndKept shows a stored 150 is still
    // displayed.
    QTest::newRow("recommendCountEdit") << QStringLiteral("recommendCountEdit") << 0 << 100 << 1 << false;
}

// These start values (1, 1, 0, 1) come from a window with no account. They differ from a new
// account's 2, 5, 100 and 3.
void SettingsPageTest::spinEditsKeepTheirRanges() {
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, initial);
    QFETCH(bool, typing);
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    // Fails unless the control is an app::SpinEdit, not just any QSpinBox.
    auto* spin = w->findChild<app::SpinEdit*>(name);
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    QCOMPARE(spin->value(), initial);
    // The first QLineEdit child of the spin edit is its text editor; its read-only flag tells
    // whether typing is allowed.
    QCOMPARE(spin->findChild<QLineEdit*>()->isReadOnly(), !typing);
}

void SettingsPageTest::withoutAccountsThePageIsDisabled() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    // With no account shown the group boxes carry the plain captions.
    QCOMPARE(groupCaptions(*w), kPlainCaptions);
    for (const char* name :
         {"accountList", "allItemsBox", "expiredBox", "relistLimitEdit", "window1StartEdit",
          "setQuantityRadio", "keywordEdit", "checkAllPagesBox", "commentEdit", "noticeBox", "autoRunBox"})
        QVERIFY2(!child<QWidget>(*w, name)->isEnabled(), name);
    // The run log only stops taking edits: greyed out it could not be read.
    QVERIFY(child<QPlainTextEdit>(*w, "runLog")->isReadOnly());
    // These stay enabled with no account. The first account can then be added, and delete and save
    // can still answer with their messages (see the "delete" and "save without account" rows).
    for (const char* name : {"accountNameEdit", "passwordEdit", "addAccountButton", "deleteAccountButton",
                             "saveButton", "saveTargetBox"})
        QVERIFY2(child<QWidget>(*w, name)->isEnabled(), name);
    // The values held since the window was made.
    QVERIFY(checked(*w, "fillAllSlotsRadio"));
    QVERIFY(!checked(*w, "checkAllPagesBox"));
    QVERIFY(!checked(*w, "recheckBox"));
    QVERIFY(child<QLineEdit>(*w, "keywordEdit")->text().isEmpty());
    QVERIFY(child<QPlainTextEdit>(*w, "commentEdit")->toPlainText().isEmpty());
    // The empty list says how to begin, until the first account is added.
    auto* hint = child<QLabel>(*w, "emptyHint");
    QVERIFY(hint->isVisible());
    // The hint names the add button in its quoted caption and is a single line.
    QVERIFY2(hint->text().contains(QStringLiteral("“添加账号”")), qPrintable(hint->text()));
    QVERIFY(!hint->text().contains(QLatin1Char('\n')));
    // Adding the first account through the page hides the hint at once.
    addThroughPage(*w, QStringLiteral("shop"), QStringLiteral("pw"));
    QCOMPARE(listedAccounts(*w), QStringList{QStringLiteral("shop")});
    QVERIFY(!hint->isVisible());
}

// A row seeds accounts in the file, then does one action: "add" types name and password, "delete"
// clicks name (or clears the selection when name is empty), "save" clicks save. answer queues a
// reply for a question box, and messages lists every text shown, in order.
void SettingsPageTest::addDeleteSaveMessages_data() {
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("accountsAfter");
    // The same message covers a missing name and a blank password.
    const QString empty = QStringLiteral("请先输入您的旺旺名和密码");
    // NoButton marks rows that expect no question, so nothing is queued for them.
    const int none = QMessageBox::NoButton;
    // A name of blanks trims to empty and is refused like a missing name.
    QTest::newRow("add without name") << QStringList{} << "add"
                                      << "   "
                                      << "pw" << none << QStringList{empty} << QStringList{};
    // A password of blanks and a tab also trims to empty.
    QTest::newRow("add with blank password") << QStringList{"a"} << "add"
                                             << "b"
                                             << " \t " << none << QStringList{empty} << QStringList{"a"};
    // Both fields are trimmed before use. The test body checks that " pw " is stored as "pw".
    QTest::newRow("add trims the name") << QStringList{"a"} << "add"
                                        << "  b  "
                                        << " pw " << none << QStringList{} << QStringList{"a", "b"};
    // " a " trims to "a", which exists, so the duplicate is caught after trimming.
    QTest::newRow("add existing name with blanks")
        << QStringList{"a"} << "add"
        << " a "
        << "pw" << none << QStringList{QStringLiteral("该用户已经存在!")} << QStringList{"a"};
    // Name comparison is case-sensitive, so "Shop" is added beside "shop".
    QTest::newRow("letter case makes another name")
        << QStringList{"shop"} << "add"
        << "Shop"
        << "pw" << none << QStringList{} << QStringList{"shop", "Shop"};
    QTest::newRow("delete with nothing selected")
        << QStringList{"a"} << "delete" << QString() << QString() << none
        << QStringList{QStringLiteral("请先选中您要删除的账号，再点删除")} << QStringList{"a"};
    // The question names the selected account. With No, both accounts remain.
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
    // With no edit since start-up, save reports that nothing changed for the shown account.
    QTest::newRow("save with nothing changed")
        << QStringList{"a"} << "save" << QString() << QString() << none
        << QStringList{QStringLiteral("a 的设置没有修改，无需保存")} << QStringList{"a"};
}

// Each row starts from a fresh data file and window.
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
    // Only rows that expect a question queue an answer, so no answer is left over for later boxes.
    if (answer != QMessageBox::NoButton)
        MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));

    if (action == QLatin1String("add")) {
        addThroughPage(*w, name, password);
    } else if (action == QLatin1String("delete")) {
        if (!name.isEmpty())
            clickAccount(*w, name);
        else // as a Ctrl+click leaves the list: a current account but none selected
            child<QListWidget>(*w, "accountList")->clearSelection();
        click(*w, "deleteAccountButton");
    } else {
        click(*w, "saveButton");
    }

    // shownTexts() holds every box shown, in order, so an extra or missing box fails the row.
    QCOMPARE(guitest::shownTexts(), messages);
    // Every box has the same title. Questions offer Yes and No with No as the default, and every
    // other box is informational.
    for (const auto& shown : MessageBox::shown()) {
        QCOMPARE(shown.title, QStringLiteral("提示"));
        if (shown.icon == MessageBox::Icon::Question) {
            QCOMPARE(shown.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(shown.defaultButton, QMessageBox::No); // Enter alone never deletes
        } else {
            QCOMPARE(shown.icon, MessageBox::Icon::Information);
        }
    }
    // Both the store and the visible list must hold exactly accountsAfter, so neither can drift
    // from the other.
    QCOMPARE(home.accountNames(), accountsAfter);
    QCOMPARE(listedAccounts(*w), accountsAfter);
    // After a successful add both fields are emptied, and the stored password is the trimmed text:
    // " pw " is stored as "pw".
    if (action == QLatin1String("add") && messages.isEmpty()) {
        QVERIFY(child<QLineEdit>(*w, "accountNameEdit")->text().isEmpty());
        QVERIFY(child<QLineEdit>(*w, "passwordEdit")->text().isEmpty());
        QCOMPARE(QString::fromStdString(home.account(name.trimmed()).text("password")), password.trimmed());
    }
}

// Six adds through the page must show no message, and the seventh is refused with the limit
// message.
void SettingsPageTest::sixAccountsAtMost() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    const QStringList six = {"s1", "s2", "s3", "s4", "s5", "s6"};
    for (const QString& name : six)
        addThroughPage(*w, name, QStringLiteral("pw"));
    QVERIFY(MessageBox::shown().empty());
    addThroughPage(*w, QStringLiteral("s7"), QStringLiteral("pw"));
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("最多只允许添加6个账号")});
    QCOMPARE(home.accountNames(), six);
    QCOMPARE(listedAccounts(*w), six);
    // The save-target box lists the same six names in the same order as the account list.
    auto* target = child<QComboBox>(*w, "saveTargetBox");
    QStringList targets;
    for (int i = 0; i < target->count(); ++i)
        targets << target->itemText(i);
    QCOMPARE(targets, six);
    QCOMPARE(target->currentText(), QStringLiteral("s6")); // the last in insertion order is shown
}

// Two accounts already exist, so the added one must become the shown account rather than stay
// behind the first or last.
void SettingsPageTest::newAccountIsShownWithItsDefaults() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("a"));
    home.addAccount(QStringLiteral("b"));
    auto w = guitest::startWindow(home.options());
    // The clock is read before the add, so the stored LastExcute can be compared against it below.
    const store::DateTime before = store::SystemClock::instance().now();
    addThroughPage(*w, QStringLiteral("新店"), QStringLiteral("pw"));
    QVERIFY(MessageBox::shown().empty());

    // All three captions switch to the new account's name as soon as it is added.
    QCOMPARE(groupCaptions(*w), QStringList({QStringLiteral("新店-上架设置"), QStringLiteral("新店-推荐设置"),
                                             QStringLiteral("新店-评价设置")}));
    QCOMPARE(child<QComboBox>(*w, "saveTargetBox")->currentText(), QStringLiteral("新店"));
    // The account shown is the one marked in the list.
    const auto selected = child<QListWidget>(*w, "accountList")->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.front()->text(), QStringLiteral("新店"));
    // Nine buttons are ticked for a new account. The other eight in the loop below (allItemsBox,
    // scheduledBox, neverListedBox, soldOutBox, withdrawnBox, expiredBox, autoRateBox and
    // recheckBox) must be unticked.
    const QStringList ticked = {"unsoldBox",        "partlySoldBox",     "keepQuantityRadio",
                                "noticeBox",        "fillAllSlotsRadio", "buyerRatedRadio",
                                "checkAllPagesBox", "enableRelistBox",   "enableShowcaseBox"};
    for (const char* name :
         {"allItemsBox", "unsoldBox", "partlySoldBox", "scheduledBox", "neverListedBox", "soldOutBox",
          "withdrawnBox", "expiredBox", "keepQuantityRadio", "noticeBox", "fillAllSlotsRadio", "autoRateBox",
          "buyerRatedRadio", "checkAllPagesBox", "recheckBox", "enableRelistBox", "enableShowcaseBox"})
        QVERIFY2(checked(*w, name) == ticked.contains(QLatin1String(name)), name);
    // These are a new account's defaults. They differ from the values the page holds with no
    // account (see spinEditsKeepTheirRanges).
    QCOMPARE(child<QSpinBox>(*w, "relistLimitEdit")->value(), 2);
    QCOMPARE(child<QSpinBox>(*w, "intervalEdit")->value(), 5);
    QCOMPARE(child<QSpinBox>(*w, "quantityEdit")->value(), 100);
    QCOMPARE(child<QSpinBox>(*w, "recommendCountEdit")->value(), 3);
    // The three time windows of a new account, compared as hours, minutes and seconds only.
    const char* const times[][2] = {{"window1StartEdit", "08:00:00"}, {"window1EndEdit", "12:00:00"},
                                    {"window2StartEdit", "12:01:00"}, {"window2EndEdit", "18:00:00"},
                                    {"window3StartEdit", "19:30:00"}, {"window3EndEdit", "23:30:00"}};
    for (const auto& t : times)
        QCOMPARE(child<QDateTimeEdit>(*w, t[0])->time().toString(QStringLiteral("HH:mm:ss")),
                 QString::fromLatin1(t[1]));
    QCOMPARE(child<QPlainTextEdit>(*w, "commentEdit")->toPlainText(), QStringLiteral("好买家，欢迎常来"));
    QVERIFY(child<QLineEdit>(*w, "keywordEdit")->text().isEmpty());
    // Rating is off, so its choices are disabled; own quantity, so the quantity edit is too.
    QVERIFY(!child<QWidget>(*w, "buyerRatedRadio")->isEnabled());
    QVERIFY(!child<QWidget>(*w, "commentEdit")->isEnabled());
    QVERIFY(!child<QWidget>(*w, "quantityEdit")->isEnabled());

    // The duration count, divided by 60000 milliseconds per minute, gives how long before the add
    // LastExcute lies. 360000 ms gives 6.0, and the window of 5.9 to 6.1 leaves six seconds for
    // the test to run.
    const store::Row row = home.account(QStringLiteral("新店"));
    const double minutesAgo = static_cast<double>((before - row.date("LastExcute")).count()) / 60000;
    QVERIFY2(minutesAgo > 5.9 && minutesAgo < 6.1, qPrintable(QString::number(minutesAgo)));
    // A new account's keyword is null rather than an empty string; keywordKeepsItsColumnLength
    // relies on null meaning nothing was stored.
    QVERIFY(row.isNull("RecommendTitle"));
}

// Both insertion orders are tried, so matching "shop" cannot depend on which row the store returns
// first.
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
    // shop2 gets 77 straight in the store, a value apart from the default 2, so any write that
    // reached it would show.
    store::Accounts(*home.openDb()).setColumn("shop2", "goods_up_count", 77LL);
    auto w = guitest::startWindow(home.options());

    clickAccount(*w, QStringLiteral("shop"));
    QCOMPARE(child<QSpinBox>(*w, "relistLimitEdit")->value(), 2);
    child<QSpinBox>(*w, "relistLimitEdit")->setValue(9);
    // The target is set to "shop" explicitly, so the save cannot go to whichever account the box
    // held before.
    pickSaveTarget(*w, QStringLiteral("shop"));
    click(*w, "saveButton");
    QCOMPARE(home.account(QStringLiteral("shop")).integer("goods_up_count"), 9);
    // Saving "shop" left shop2's value alone.
    QCOMPARE(home.account(QStringLiteral("shop2")).integer("goods_up_count"), 77);

    // The Yes is queued before the click so the delete question is answered, and only "shop" must
    // go.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    clickAccount(*w, QStringLiteral("shop"));
    click(*w, "deleteAccountButton");
    QCOMPARE(home.accountNames(), QStringList{"shop2"});
    QCOMPARE(home.account(QStringLiteral("shop2")).integer("goods_up_count"), 77);
}

void SettingsPageTest::saveIntoAnotherAccount_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("copy confirmed") << int(QMessageBox::Yes);
    QTest::newRow("copy declined") << int(QMessageBox::No);
}

// Choosing another account in "以上设置保存到" on purpose copies the settings shown into it, after
// a question that names both accounts and defaults to No.
void SettingsPageTest::saveIntoAnotherAccount() {
    // Yes copies the page into B; No leaves both accounts as they were.
    QFETCH(int, answer);
    const bool copied = answer == QMessageBox::Yes;
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("A"));
    home.addAccount(QStringLiteral("B"));
    auto w = guitest::startWindow(home.options());
    clickAccount(*w, QStringLiteral("A"));
    // Clicking A makes A the target before any choice is made.
    QCOMPARE(child<QComboBox>(*w, "saveTargetBox")->currentText(), QStringLiteral("A"));
    // Three kinds of change (a number, a tick and the memo text) are all expected to travel
    // together into B.
    child<QSpinBox>(*w, "relistLimitEdit")->setValue(42);
    child<QCheckBox>(*w, "autoRateBox")->setChecked(true);
    child<QPlainTextEdit>(*w, "commentEdit")->setPlainText(QStringLiteral("谢谢"));
    pickSaveTarget(*w, QStringLiteral("B"));
    MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    click(*w, "saveButton");

    // The question names the shown account first and the target second.
    QStringList expected{QStringLiteral("页面上显示的是 A 的设置，确定要把这些设置保存到 B 吗？")};
    if (copied)
        expected << QStringLiteral("保存成功!");
    QCOMPARE(guitest::shownTexts(), expected);
    QCOMPARE(MessageBox::shown().front().defaultButton, QMessageBox::No);
    const store::Row b = home.account(QStringLiteral("B"));
    // B gets 42 only when the copy is confirmed; otherwise it keeps the default 2.
    QCOMPARE(b.integer("goods_up_count"), copied ? 42 : 2);
    QCOMPARE(b.yes("AutoComment"), copied);
    QCOMPARE(QString::fromStdString(b.text("CommentText")),
             copied ? QStringLiteral("谢谢") : QStringLiteral("好买家，欢迎常来"));
    // A keeps its stored values in both rows. The page's edits went only to the chosen target,
    // never to the shown account.
    const store::Row a = home.account(QStringLiteral("A"));
    QCOMPARE(a.integer("goods_up_count"), 2);
    QVERIFY(!a.yes("AutoComment"));
    QCOMPARE(QString::fromStdString(a.text("CommentText")), QStringLiteral("好买家，欢迎常来"));
    // Saving does not reload the page: it still shows A.
    QCOMPARE(groupCaptions(*w).first(), QStringLiteral("A-上架设置"));
    QCOMPARE(child<QSpinBox>(*w, "relistLimitEdit")->value(), 42);
}

// Whichever way an account comes to be shown, the save goes to it unless another is chosen after.
void SettingsPageTest::saveTargetFollowsTheShownAccount() {
    // A and B are added in that order, so B, the last, is shown at start-up.
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("A"));
    home.addAccount(QStringLiteral("B"));
    auto w = guitest::startWindow(home.options());
    auto* target = child<QComboBox>(*w, "saveTargetBox");
    QCOMPARE(target->currentText(), QStringLiteral("B"));
    clickAccount(*w, QStringLiteral("A"));
    QCOMPARE(target->currentText(), QStringLiteral("A"));
    // The target is set to B, then B and A are shown again in turn. Showing an account resets the
    // target, so the earlier choice of B does not survive.
    pickSaveTarget(*w, QStringLiteral("B"));
    clickAccount(*w, QStringLiteral("B"));
    clickAccount(*w, QStringLiteral("A"));
    QCOMPARE(target->currentText(), QStringLiteral("A"));
    child<QSpinBox>(*w, "relistLimitEdit")->setValue(7);
    click(*w, "saveButton");
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("保存成功!")}); // no copy question
    // Only A changes; B keeps the default 2.
    QCOMPARE(home.account(QStringLiteral("A")).integer("goods_up_count"), 7);
    QCOMPARE(home.account(QStringLiteral("B")).integer("goods_up_count"), 2);
}

// With no edit at all, save shows the "no change" message for the shown account.
void SettingsPageTest::saveWithNothingChangedSaysSo() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    const store::Row before = home.account(QStringLiteral("shop"));
    click(*w, "saveButton");
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("shop 的设置没有修改，无需保存")});
    // The whole row is unchanged, so the refused save wrote no column at all, timestamps included.
    QVERIFY(home.account(QStringLiteral("shop")).columns() == before.columns());
    // A change made and taken back is no change either.
    auto* limit = child<QSpinBox>(*w, "relistLimitEdit");
    // Raising and then lowering the value (2 to 3 and back to 2) must again count as no change.
    // The page must judge by the values, not by whether an edit happened.
    limit->setValue(limit->value() + 1);
    limit->setValue(limit->value() - 1);
    // Clears the first save's message so only the second save's message is compared.
    MessageBox::clearShown();
    click(*w, "saveButton");
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("shop 的设置没有修改，无需保存")});
}

// In the failing row a keyword one character over the limit refuses the save, yet the boxes are
// still unticked on the page.
void SettingsPageTest::allItemsUnticksTheOthers_data() {
    QTest::addColumn<bool>("valid");
    QTest::newRow("saved") << true;
    QTest::newRow("check fails, unticking still happens") << false;
}

void SettingsPageTest::allItemsUnticksTheOthers() {
    QFETCH(bool, valid);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    const char* const categories[] = {"unsoldBox",  "partlySoldBox", "scheduledBox", "neverListedBox",
                                      "soldOutBox", "withdrawnBox",  "expiredBox"};
    // All seven category boxes are ticked before "all items", so the rule meets boxes that are
    // already ticked.
    for (const char* name : categories)
        child<QCheckBox>(*w, name)->setChecked(true);
    child<QCheckBox>(*w, "allItemsBox")->setChecked(true);
    // The rule only disables; the ticks stay until the save.
    for (const char* name : categories) {
        // soldOutBox is the one category "all items" leaves enabled; every other category is
        // disabled.
        const bool governed = QLatin1String(name) != QLatin1String("soldOutBox");
        QVERIFY2(child<QCheckBox>(*w, name)->isEnabled() != governed, name);
        QVERIFY2(checked(*w, name), name);
    }
    // 51 characters is one over the 50 the keyword column allows.
    if (!valid)
        child<QLineEdit>(*w, "keywordEdit")->setText(QString(51, QLatin1Char('k')));
    click(*w, "saveButton");

    // After the save, five governed boxes are unticked, while soldOutBox and expiredBox keep their
    // ticks, in both rows.
    for (const char* name : {"unsoldBox", "partlySoldBox", "scheduledBox", "neverListedBox", "withdrawnBox"})
        QVERIFY2(!checked(*w, name), name);
    QVERIFY(checked(*w, "soldOutBox"));
    QVERIFY(checked(*w, "expiredBox"));
    const store::Row row = home.account(QStringLiteral("shop"));
    if (valid) {
        // The true entries at 0, 5 and 7 match the three boxes still ticked (allItemsBox,
        // soldOutBox and expiredBox), which sit at those places in the page's order of category
        // boxes.
        const bool expected[8] = {true, false, false, false, false, true, false, true};
        for (int i = 0; i < 8; ++i)
            QVERIFY2(row.yes("goods_in_stock_" + std::to_string(i)) == expected[i],
                     qPrintable(QString::number(i)));
    } else {
        QCOMPARE(guitest::shownTexts(),
                 QStringList{QStringLiteral("推荐关键字最多 50 个字，请更正后再保存")});
        // The stored row keeps a new account's defaults: column 0 off and column 1 on, matching
        // unsoldBox ticked and allItemsBox not.
        QVERIFY(!row.yes("goods_in_stock_0")); // nothing stored
        QVERIFY(row.yes("goods_in_stock_1"));
    }
}

// A row stores one value in column, checks whether control reads as ticked at start-up, then saves
// after an unrelated change and expects saved in that column.
void SettingsPageTest::specialReadings_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<qlonglong>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<qlonglong>("saved");
    QTest::newRow("page count 0 ticks")
        << "Recommend_CheckPageCount" << 0LL << "checkAllPagesBox" << true << 0LL;
    // What the controls cannot hold as stored is kept while the user leaves the control alone.
    QTest::newRow("page count 3 kept")
        << "Recommend_CheckPageCount" << 3LL << "checkAllPagesBox" << false << 3LL;
    // Recommend_Option 1 ticks recheckBox.
    QTest::newRow("option 1 ticks") << "Recommend_Option" << 1LL << "recheckBox" << true << 1LL;
    QTest::newRow("option 2 reads unticked, kept")
        << "Recommend_Option" << 2LL << "recheckBox" << false << 2LL;
    // CommentType 0 selects the buyer-rated radio.
    QTest::newRow("comment type 0") << "CommentType" << 0LL << "buyerRatedRadio" << true << 0LL;
    // CommentType 2 selects the second radio, yet 2 is written back unchanged rather than turned
    // into the value that radio stands for.
    QTest::newRow("comment type 2 kept") << "CommentType" << 2LL << "needsMyRatingRadio" << true << 2LL;
    // A stored 0 in goods_num_existing selects "set quantity", so 0 means a given quantity here.
    QTest::newRow("given quantity") << "goods_num_existing" << 0LL << "setQuantityRadio" << true << 0LL;
    // Likewise, 0 in Recommend_num_existing selects the fixed showcase count.
    QTest::newRow("fixed showcase count")
        << "Recommend_num_existing" << 0LL << "setCountRadio" << true << 0LL;
    // The hidden switch reads the stored 0 as unticked and still writes 0 after being ticked by
    // hand.
    QTest::newRow("hidden switch shown, never saved")
        << "EnableAutoup" << 0LL << "enableRelistBox" << false << 0LL;
}

// The single account is shown at start-up, so its stored value is what the controls read.
void SettingsPageTest::specialReadings() {
    QFETCH(QString, column);
    QFETCH(qlonglong, stored);
    QFETCH(QString, control);
    QFETCH(bool, ticked);
    QFETCH(qlonglong, saved);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    // setColumn reports whether the write succeeded; a wrong column name fails here and not later.
    QVERIFY(store::Accounts(*home.openDb())
                .setColumn("shop", column.toStdString(), static_cast<long long>(stored)));
    auto w = guitest::startWindow(home.options());
    QCOMPARE(w->findChild<QAbstractButton*>(control)->isChecked(), ticked);
    if (control == QLatin1String("enableRelistBox")) // a hidden box ticked by hand stays unsaved
        w->findChild<QAbstractButton*>(control)->setChecked(true);
    // Another setting changes, so that the save writes the row.
    auto* limit = child<QSpinBox>(*w, "relistLimitEdit");
    // One more on the relist limit ensures the save is not refused as "no change".
    limit->setValue(limit->value() + 1);
    click(*w, "saveButton");
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("保存成功!")});
    QCOMPARE(home.account(QStringLiteral("shop")).integer(column.toStdString()), saved);
}

// Several kinds of value are set at once, then read back from the stored row after one save.
void SettingsPageTest::textsTimesAndBlankSpins() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    // The keyword is stored without its surrounding blanks.
    child<QLineEdit>(*w, "keywordEdit")->setText(QStringLiteral("  连衣裙  "));
    child<QCheckBox>(*w, "autoRateBox")->setChecked(true);
    // The memo is stored trimmed, with its lines joined by CRLF: "\n第一行\n第二行  \n" becomes
    // "第一行\r\n第二行".
    child<QPlainTextEdit>(*w, "commentEdit")->setPlainText(QStringLiteral("\n第一行\n第二行  \n"));
    // Seconds are kept, so 9:15:30 is stored with its 30 seconds.
    child<QDateTimeEdit>(*w, "window1StartEdit")->setTime(QTime(9, 15, 30));
    // A blank interval edit reads as 0.
    auto* timeout = child<QSpinBox>(*w, "intervalEdit");
    auto* timeoutText = timeout->findChild<QLineEdit*>();
    // Focus goes to the spin edit first, so deleting its text is an edit the user made.
    timeout->setFocus();
    timeoutText->selectAll();
    QTest::keyClick(timeoutText, Qt::Key_Delete);
    QVERIFY(timeoutText->text().isEmpty());
    click(*w, "saveButton"); // takes the focus away from the edit
    // The emptied text stays empty once focus moves to the save button; it is not refilled with a
    // number.
    QVERIFY(timeoutText->text().isEmpty());

    const store::Row row = home.account(QStringLiteral("shop"));
    QCOMPARE(QString::fromStdString(row.text("RecommendTitle")), QStringLiteral("连衣裙"));
    QCOMPARE(QString::fromStdString(row.text("CommentText")), QStringLiteral("第一行\r\n第二行"));
    // A blank interval is stored as 0, although spinEditsKeepTheirRanges shows the interval's
    // minimum as 1.
    QCOMPARE(row.integer("goods_up_timeout"), 0);
    // The picker keeps the date part it was given; only the time changed.
    QCOMPARE(store::formatDateTime(row.date("starttime1")), std::string("2008-10-30 09:15:30"));
    // The end of window 1 was not touched and keeps the new account's 12:00:00.
    QCOMPARE(store::formatDateTime(row.date("Endtime1")), std::string("2008-10-30 12:00:00"));

    // A memo of only blanks and line breaks is trimmed to nothing and reads back as an empty
    // string.
    child<QPlainTextEdit>(*w, "commentEdit")->setPlainText(QStringLiteral("  \n "));
    click(*w, "saveButton");
    QCOMPARE(home.account(QStringLiteral("shop")).text("CommentText"), std::string());
}

// Each row sets the end of window 2 and expects it stored with the time exactly as given.
void SettingsPageTest::windowEndAgainstStart_data() {
    QTest::addColumn<QTime>("end");
    QTest::addColumn<QString>("stored");
    // An end equal to the start is accepted.
    QTest::newRow("end equal to start") << QTime(12, 1, 0) << QStringLiteral("2008-10-30 12:01:00");
    // A window whose end comes before its start runs past midnight: nothing to refuse.
    QTest::newRow("end one second before start") << QTime(12, 0, 59) << QStringLiteral("2008-10-30 12:00:59");
    QTest::newRow("overnight") << QTime(2, 0, 0) << QStringLiteral("2008-10-30 02:00:00");
}

// Every row must save with the success message, so no ordering of start and end is refused.
void SettingsPageTest::windowEndAgainstStart() {
    QFETCH(QTime, end);
    QFETCH(QString, stored);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    child<QDateTimeEdit>(*w, "window2EndEdit")->setTime(end); // the second window starts at 12:01:00
    click(*w, "saveButton");
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("保存成功!")});
    QCOMPARE(
        QString::fromStdString(store::formatDateTime(home.account(QStringLiteral("shop")).date("Endtime2"))),
        stored);
}

// 50 characters is the largest accepted keyword and 51 the smallest refused.
void SettingsPageTest::keywordKeepsItsColumnLength_data() {
    QTest::addColumn<int>("characters");
    QTest::addColumn<bool>("saved");
    QTest::newRow("50 characters") << 50 << true;
    QTest::newRow("51 characters") << 51 << false;
}

// A refused save must show only the limit message and leave the keyword column null.
void SettingsPageTest::keywordKeepsItsColumnLength() {
    QFETCH(int, characters);
    QFETCH(bool, saved);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    // Three bytes each in UTF-8: the limit counts characters, after the blanks around are trimmed.
    const QString keyword(characters, QChar(0x88D9));
    // Two blanks before and one after are trimmed before counting, so 50 characters plus 3 blanks
    // still pass. In UTF-8 the 50 characters are 150 bytes, which the limit does not count.
    child<QLineEdit>(*w, "keywordEdit")->setText(QStringLiteral("  ") + keyword + QStringLiteral(" "));
    click(*w, "saveButton");
    QCOMPARE(guitest::shownTexts(),
             QStringList{saved ? QStringLiteral("保存成功!")
                               : QStringLiteral("推荐关键字最多 50 个字，请更正后再保存")});
    const store::Row row = home.account(QStringLiteral("shop"));
    QCOMPARE(row.isNull("RecommendTitle"), !saved); // a refused save stores nothing
    if (saved)
        QCOMPARE(QString::fromStdString(row.text("RecommendTitle")), keyword);
}

// Each rule is checked both ways and takes effect as soon as the governing control changes, with
// no save in between.
void SettingsPageTest::enablingRules() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    auto enabled = [&](const char* name) { return child<QWidget>(*w, name)->isEnabled(); };

    // Only "set quantity" enables the quantity edit.
    child<QRadioButton>(*w, "setQuantityRadio")->setChecked(true);
    QVERIFY(enabled("quantityEdit"));
    child<QRadioButton>(*w, "keepQuantityRadio")->setChecked(true);
    QVERIFY(!enabled("quantityEdit"));

    // Only the fixed-count radio enables the count edit.
    child<QRadioButton>(*w, "setCountRadio")->setChecked(true);
    QVERIFY(enabled("recommendCountEdit"));
    child<QRadioButton>(*w, "fillAllSlotsRadio")->setChecked(true);
    QVERIFY(!enabled("recommendCountEdit"));

    // The rating box governs its two radios and the memo together.
    child<QCheckBox>(*w, "autoRateBox")->setChecked(true);
    for (const char* name : {"buyerRatedRadio", "needsMyRatingRadio", "commentEdit"})
        QVERIFY2(enabled(name), name);
    child<QCheckBox>(*w, "autoRateBox")->setChecked(false);
    for (const char* name : {"buyerRatedRadio", "needsMyRatingRadio", "commentEdit"})
        QVERIFY2(!enabled(name), name);

    // "All items" disables six categories but not soldOutBox, and unticking it enables all six
    // again.
    child<QCheckBox>(*w, "allItemsBox")->setChecked(true);
    for (const char* name :
         {"unsoldBox", "partlySoldBox", "withdrawnBox", "scheduledBox", "neverListedBox", "expiredBox"})
        QVERIFY2(!enabled(name), name);
    QVERIFY(enabled("soldOutBox"));
    child<QCheckBox>(*w, "allItemsBox")->setChecked(false);
    for (const char* name :
         {"unsoldBox", "partlySoldBox", "withdrawnBox", "scheduledBox", "neverListedBox", "expiredBox"})
        QVERIFY2(enabled(name), name);
}

// Before the delete, the page is live: captions carry the name, controls are enabled, the run log
// is editable and the hint is hidden.
void SettingsPageTest::deletingTheLastAccount() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    QCOMPARE(groupCaptions(*w).first(), QStringLiteral("shop-上架设置"));
    QVERIFY(child<QWidget>(*w, "allItemsBox")->isEnabled());
    QVERIFY(!child<QPlainTextEdit>(*w, "runLog")->isReadOnly());
    QVERIFY(!child<QLabel>(*w, "emptyHint")->isVisible());

    // The Yes is queued before the click, so the question is answered and the last account goes.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    clickAccount(*w, QStringLiteral("shop"));
    click(*w, "deleteAccountButton");
    // With the store empty the page returns to its no-account state, as at start-up in
    // withoutAccountsThePageIsDisabled.
    QVERIFY(home.accountNames().isEmpty());
    QVERIFY(child<QLabel>(*w, "emptyHint")->isVisible());
    QCOMPARE(groupCaptions(*w), kPlainCaptions);
    for (const char* name : {"accountList", "allItemsBox", "relistLimitEdit", "window3EndEdit",
                             "needsMyRatingRadio", "keywordEdit", "autoRunBox"})
        QVERIFY2(!child<QWidget>(*w, name)->isEnabled(), name);
    QVERIFY(child<QPlainTextEdit>(*w, "runLog")->isReadOnly());
    // The target box and the list are emptied, leaving no name behind for save or delete.
    QCOMPARE(child<QComboBox>(*w, "saveTargetBox")->count(), 0);
    QCOMPARE(child<QListWidget>(*w, "accountList")->count(), 0);
    // Adding stays possible, so a new first account can be made.
    QVERIFY(child<QWidget>(*w, "addAccountButton")->isEnabled());
}

void SettingsPageTest::refusedWriteShowsEngineText_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("add") << "add";
    QTest::newRow("save") << "save";
}

// SQLite triggers on users make every INSERT and UPDATE abort with a fixed text, so both the add
// and the save must fail.
void SettingsPageTest::refusedWriteShowsEngineText() {
    QFETCH(QString, action);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    // One exec runs both CREATE TRIGGER statements, separated by the semicolon.
    home.openDb()->exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, "
                        "'refused by the file'); END;"
                        "CREATE TRIGGER refuse_update BEFORE UPDATE ON users BEGIN SELECT RAISE(ABORT, "
                        "'refused by the file'); END;");
    auto w = guitest::startWindow(home.options());
    if (action == QLatin1String("add")) {
        addThroughPage(*w, QStringLiteral("other"), QStringLiteral("pw"));
    } else {
        // The limit is changed to 9 so the save actually tries an UPDATE instead of reporting no
        // change.
        child<QSpinBox>(*w, "relistLimitEdit")->setValue(9);
        click(*w, "saveButton");
    }
    // Exactly one box is expected, a critical one carrying the database engine's own message text.
    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].icon, MessageBox::Icon::Critical);
    QVERIFY2(shown[0].text.contains(QStringLiteral("refused by the file")), qPrintable(shown[0].text));
    // Nothing changed: "other" was not added and shop keeps its default 2.
    QCOMPARE(home.accountNames(), QStringList{"shop"});
    QCOMPARE(home.account(QStringLiteral("shop")).integer("goods_up_count"), 2);
}

// A row stores a number, checks the spin edit's text at start-up, optionally types new text,
// saves, and expects the stored value and the one message shown.
void SettingsPageTest::storedNumbersShownAndKept_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<qlonglong>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown"); // the spin edit's text
    QTest::addColumn<QString>("typed"); // empty: left alone
    QTest::addColumn<qlonglong>("saved");
    QTest::addColumn<QString>("message"); // after "保存设置"
    const QString ok = QStringLiteral("保存成功!");
    // A stored interval of 0 is shown as a blank edit and written back as 0.
    QTest::newRow("interval 0 stays blank") << "goods_up_timeout" << 0LL << "intervalEdit"
                                            << ""
                                            << "" << 0LL << ok;
    // 20000 is over the quantity edit's maximum of 10000, yet it is shown as stored.
    QTest::newRow("quantity beyond the buttons") << "goods_num" << 20000LL << "quantityEdit"
                                                 << "20000"
                                                 << "" << 20000LL << ok;
    QTest::newRow("limit beyond the buttons") << "goods_up_count" << 12000LL << "relistLimitEdit"
                                              << "12000"
                                              << "" << 12000LL << ok;
    QTest::newRow("showcase count beyond the buttons") << "Recommend_num" << 150LL << "recommendCountEdit"
                                                       << "150"
                                                       << "" << 150LL << ok;
    // A typed value inside the range replaces the stored one.
    QTest::newRow("quantity changed by the user") << "goods_num" << 20000LL << "quantityEdit"
                                                  << "20000"
                                                  << "50" << 50LL << ok;
    // A typed value over the maximum is refused with a message naming the column and the range,
    // and the stored 20000 stays.
    QTest::newRow("quantity changed out of range is refused")
        << "goods_num" << 20000LL << "quantityEdit"
        << "20000"
        << "19999" << 20000LL << "设置超出范围：goods_num 应在 0 到 10000 之间，请更正后再保存";
}

// Each row starts from one account holding the stored value.
void SettingsPageTest::storedNumbersShownAndKept() {
    QFETCH(QString, column);
    QFETCH(qlonglong, stored);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(qlonglong, saved);
    QFETCH(QString, message);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto db = home.openDb();
    store::Accounts accounts(*db);
    QVERIFY(accounts.setColumn("shop", column.toStdString(), static_cast<long long>(stored)));
    // 0 selects the "set" radios (see specialReadings), which enables the quantity edit.
    QVERIFY(accounts.setColumn("shop", "goods_num_existing", false)); // the quantity edit is live
    // The same applies to the showcase count edit.
    QVERIFY(accounts.setColumn("shop", "Recommend_num_existing", false));
    auto w = guitest::startWindow(home.options());
    auto* spin = child<app::SpinEdit>(*w, qPrintable(control));
    auto* text = spin->findChild<QLineEdit*>();
    // The text is compared rather than value(), because value() would be clamped to the range
    // while the text shows what is stored.
    QCOMPARE(text->text(), shown);
    if (!typed.isEmpty()) {
        // Setting the text of the inner line edit directly puts an out-of-range number in place
        // without the spin box clamping it first.
        text->setText(typed);
    } else {
        // Something else changes: the value left alone is still written back as it was.
        child<QLineEdit>(*w, "keywordEdit")->setText(QStringLiteral("连衣裙"));
    }
    click(*w, "saveButton");
    QCOMPARE(guitest::shownTexts(), QStringList{message});
    QCOMPARE(home.account(QStringLiteral("shop")).integer(column.toStdString()), saved);
    // The keyword was saved too, which proves the row was actually written in the untouched case.
    if (typed.isEmpty())
        QCOMPARE(QString::fromStdString(home.account(QStringLiteral("shop")).text("RecommendTitle")),
                 QStringLiteral("连衣裙"));
}

// Three accounts exist, and only b has a value (7) apart from the default, so the page visibly
// follows the move to b.
void SettingsPageTest::keyboardMovesTheShownAccount() {
    TestHome home;
    home.initDataFile();
    for (const char* name : {"a", "b", "c"})
        home.addAccount(QString::fromLatin1(name));
    auto db = home.openDb();
    QVERIFY(store::Accounts(*db).setColumn("b", "goods_up_count", 7LL));
    auto w = guitest::startWindow(home.options());
    auto* list = child<QListWidget>(*w, "accountList");
    QCOMPARE(list->currentItem()->text(), QStringLiteral("c")); // selected after start-up
    QVERIFY(list->currentItem()->isSelected());

    list->setFocus();
    // Left moves the current item from c to b. The page then shows b: caption, save target and
    // relist limit 7.
    QTest::keyClick(list, Qt::Key_Left);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("b"));
    QCOMPARE(groupCaptions(*w).first(), QStringLiteral("b-上架设置"));
    QCOMPARE(child<QComboBox>(*w, "saveTargetBox")->currentText(), QStringLiteral("b"));
    QCOMPARE(child<QSpinBox>(*w, "relistLimitEdit")->value(), 7);
    // No question appears, because nothing was edited before the move.
    QVERIFY(guitest::shownTexts().isEmpty());

    // Delete deletes the account shown, after asking; No is the default.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("您确定您要删除 b 及其所有设置吗？")});
    // With no answer queued, nothing is deleted: the account list is unchanged.
    QCOMPARE(MessageBox::shown().back().defaultButton, QMessageBox::No);
    QCOMPARE(home.accountNames(), QStringList({"a", "b", "c"}));
    // The Yes is queued before the second Delete, which removes b.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(home.accountNames(), QStringList({"a", "c"}));
    QCOMPARE(listedAccounts(*w), QStringList({"a", "c"}));
    // Afterwards some account is current and selected, and the page shows that same account.
    QVERIFY(list->currentItem() && list->currentItem()->isSelected());
    QCOMPARE(groupCaptions(*w).first(), list->currentItem()->text() + QStringLiteral("-上架设置"));
}

// Return in the password field adds the account just as the add button does, and shows the new
// one.
void SettingsPageTest::enterInPasswordAdds() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("a"));
    auto w = guitest::startWindow(home.options());
    child<QLineEdit>(*w, "accountNameEdit")->setText(QStringLiteral("b"));
    auto* password = child<QLineEdit>(*w, "passwordEdit");
    password->setText(QStringLiteral("pw"));
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(guitest::shownTexts().isEmpty());
    QCOMPARE(home.accountNames(), QStringList({"a", "b"}));
    QCOMPARE(child<QListWidget>(*w, "accountList")->currentItem()->text(), QStringLiteral("b"));
    QCOMPARE(groupCaptions(*w).first(), QStringLiteral("b-上架设置"));
}

// In each row account b holds an unsaved limit of 9. Then a is clicked, c is added, or the program
// is quit, and the question is answered Yes, No or Cancel.
void SettingsPageTest::unsavedChangesAsk_data() {
    QTest::addColumn<QString>("how"); // switching to account a, adding account c, or closing
    QTest::addColumn<int>("answer");
    QTest::addColumn<qlonglong>("stored"); // goods_up_count of b afterwards (was 2)
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QStringList>("accountsAfter");
    QTest::addColumn<bool>("closed");
    const QStringList two{"a", "b"};
    const QStringList three{"a", "b", "c"};
    // Yes saves 9 into b and then goes on to a.
    QTest::newRow("switching, yes saves")
        << "switching" << int(QMessageBox::Yes) << 9LL << "a" << two << false;
    QTest::newRow("switching, no drops") << "switching" << int(QMessageBox::No) << 2LL << "a" << two << false;
    // Cancel keeps b shown and stored with its 2.
    QTest::newRow("switching, cancel stays")
        << "switching" << int(QMessageBox::Cancel) << 2LL << "b" << two << false;
    QTest::newRow("adding, yes saves") << "adding" << int(QMessageBox::Yes) << 9LL << "c" << three << false;
    QTest::newRow("adding, no drops") << "adding" << int(QMessageBox::No) << 2LL << "c" << three << false;
    QTest::newRow("adding, cancel adds nothing")
        << "adding" << int(QMessageBox::Cancel) << 2LL << "b" << two << false;
    // Closing goes ahead after both Yes and No; only Cancel keeps the window open.
    QTest::newRow("closing, yes saves") << "closing" << int(QMessageBox::Yes) << 9LL << "b" << two << true;
    QTest::newRow("closing, no drops") << "closing" << int(QMessageBox::No) << 2LL << "b" << two << true;
    QTest::newRow("closing, cancel stays")
        << "closing" << int(QMessageBox::Cancel) << 2LL << "b" << two << false;
}

// Accounts a and b exist, so b is the shown account at start-up and receives the edit.
void SettingsPageTest::unsavedChangesAsk() {
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(qlonglong, stored);
    QFETCH(QString, shownAfter);
    QFETCH(QStringList, accountsAfter);
    QFETCH(bool, closed);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("a"));
    home.addAccount(QStringLiteral("b"));
    auto w = guitest::startWindow(home.options());
    // The spy counts MainWindow::closed emissions, showing whether quitting went ahead.
    QSignalSpy closes(w.get(), &MainWindow::closed);
    // The edit makes b unsaved, which is what triggers the question in every row.
    child<QSpinBox>(*w, "relistLimitEdit")->setValue(9);
    MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    if (how == QLatin1String("closing"))
        w->quitProgram(); // "退出程序" asks about the edits, never about quitting
    else if (how == QLatin1String("adding"))
        addThroughPage(*w, QStringLiteral("c"), QStringLiteral("pw"));
    else
        clickAccount(*w, QStringLiteral("a"));

    // The question names b; after Yes the save also shows its success message.
    QStringList expected{QStringLiteral("b 的设置已修改，是否保存？")};
    if (answer == QMessageBox::Yes)
        expected << QStringLiteral("保存成功!");
    QCOMPARE(guitest::shownTexts(), expected);
    // This question has a Cancel button, unlike the delete and copy questions.
    QCOMPARE(MessageBox::shown().front().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(home.account(QStringLiteral("b")).integer("goods_up_count"), stored);
    QCOMPARE(home.accountNames(), accountsAfter);
    QCOMPARE(closes.count(), closed ? 1 : 0);
    // The current item is the account the page ended on: a or c after proceeding, b after Cancel
    // or a close.
    QCOMPARE(child<QListWidget>(*w, "accountList")->currentItem()->text(), shownAfter);
    // The highlight stays with the account shown, also once the click has been handled in full.
    const auto highlighted = [&] {
        QStringList names;
        for (const QListWidgetItem* item : child<QListWidget>(*w, "accountList")->selectedItems())
            names << item->text();
        return names;
    };
    // Runs the rest of the pending events, so any selection change the click left queued takes
    // effect before the highlight is read.
    QCoreApplication::processEvents();
    QCOMPARE(highlighted(), QStringList{shownAfter});
    QCOMPARE(groupCaptions(*w).first(), shownAfter + QStringLiteral("-上架设置"));
    if (!closed && shownAfter == QLatin1String("b")) // cancelled: the edit is still there, still unsaved
        QCOMPARE(child<QSpinBox>(*w, "relistLimitEdit")->value(), 9);
    // Nothing unsaved is left to ask about: a second switch asks nothing more.
    MessageBox::clearShown();
    // After Yes or No nothing is left unsaved. In these rows the page shows a or c, so clicking b
    // really switches accounts and must ask nothing.
    if (!closed && answer != QMessageBox::Cancel) {
        clickAccount(*w, QStringLiteral("b"));
        QVERIFY(guitest::shownTexts().isEmpty());
    }
}

// Needs no account. The tooltip only has to contain three phrases, not match one exact wording.
void SettingsPageTest::limitExplainsItself() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    const QString tip = child<QSpinBox>(*w, "relistLimitEdit")->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("每一轮")) && tip.contains(QStringLiteral("下一个分类")) &&
                 tip.contains(QStringLiteral("两倍")),
             qPrintable(tip));
}

// QTEST_MAIN builds the main function that creates the application and runs every test slot. The
// .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(SettingsPageTest)
#include "SettingsPageTest.moc"
