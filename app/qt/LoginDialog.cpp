#include "LoginDialog.h"

#include "LoginDialogTexts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Lays out a wrapped reason, a user field filled with the given user, a password field shown as
// dots, and OK and Cancel buttons. OK accepts and Cancel rejects, so the caller reads `user()` and
// `password()` after `exec()` returns Accepted.
LoginDialog::LoginDialog(const QString& reason, const QString& user, QWidget* parent)
    : QDialog(parent), user_(new QLineEdit(user)), password_(new QLineEdit) {
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QString::fromUtf8(login_dialog::title));
    // The label and the fields are made without a parent. The layouts reparent them to the dialog
    // when they are added.
    auto* why = new QLabel(reason);
    why->setWordWrap(true);
    password_->setEchoMode(QLineEdit::Password);
    // Each field gets an object name, so it can be found by name.
    user_->setObjectName(QStringLiteral("user"));
    password_->setObjectName(QStringLiteral("password"));

    auto* fields = new QFormLayout;
    fields->addRow(QString::fromUtf8(login_dialog::userLabel), user_);
    fields->addRow(QString::fromUtf8(login_dialog::passwordLabel), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(login_dialog::ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(login_dialog::cancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Passing `this` installs the layout on the dialog itself.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(why);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    // The prefilled user is selected, so typing replaces it rather than appending to it.
    user_->selectAll();
}

QString LoginDialog::user() const {
    return user_->text();
}

QString LoginDialog::password() const {
    return password_->text();
}
