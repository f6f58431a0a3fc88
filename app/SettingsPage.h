#pragma once

#include "store/AccountSettings.h"
#include "store/Accounts.h"
#include "store/Clock.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vendrel::store {
class Clock;
class Database;
} // namespace vendrel::store

namespace vendrel::app {

class AutoRun;
class SpinEdit;

// The "用户设置" page: the accounts, the settings of the account shown, and at the bottom the
// balloon and start-with-the-system boxes, the save target and the run buttons. Every control
// carries its member's name as objectName. The run buttons only ask: whoever runs passes listens
// to startRequested and runOnceRequested.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(const store::Clock& clock, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // The window's connection, or null when the data file did not open: the list then stays empty
    // and every write reports why the data file is unavailable.
    void setDatabase(store::Database* db, const QString& unavailableText);
    bool hasAccounts() const;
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

private:
    void buildControls();
    void setGroupCaptions(const QString& name);
    void showSettings(const store::AccountSettings& s);
    store::AccountSettings readControls() const;
    store::Accounts& accounts() const;
    // Whether the controls may be saved (else the first problem is shown), and the all-items
    // rule's unticking, which happens either way.
    bool checkSettings();
    // Throws store::DbError when the data file refuses the write.
    void saveSettings(const QString& name);

    void addAccount();
    void deleteAccount();
    void onCurrentAccountChanged(QListWidgetItem* current);
    void save();
    void applyAllItemsRule();
    void applyQuantityRule();
    void applyShowcaseCountRule();
    void applyRatingRule();

    AutoRun* m_autoRun = nullptr;
    const store::Clock& m_clock;
    std::unique_ptr<store::Accounts> m_accounts;
    QString m_unavailable;
    // The account shown, its settings as stored, and what the controls held right after showing
    // them: a save writes only what differs from the latter.
    QString m_shownName;
    store::AccountSettings m_stored;
    store::AccountSettings m_shownControls;

    QLineEdit* m_accountNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_addAccountButton = nullptr;
    QPushButton* m_deleteAccountButton = nullptr;
    QPushButton* m_quitButton = nullptr;
    QListWidget* m_accountList = nullptr;
    QLabel* m_emptyHint = nullptr; // inside the empty account list: how to begin

    QGroupBox* m_relistGroup = nullptr;
    QCheckBox* m_allItemsBox = nullptr;
    QCheckBox* m_unsoldBox = nullptr;
    QCheckBox* m_partlySoldBox = nullptr;
    QCheckBox* m_scheduledBox = nullptr;
    QCheckBox* m_neverListedBox = nullptr;
    QCheckBox* m_soldOutBox = nullptr;
    QCheckBox* m_withdrawnBox = nullptr;
    QCheckBox* m_expiredBox = nullptr;
    QRadioButton* m_keepQuantityRadio = nullptr;
    QRadioButton* m_setQuantityRadio = nullptr;
    SpinEdit* m_quantityEdit = nullptr;
    QDateTimeEdit* m_windowStartEdit[3] = {};
    QDateTimeEdit* m_windowEndEdit[3] = {};
    SpinEdit* m_relistLimitEdit = nullptr;
    SpinEdit* m_intervalEdit = nullptr;

    QGroupBox* m_showcaseGroup = nullptr;
    QRadioButton* m_fillAllSlotsRadio = nullptr;
    QRadioButton* m_setCountRadio = nullptr;
    SpinEdit* m_recommendCountEdit = nullptr;
    QCheckBox* m_checkAllPagesBox = nullptr;
    QCheckBox* m_recheckBox = nullptr;
    QLineEdit* m_keywordEdit = nullptr;

    QGroupBox* m_ratingGroup = nullptr;
    QCheckBox* m_autoRateBox = nullptr;
    QRadioButton* m_buyerRatedRadio = nullptr;
    QRadioButton* m_needsMyRatingRadio = nullptr;
    QPlainTextEdit* m_commentEdit = nullptr;

    QCheckBox* m_noticeBox = nullptr;
    QCheckBox* m_autoRunBox = nullptr;
    QComboBox* m_saveTargetBox = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_runOnceButton = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_startButton = nullptr;

    QCheckBox* m_enableRelistBox = nullptr;
    QCheckBox* m_enableShowcaseBox = nullptr;
};

} // namespace vendrel::app
