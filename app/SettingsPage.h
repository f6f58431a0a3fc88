#pragma once

#include "store/Accounts.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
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
// carries its name as objectName.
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

    void ClearSettingControls();
    void EnableSettingControls(bool on);
    void LoadUserList();
    void ShowUserSettings(const QString& name);
    bool CheckSettings();
    // Throws store::DbError when the data file refuses the write.
    void SaveUserSettings(const QString& name);

    void btnAddUserClick();
    void btnDelUserClick();
    void lvUserListClick();
    void btnSaveClick();
    void chkAllItemClick();
    void rbSetClick();
    void rbSetCountClick();
    void chkEnableTextClick();

    QCheckBox* autoRunBox() const { return m_chkAutoRun; }
    QPushButton* startButton() const { return m_btnStart; }
    QPushButton* checkButton() const { return m_btnCheck; }
    QPushButton* addButton() const { return m_btnAddUser; }
    QPushButton* deleteButton() const { return m_btnDelUser; }
    QPushButton* saveButton() const { return m_btnSave; }
    QListWidget* accountList() const { return m_lvUserList; }

signals:
    // EnableSettingControls reaches the controls of other pages (the run-log memo) through this.
    void settingControlsEnabled(bool on);
    void quitClicked();

private:
    void buildControls();
    void setGroupCaptions(const QString& name);
    void showAccount(const store::AccountSettings& s);
    store::AccountSettings readControls() const;
    store::Accounts& accounts() const;

    AutoRun* m_autoRun = nullptr;
    const store::Clock& m_clock;
    std::unique_ptr<store::Accounts> m_accounts;
    QString m_unavailable;

    QLineEdit* m_edtuser = nullptr;
    QLineEdit* m_edtPsd = nullptr;
    QPushButton* m_btnAddUser = nullptr;
    QPushButton* m_btnDelUser = nullptr;
    QPushButton* m_btn1 = nullptr;
    QListWidget* m_lvUserList = nullptr;

    QGroupBox* m_grpSetting = nullptr;
    QCheckBox* m_chkAllItem = nullptr;
    QCheckBox* m_chkNotSell = nullptr;
    QCheckBox* m_chkSellPart = nullptr;
    QCheckBox* m_chkTimerUp = nullptr;
    QCheckBox* m_chkDepot = nullptr;
    QCheckBox* m_chkGoods_In_Stock_5 = nullptr;
    QCheckBox* m_chkManDown = nullptr;
    QCheckBox* m_chkStock_7 = nullptr;
    QRadioButton* m_rbAllItem = nullptr;
    QRadioButton* m_rbSet = nullptr;
    SpinEdit* m_edtGoods_Num = nullptr;
    QDateTimeEdit* m_dtpStartTime[3] = {};
    QDateTimeEdit* m_dtpEndTime[3] = {};
    SpinEdit* m_edt_up_count = nullptr;
    SpinEdit* m_edt_up_timeout = nullptr;

    QGroupBox* m_grpRecommend = nullptr;
    QRadioButton* m_rbMaxRecommend = nullptr;
    QRadioButton* m_rbSetCount = nullptr;
    SpinEdit* m_edtRecommend_num = nullptr;
    QCheckBox* m_chkRecommend_CheckAll = nullptr;
    QCheckBox* m_chkRe_recommend = nullptr;
    QLineEdit* m_edtRecommendKeyWord = nullptr;

    QGroupBox* m_grpComment = nullptr;
    QCheckBox* m_chkEnableText = nullptr;
    QRadioButton* m_rbReply1 = nullptr;
    QRadioButton* m_rbReply2 = nullptr;
    QPlainTextEdit* m_mmoText = nullptr;

    QCheckBox* m_chkInfoTip = nullptr;
    QCheckBox* m_chkAutoRun = nullptr;
    QComboBox* m_cbbUser = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnCheck = nullptr;
    QPushButton* m_btnStart = nullptr;

    QCheckBox* m_chkEnableAutoup = nullptr;
    QCheckBox* m_chkEnableAutoRecomment = nullptr;
};

} // namespace vendrel::app
