/*
 * Checks that, with translations installed from an empty folder that holds no Qt catalogue, a
 * yes/no question still labels its buttons in Portuguese.
 */
#include "MessageBoxes.h"
#include "Translations.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

// A machine without Qt's Brazilian Portuguese catalogue still asks in Portuguese.
class TestQuestionWithoutCatalogue : public QObject {
    Q_OBJECT
private slots:
    void answersAreSimAndNao() {
        QTemporaryDir noCatalogue;
        installBrazilianPortuguese(*QCoreApplication::instance(), noCatalogue.path());
        QStringList answers;
        // Fires only once the blocking askQuestion below runs an event loop; it waits for the
        // modal box, records both button texts, then clicks No so that call returns false.
        QTimer::singleShot(0, [&answers] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            answers << box->button(QMessageBox::Yes)->text()
                    << box->button(QMessageBox::No)->text();
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(askQuestion("Deseja tirar o BACKUP agora?", "ATENÇÃO"), false);
        QCOMPARE(answers, QStringList({"&Sim", "&Não"}));
    }
};

QTEST_MAIN(TestQuestionWithoutCatalogue)
#include "test_question_without_catalogue.moc"
