/*
 * Builds a modal dialog that asks for a new password twice, masked, and closes with OK only once
 * accept()'s checks pass. ask() creates the dialog on the stack, runs it with exec() and reads the
 * first field back only when it was accepted. A failed check instead shows its reason in a red
 * line reserved under the fields, clears the repeat field and leaves the dialog open.
 */
#include "PasswordDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vendrel::app {

namespace {

// Marked for translation only; tr() looks the source text up when it is used, under this same
// context.
const char* const kEmpty = QT_TRANSLATE_NOOP("vendrel::app::PasswordDialog", "请先输入新密码");
const char* const kMismatch =
    QT_TRANSLATE_NOOP("vendrel::app::PasswordDialog", "两次输入的密码不一致，请重新输入");

} // namespace

PasswordDialog::PasswordDialog(const QString& account, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(tr("修改密码"));
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(tr("请输入 %1 的新旺旺密码。设置、上次执行时间和执行记录都保留。").arg(account), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    m_first = new QLineEdit(this);
    m_first->setObjectName(QStringLiteral("newPasswordEdit"));
    m_first->setEchoMode(QLineEdit::Password);
    m_second = new QLineEdit(this);
    m_second->setObjectName(QStringLiteral("repeatPasswordEdit"));
    m_second->setEchoMode(QLineEdit::Password);
    form->addRow(tr("新密码(&N): "), m_first);
    form->addRow(tr("再输入一次(&R): "), m_second);
    layout->addLayout(form);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("passwordProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #c62828"));
    // Its line is there from the start, as high as a line of Chinese (whose face may be taller than
    // the Latin one): the problem, once shown, takes no room from the fields.
    m_problem->setText(tr(kEmpty));
    m_problem->setMinimumHeight(m_problem->sizeHint().height());
    m_problem->clear();
    QSizePolicy keepRoom = m_problem->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_problem->setSizePolicy(keepRoom);
    m_problem->hide();
    layout->addWidget(m_problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to the overridden accept(), so the checks run before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordDialog::reject);
    layout->addWidget(buttons);
    m_first->setFocus();
}

QString PasswordDialog::password() const {
    return m_first->text();
}

void PasswordDialog::accept() {
    QString problem;
    // Whitespace alone counts as blank, yet the comparison and password() use the text untrimmed,
    // so "abc " and "abc" disagree.
    if (m_first->text().trimmed().isEmpty())
        problem = tr(kEmpty);
    else if (m_first->text() != m_second->text())
        problem = tr(kMismatch);
    if (problem.isEmpty()) {
        QDialog::accept();
        return;
    }
    m_problem->setText(problem);
    m_problem->show();
    // The first entry stays, and only the repeat has to be typed again.
    m_second->clear();
    m_second->setFocus();
}

std::optional<QString> PasswordDialog::ask(QWidget* parent, const QString& account) {
    PasswordDialog dialog(account, parent);
    // Cancel, Escape or closing the window all give Rejected, hence nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.password();
}

} // namespace vendrel::app
