#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

namespace vendrel::app {

// Asks an account's new password twice, masked; OK is taken only when both agree and are not blank.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(const QString& account, QWidget* parent = nullptr);

    QString password() const;
    // The password typed, or nothing when the user cancelled.
    static std::optional<QString> ask(QWidget* parent, const QString& account);

    void accept() override;

private:
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
    QLabel* m_problem = nullptr;
};

} // namespace vendrel::app
