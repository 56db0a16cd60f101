#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the tools' user and password, saying why. The password is shown as dots and stays
// in memory only.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const QString& reason, const QString& user, QWidget* parent = nullptr);
    QString user() const;
    QString password() const;

private:
    QLineEdit* user_;
    QLineEdit* password_;
};
