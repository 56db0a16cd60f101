/*
 * Drives the main window TForm1 through Qt Test, covering its 21 parts and their layout, the tab
 * order, the file picker, keyboard use and the message boxes. Each test builds its own window with
 * the shared launcher and default ToolSettings. Dialogs are answered by queuing a check with
 * onNextModal before the call that opens them, since that call blocks until the dialog closes.
 * Tests that move the process's current folder set it back at their end.
 */
#include "ConsoleLauncher.h"
#include "MessageBoxes.h"
#include "TForm1.h"
#include "Translations.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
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
    // A zero-time timer fires only once an event loop spins, and here that is the modal dialog's
    // own loop. QTRY_VERIFY then waits until the dialog is really up.
    QTimer::singleShot(0, [check] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        // QPointer turns null if the check deletes the dialog, so the clean-up below never touches
        // a freed widget.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        // The check runs while the dialog is open and may close the dialog itself.
        check(modal);
        // A check that failed half-way must not leave the test waiting on the dialog.
        if (modal && modal->isVisible() && qobject_cast<QDialog*>(modal))
            QTimer::singleShot(0, modal, [modal] { qobject_cast<QDialog*>(modal)->done(0); });
    });
}

QStringList visibleNames(QFileDialog* dialog) {
    auto* model = dialog->findChild<QFileSystemModel*>();
    // QFileSystemModel fills in its rows asynchronously, so callers retry with QTRY_COMPARE.
    // Sorting makes the list independent of the model's order.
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
    // One launcher of the console built beside the tests, shared by every window the tests make.
    ProcessConsoleLauncher consoles{ConsoleCommand(CORRIGEX_BIN_DIR "/CorrigexConsole"), "584736"};

    QPushButton* step(TForm1& form, int n) {
        // The Passo buttons are named BitBtn1 to BitBtn5.
        return form.findChild<QPushButton*>(QStringLiteral("BitBtn%1").arg(n));
    }
    QString enabledSteps(TForm1& form) {
        // Gives the digits of the enabled steps in order: "1" when only Passo 1 is on, empty when
        // none is.
        QString set;
        for (int n = 1; n <= 5; ++n)
            if (step(form, n)->isEnabled())
                set += QString::number(n);
        return set;
    }

private slots:
    // Portuguese translations are installed once, before any test, so the Qt dialogs show
    // "&Abrir", "Cancelar", "&Sim" and "&Não".
    void initTestCase() { installBrazilianPortuguese(*QCoreApplication::instance()); }

    // The 21 parts as the design gives them. Captions size themselves to their text in the
    // font there is, and the red note's height follows its wrapped text: for those the design's
    // corner (and the note's width) hold.
    void partsAsDesigned() {
        struct Part {
            const char* name;
            const char* kind;
            QRect geometry;
            const char* text;
            bool sizedToText;
        };
        // geometry is the design's rectangle; for sizedToText parts only its top-left corner is
        // checked.
        const Part design[] = {
            {"BitBtn1", "QPushButton", {40, 86, 113, 25}, "Passo 1", false},
            {"BitBtn2", "QPushButton", {40, 118, 113, 25}, "Passo 2", false},
            {"BitBtn3", "QPushButton", {40, 150, 113, 25}, "Passo 3", false},
            {"BitBtn4", "QPushButton", {40, 182, 113, 25}, "Passo 4", false},
            {"BitBtn5", "QPushButton", {40, 214, 113, 25}, "Passo 5", false},
            {"Edit1", "QLineEdit", {40, 10, 257, 21}, "", false},
            {"Bevel1", "QFrame", {2, 72, 532, 176}, "", false},
            {"BitBtn6", "QPushButton", {232, 260, 75, 25}, "&Sair", false},
            {"SpeedButton1", "QToolButton", {296, 10, 23, 22}, "...", false},
            {"OpenDialog1", "QFileDialog", {}, "", false},
            {"Label1", "QLabel", {168, 90, 123, 13}, "Análise de Base de dados", true},
            {"Label2", "QLabel", {168, 122, 132, 13}, "Correção de Base de dados", true},
            {"Label3",
             "QLabel",
             {168, 154, 235, 13},
             "Backup especial para excluir possíveis problemas",
             true},
            {"Label4",
             "QLabel",
             {168, 186, 280, 13},
             "Restaura backup especial para excluir possíveis problemas",
             true},
            {"Label5",
             "QLabel",
             {168, 218, 340, 13},
             "Analisa se restauração de backup foi concluída realmente com sucesso",
             true},
            {"Bevel2", "QFrame", {160, 86, 369, 25}, "", false},
            {"Bevel3", "QFrame", {159, 118, 369, 25}, "", false},
            {"Bevel4", "QFrame", {159, 150, 369, 25}, "", false},
            {"Bevel5", "QFrame", {159, 182, 369, 25}, "", false},
            {"Bevel6", "QFrame", {159, 214, 369, 25}, "", false},
            {"Label6",
             "QLabel",
             {336, 8, 169, 60},
             "Caso dê erro pegar o GBAK.exe, GFIX.EXE e o FBCliente.dll do diretório "
             "Arq.Progr\\Firebird\\Bin e copiar no diretório do CorrigexBase",
             true},
        };
        TForm1 form(consoles, ToolSettings{}, QDir::currentPath().toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.openDialog();
        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Corrigex base de dados"));
        QCOMPARE(form.geometry(), QRect(192, 110, 536, 299));
        // Only direct children are counted, so widgets inside the file dialog are left out.
        QCOMPARE(form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 21);
        for (const Part& part : design) {
            // Each designed part must be a direct child of the given class. Its text is compared
            // by whichever of label, button or line edit it is.
            QWidget* shown = form.findChild<QWidget*>(part.name, Qt::FindDirectChildrenOnly);
            QVERIFY2(shown, part.name);
            QCOMPARE(shown->metaObject()->className(), part.kind);
            if (auto* label = qobject_cast<QLabel*>(shown))
                QCOMPARE(label->text(), QString::fromUtf8(part.text));
            if (auto* button = qobject_cast<QAbstractButton*>(shown))
                QCOMPARE(button->text(), QString::fromUtf8(part.text));
            if (auto* edit = qobject_cast<QLineEdit*>(shown))
                QCOMPARE(edit->text(), QString::fromUtf8(part.text));
            // The file dialog is not open, so its visibility and geometry are not checked.
            if (qobject_cast<QFileDialog*>(shown))
                continue;
            QVERIFY2(shown->isVisible(), part.name);
            if (!part.sizedToText)
                QCOMPARE(shown->geometry(), part.geometry);
            else
                QCOMPARE(shown->pos(), part.geometry.topLeft());
        }
        QCOMPARE(form.findChild<QLabel*>("Label6")->width(), 169);
        QVERIFY(form.findChild<QLabel*>("Label6")->wordWrap());
        QCOMPARE(form.findChild<QLabel*>("Label6")->palette().color(QPalette::WindowText),
                 QColor(Qt::red));
        // Sair carries an icon besides its text.
        QVERIFY(!form.findChild<QPushButton*>("BitBtn6")->icon().isNull());
        // No step button is enabled before a path is given.
        QCOMPARE(enabledSteps(form), QString());
    }

    void tabOrderRunsStepsThenPathThenSair() {
        TForm1 form(consoles, ToolSettings{}, QDir::currentPath().toStdString());
        QStringList order;
        // The walk starts at Passo 1 and follows the focus chain until seven names are gathered,
        // skipping labels and frames that take no Tab focus.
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
        // One keystroke in the path box leaves exactly Passo 1 enabled.
        QTest::keyClick(form.findChild<QLineEdit*>("Edit1"), Qt::Key_A);
        QCOMPARE(enabledSteps(form), QStringLiteral("1"));
    }

    void pickerMatchesAnyCaseAndRestoresTheFolder() {
        // QTemporaryDir removes the folder and its files when the test ends.
        QTemporaryDir dir;
        // Opening with WriteOnly creates each file empty, and the temporary QFile closes it at
        // once.
        for (const char* name : {"EMPRESA.GDB", "outra.gdb", "nota.txt"})
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        TForm1 form(consoles, ToolSettings{}, QDir::currentPath().toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The picker starts on the current folder the window was created in.
        QCOMPARE(form.openDialog()->directory().absolutePath(), QDir(dir.path()).absolutePath());

        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // Both names that differ only in case pass the filter, and nota.txt does not.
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
        // Choosing a file enables only Passo 1, as typing does.
        QCOMPARE(enabledSteps(form), QStringLiteral("1"));
        // The current folder is back at the temporary folder even though the dialog moved it to
        // the system's temp folder.
        QCOMPARE(QDir::currentPath(), dir.path());

        // The last file is offered again; cancelling keeps the path box as it was.
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Reopened, the picker has the last chosen file selected, and rejecting it must leave
            // pathText unchanged.
            QCOMPARE(dialog->selectedFiles().value(0), dir.filePath("EMPRESA.GDB"));
            dialog->reject();
        });
        form.findChild<QAbstractButton*>("SpeedButton1")->click();
        QCOMPARE(QString::fromStdString(form.pathText()), dir.filePath("EMPRESA.GDB"));
        // Later tests start from the original current folder.
        QDir::setCurrent(before);
    }

    // A window restored after being minimised is shown again; the picker stays where the
    // operator last was instead of going back to the folder of the first showing.
    void theFormIsShownOnlyOnce() {
        QTemporaryDir start;
        QTemporaryDir other;
        QVERIFY(QFile(other.filePath("OUTRA.GDB")).open(QIODevice::WriteOnly));
        const QString before = QDir::currentPath();
        QDir::setCurrent(start.path());
        TForm1 form(consoles, ToolSettings{}, start.path().toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(other.filePath("OUTRA.GDB"));
            // The file picked lies in other, so the picker's folder moves there.
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        });
        form.findChild<QAbstractButton*>("SpeedButton1")->click();

        // A second QShowEvent is sent by hand, as on a restore from minimised. The picker must
        // still point at the folder of the last file chosen.
        QShowEvent shownAgain;
        QApplication::sendEvent(&form, &shownAgain);
        QCOMPARE(form.openDialog()->directory().absolutePath(), QDir(other.path()).absolutePath());
        QDir::setCurrent(before);
    }

    void pickerNamesTheFilterAndFindsTheExtension_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        // Each row gives what is typed in the file name box and which file, inside the temporary
        // folder, the path box must end with.
        QTest::newRow("extension of the file there, in its case") << "REAL"
                                                                  << "REAL.GDB";
        QTest::newRow("no such file: the pattern's") << "NOVA"
                                                     << "NOVA.gdb";
        QTest::newRow("an extension typed stays") << "REAL.GDB"
                                                  << "REAL.GDB";
    }
    void pickerNamesTheFilterAndFindsTheExtension() {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        // REAL.GDB exists in upper case, so typing REAL must pick up that extension in its case.
        QVERIFY(QFile(dir.filePath("REAL.GDB")).open(QIODevice::WriteOnly));
        // A subfolder lets the model's type column be checked for the translated folder type.
        QVERIFY(QDir(dir.path()).mkdir("pasta"));
        TForm1 form(consoles, ToolSettings{}, dir.path().toStdString());
        form.openDialog()->setDirectory(dir.path());
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText(),
                     QStringLiteral("InterBase Files"));
            auto* model = dialog->findChild<QFileSystemModel*>();
            const QModelIndex folder = model->index(dir.filePath("pasta"));
            // Column 2 of QFileSystemModel is the type column. It is filled in later, so
            // QTRY_COMPARE waits for it.
            QTRY_COMPARE(model->index(folder.row(), 2, folder.parent()).data().toString(),
                         QStringLiteral("Pasta"));
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        });
        form.findChild<QAbstractButton*>("SpeedButton1")->click();
        QCOMPARE(QString::fromStdString(form.pathText()), dir.filePath(chosen));
    }

    // As on a dialog: Enter presses the focused button, Alt+S presses Sair.
    void keyboardPressesButtons() {
        TForm1 form(consoles, ToolSettings{}, QDir::currentPath().toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // No window manager here makes a window active; shortcuts work in the active one only.
        QApplication::setActiveWindow(&form);
        auto* passo1 = step(form, 1);
        // Passo 1 is switched on by hand, since no path was typed to enable it.
        passo1->setEnabled(true);
        passo1->setFocus();
        QString told;
        // The message box Passo 1 opens is read and accepted, so the key press can return.
        onNextModal([&](QWidget* modal) {
            told = qobject_cast<QMessageBox*>(modal)->text();
            qobject_cast<QDialog*>(modal)->accept();
        });
        QTest::keyClick(passo1, Qt::Key_Return);
        QTRY_COMPARE(told, QStringLiteral("Arquivo não encontrado.")); // Passo 1 ran, on no path

        // Alt+S is the mnemonic of "&Sair", which closes the window.
        QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(!form.isVisible());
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
            // Escape and close() are both tried, and the box stays visible, so only a button
            // answers it.
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            QVERIFY(box->isVisible());
            checked = true;
            box->button(QMessageBox::No)->click();
        });
        // askQuestion blocks until the box is answered, which is why the check was queued before
        // it.
        QCOMPARE(askQuestion("Deseja tirar o BACKUP agora?", "ATENÇÃO"), false);
        QVERIFY(checked);

        // Return presses the default button, Yes, so askQuestion answers true.
        onNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        QCOMPARE(askQuestion("Deseja tirar o BACKUP agora?", "ATENÇÃO"), true);
    }

    void informationAndErrorBoxes() {
        onNextModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QCOMPARE(box->windowTitle(), applicationTitle());
            // Information boxes carry no icon and a single OK button, under the application's
            // title.
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
            box->accept();
        });
        tellInformation("Processos concluídos");

        onNextModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QCOMPARE(box->icon(), QMessageBox::Critical);
            // reportError shows the text with a full stop added and a Critical icon.
            QCOMPARE(box->text(), QStringLiteral("Não foi possível gravar comand.bat: Erro."));
            box->accept();
        });
        reportError("Não foi possível gravar comand.bat: Erro");
    }
};

// QTEST_MAIN builds the QApplication and runs the private slots as tests, in order of declaration.
// The moc include below is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
