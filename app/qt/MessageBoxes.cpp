/*
 * Provides the program's message boxes. The question box is a QMessageBox subclass that swallows
 * Esc and refuses close events, so only Yes or No ends it. The information and error boxes take
 * their title from the program path through `applicationTitleFor`. Error texts pass through UTF-8
 * to `withFullStop`.
 */
#include "MessageBoxes.h"

#include "ApplicationTitle.h"
#include "ErrorReportText.h"
#include "QtText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// QMessageBox turns No into the escape button; this question must be answered.
class QuestionBox : public QMessageBox {
public:
    QuestionBox(const QString& text, const QString& title) {
        setWindowTitle(title);
        setText(text);
        setIcon(QMessageBox::NoIcon);
        setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter, or clicking the default button, answers Yes.
        setDefaultButton(QMessageBox::Yes);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    // Closing from the title bar does nothing; the box stays until Yes or No is pressed.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

bool askQuestion(const QString& text, const QString& title) {
    QuestionBox box(text, title);
    // Any result other than Yes counts as No.
    return box.exec() == QMessageBox::Yes;
}

void tellInformation(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

void reportError(const QString& text) {
    // The text goes to UTF-8 and back so the core's `withFullStop` can end it with a full stop
    // when needed.
    QMessageBox box(QMessageBox::Critical, applicationTitle(), toQt(withFullStop(fromQt(text))),
                    QMessageBox::Ok);
    box.exec();
}

QString applicationTitle() {
    // Qt gives the application path with '/' separators on every platform, hence the fixed
    // separator.
    return toQt(applicationTitleFor(fromQt(QCoreApplication::applicationFilePath()), '/'));
}
