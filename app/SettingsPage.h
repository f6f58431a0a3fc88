#pragma once

#include "store/AccountSettings.h"
#include "store/Accounts.h"
#include "store/Clock.h"
#include "store/SettingsEdit.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QListWidgetItem;

namespace Ui {
class SettingsPage;
}

namespace vendrel::store {
class Clock;
class Database;
} // namespace vendrel::store

namespace vendrel::app {

class AutoRun;

// The "用户设置" page: the accounts, the settings of the account shown, and at the bottom the
// balloon and start-with-the-system boxes, the save target and the run buttons. The controls are
// laid out by SettingsPage.ui, each with its own object name; the edit policy is
// store::SettingsEdit's. The run buttons only ask: whoever runs passes listens to startRequested and
// runOnceRequested.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(const store::Clock& clock, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // The window's connection, or null when the data file did not open: the list then stays empty
    // and every write reports why the data file is unavailable.
    void setDatabase(store::Database* db, const QString& unavailableText);
    // False without a data file; a data file that cannot count its accounts shows why.
    bool hasAccounts();
    // Where the save applies "开机自动运行"; known once the configuration is open.
    void setAutoRun(AutoRun* autoRun) { m_autoRun = autoRun; }

    // At window creation: the keyword, the comment and the two showcase boxes are emptied.
    void clearSettingControls();
    // The account list and every box, spin edit, time picker, radio button and memo of the page
    // (the run-log memo of another page follows through settingControlsEnabled).
    void setSettingControlsEnabled(bool on);
    // Lists the accounts and shows (and selects) the one named, or the last one.
    void loadAccounts(const QString& selected = QString());
    // Shows the account's settings as stored, and marks it in the list.
    void showAccount(const QString& name);
    QString shownAccount() const { return m_shownName; }
    // The controls differ from what was shown.
    bool hasUnsavedChanges() const;
    // Unsaved changes are saved or dropped as the user answers; false when the user cancels or the
    // save fails: whatever was about to happen should not.
    bool settleUnsavedChanges();
    // Off while a pass works on the accounts: add, delete, save, "执行一次", "预览" and the account
    // list.
    void setEditingEnabled(bool enabled);
    void setStartCaption(const QString& caption);
    bool autoRunTicked() const;
    void setAutoRunTicked(bool ticked);

signals:
    void settingControlsEnabled(bool on);
    void startRequested();
    void runOnceRequested();
    void previewRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpControls();
    // As many rows of account tiles as the list's width needs for every account (a home holds six),
    // so that none hides behind a scroll bar; called again whenever the list's width changes.
    void fitAccountList();
    void setGroupCaptions(const QString& name);
    void showSettings(const store::AccountSettings& s);
    store::AccountSettings readControls() const;
    // The account list highlights the account shown (and only it).
    void markShownAccount();
    QCheckBox* categoryBox(std::size_t category) const;
    QDateTimeEdit* windowEdit(std::size_t window, bool end) const;
    // Runs an action on the data file's accounts; when the data file is missing or refuses (a
    // store::DbError), shows why in the error box and returns false.
    bool withAccounts(const std::function<void(store::Accounts&)>& action);
    // Whether the controls may be saved (else the first problem is shown), and the all-items
    // rule's unticking, which happens either way.
    bool checkSettings();
    // Writes the controls into the named account; false when the data file refused (shown).
    bool saveSettings(const QString& name);

    void addAccount();
    void deleteAccount();
    void onCurrentAccountChanged(QListWidgetItem* current);
    void save();
    void applyAllItemsRule();
    void applyQuantityRule();
    void applyShowcaseCountRule();
    void applyRatingRule();

    std::unique_ptr<Ui::SettingsPage> m_ui;
    QLabel* m_emptyHint = nullptr; // inside the empty account list: how to begin
    AutoRun* m_autoRun = nullptr;
    const store::Clock& m_clock;
    std::unique_ptr<store::Accounts> m_accounts;
    QString m_unavailable;
    // The account shown and its edit: what is stored, what the controls showed of it.
    QString m_shownName;
    store::SettingsEdit m_edit;
};

} // namespace vendrel::app
