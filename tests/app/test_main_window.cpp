#include "ConsoleLauncher.h"
#include "MessageBoxes.h"
#include "TForm1.h"
#include "Translations.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Runs `check` on the modal dialog that the code under test opens next.
void onNextModal(std::function<void(QWidget*)> check) {
    QTimer::singleShot(0, [check] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        check(modal);
        // A check that failed half-way must not leave the test waiting on the dialog.
        if (modal && modal->isVisible() && qobject_cast<QDialog*>(modal))
            QTimer::singleShot(0, modal, [modal] { qobject_cast<QDialog*>(modal)->done(0); });
    });
}

QStringList visibleNames(QFileDialog* dialog) {
    auto* model = dialog->findChild<QFileSystemModel*>();
    const QModelIndex folder = model->index(dialog->directory().absolutePath());
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row)
        names << model->index(row, 0, folder).data().toString();
    names.sort();
    return names;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    ProcessConsoleLauncher consoles{ConsoleCommand(CORRIGEX_BIN_DIR "/CorrigexConsole"), "584736"};

    QPushButton* step(TForm1& form, int n) {
        return form.findChild<QPushButton*>(QStringLiteral("BitBtn%1").arg(n));
    }
    QString enabledSteps(TForm1& form) {
        QString set;
        for (int n = 1; n <= 5; ++n)
            if (step(form, n)->isEnabled())
                set += QString::number(n);
        return set;
    }

private slots:
    void initTestCase() { installBrazilianPortuguese(*QCoreApplication::instance()); }

    void layoutAsStored() {
        TForm1 form(consoles, ToolSettings{}, QDir::currentPath().toStdString());
        QCOMPARE(form.windowTitle(), QStringLiteral("Corrigex base de dados"));
        QCOMPARE(form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 20);
        QCOMPARE(form.openDialog()->objectName(), QStringLiteral("OpenDialog1"));
        QCOMPARE(form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 21);
        QCOMPARE(form.findChild<QWidget*>("Edit1")->geometry(), QRect(40, 10, 257, 21));
        QCOMPARE(form.findChild<QWidget*>("BitBtn5")->geometry(), QRect(40, 214, 113, 25));
        QCOMPARE(form.findChild<QPushButton*>("BitBtn6")->text(), QStringLiteral("&Sair"));
        QCOMPARE(enabledSteps(form), QString());
    }

    void tabOrderRunsStepsThenPathThenSair() {
        TForm1 form(consoles, ToolSettings{}, QDir::currentPath().toStdString());
        QStringList order;
        QWidget* w = form.findChild<QWidget*>("BitBtn1");
        while (order.size() < 7) {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
            w = w->nextInFocusChain();
        }
        QCOMPARE(order, QStringList({"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5", "Edit1",
                                     "BitBtn6"}));
    }

    void typingEnablesOnlyPasso1() {
        TForm1 form(consoles, ToolSettings{}, QDir::currentPath().toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(form.findChild<QLineEdit*>("Edit1"), Qt::Key_A);
        QCOMPARE(enabledSteps(form), QStringLiteral("1"));
    }

    void pickerMatchesAnyCaseAndRestoresTheFolder() {
        QTemporaryDir dir;
        for (const char* name : {"EMPRESA.GDB", "outra.gdb", "nota.txt"})
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        TForm1 form(consoles, ToolSettings{}, QDir::currentPath().toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.openDialog()->directory().absolutePath(), QDir(dir.path()).absolutePath());

        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QTRY_COMPARE(visibleNames(dialog), QStringList({"EMPRESA.GDB", "outra.gdb"}));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Abrir"));
            QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
            // As an operator does: the name typed, then "Abrir". The folder moves meanwhile, as
            // Windows' own dialog moves it; the window must put it back.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(dir.filePath("EMPRESA.GDB"));
            QDir::setCurrent(QDir::tempPath());
            buttons->button(QDialogButtonBox::Open)->click();
        });
        form.findChild<QAbstractButton*>("SpeedButton1")->click();
        QCOMPARE(QString::fromStdString(form.pathText()), dir.filePath("EMPRESA.GDB"));
        QCOMPARE(enabledSteps(form), QStringLiteral("1"));
        QCOMPARE(QDir::currentPath(), dir.path());

        // The last file is offered again; cancelling keeps the path box as it was.
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QCOMPARE(dialog->selectedFiles().value(0), dir.filePath("EMPRESA.GDB"));
            dialog->reject();
        });
        form.findChild<QAbstractButton*>("SpeedButton1")->click();
        QCOMPARE(QString::fromStdString(form.pathText()), dir.filePath("EMPRESA.GDB"));
        QDir::setCurrent(before);
    }

    void questionNeedsAnAnswer() {
        bool checked = false;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("ATENÇÃO"));
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Sim"));
            QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("&Não"));
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            QVERIFY(box->isVisible());
            checked = true;
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(askQuestion("Deseja tirar o BACKUP agora?", "ATENÇÃO"), false);
        QVERIFY(checked);

        onNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        QCOMPARE(askQuestion("Deseja tirar o BACKUP agora?", "ATENÇÃO"), true);
    }

    void informationAndErrorBoxes() {
        onNextModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QCOMPARE(box->windowTitle(), applicationTitle());
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
            box->accept();
        });
        tellInformation("Processos concluídos");

        onNextModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->text(), QStringLiteral("Não foi possível gravar comand.bat: Erro."));
            box->accept();
        });
        reportError("Não foi possível gravar comand.bat: Erro");
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
