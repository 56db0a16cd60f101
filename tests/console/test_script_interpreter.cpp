/*
 * Runs batch scripts through ScriptInterpreter inside the test process, checking their output,
 * exit status and effects on files. Each test gets a fresh temporary folder, with its work folder
 * made current and its bin folder as the only PATH entry. bin holds code, which prints and exits
 * with its argument, and rec, which records its path and arguments to the file RECORD names. run
 * collects everything shown and counts pauses, answering each with keyAtPause; cleanup restores
 * the folder and PATH.
 */
#include "ScriptInterpreter.h"
#include "TestPrograms.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

using console::ScriptInterpreter;
using testprograms::crlf;
using testprograms::readFile;
using testprograms::recorder;
using testprograms::writeProgram;

namespace {

// The result of one script run: the status it returned, all the text it showed, and how many
// pauses it reached.
struct Run {
    int status = -1;
    QString output;
    int pauses = 0;
};

} // namespace

class TestScriptInterpreter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void flowAndStatus_data();
    void flowAndStatus();
    void echo_data();
    void echo();
    void echoIntoAFile();
    void programOutputIntoAFile();
    void deletesAFile();
    void readsTheMarkBack_data();
    void readsTheMarkBack();
    void setsAndComparesText_data();
    void setsAndComparesText();
    void closingAtPauseEndsWithTheErrorLevel();
    void valuesCannotChangeTheCommand_data();
    void valuesCannotChangeTheCommand();
    void lookupOrder_data();
    void lookupOrder();
    void programNotFound();
    void programThatCannotStart();
    void toolOutputComesAsItIsWritten();
    void stopEndsTheRunningTool();

private:
    Run run(const QByteArray& script, bool keyAtPause = true);
    QStringList recorded() const;

    // Recreated in init for each test function and data row; previousFolder_ and previousPath_
    // keep what init changed, so cleanup can put it back.
    std::unique_ptr<QTemporaryDir> dir_;
    QString work_;
    QString bin_;
    QString previousFolder_;
    QByteArray previousPath_;
};

void TestScriptInterpreter::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    work_ = dir_->filePath(QStringLiteral("work"));
    bin_ = dir_->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(work_));
    // code prints "code N" and exits with N, which gives scripts a tool with a chosen errorlevel.
    QVERIFY(writeProgram(bin_ + QStringLiteral("/code"), "echo \"code $1\"; exit \"$1\""));
    QVERIFY(writeProgram(bin_ + QStringLiteral("/rec"), recorder));
    previousFolder_ = QDir::currentPath();
    previousPath_ = qgetenv("PATH");
    QVERIFY(QDir::setCurrent(work_));
    // Only our programs: the machine's own gbak and gfix must not be found.
    qputenv("PATH", bin_.toLocal8Bit());
    qputenv("RECORD", dir_->filePath(QStringLiteral("record.txt")).toLocal8Bit());
    qunsetenv("FIREBIRD");
}

void TestScriptInterpreter::cleanup() {
    QDir::setCurrent(previousFolder_);
    qputenv("PATH", previousPath_);
    // Tests may have set these two variables; removing them keeps them out of the next test's
    // environment.
    qunsetenv("ToolPassword");
    qunsetenv("FIREBIRD");
    dir_.reset();
}

Run TestScriptInterpreter::run(const QByteArray& script, bool keyAtPause) {
    Run result;
    // The first callback gets each piece of text shown. The second is called at each pause and
    // returns whether a key was pressed; false stands for closing the window there.
    ScriptInterpreter interpreter([&result](const QString& text) { result.output += text; },
                                  [&result, keyAtPause] {
                                      ++result.pauses;
                                      return keyAtPause;
                                  });
    result.status = interpreter.run(script);
    return result;
}

QStringList TestScriptInterpreter::recorded() const {
    const QByteArray record = readFile(dir_->filePath(QStringLiteral("record.txt")));
    QStringList lines = QString::fromLocal8Bit(record).split(QLatin1Char('\n'));
    // The record ends with a newline, so splitting leaves an empty last element; for example,
    // "a\nb\n" gives a, b and "".
    lines.removeLast(); // after the last newline
    return lines;
}

void TestScriptInterpreter::flowAndStatus_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");

    // The shape of one repair step: run code with the row's argument, branch on its errorlevel,
    // and say which way it went before ending with 0 or 1.
    const QByteArray step = "@Echo off\n"
                            "code %1\n"
                            "if errorlevel 1 goto falha\n"
                            "Echo sucesso\n"
                            "exit /b 0\n"
                            ":falha\n"
                            "Echo falha\n"
                            "exit /b 1\n";
    QTest::newRow("tool succeeds")
        << crlf(QByteArray(step).replace("%1", "0")) << 0 << "code 0\nsucesso\n";
    // code 2 leaves errorlevel 2, which is at least 1, so the goto reaches :falha and the script
    // ends with 1, not with code's 2.
    QTest::newRow("tool fails") << crlf(QByteArray(step).replace("%1", "2")) << 1
                                << "code 2\nfalha\n";
    // "if errorlevel N" holds when the errorlevel is N or more: 3 is at least 2, so the script
    // exits with 7. In the next row 1 is below 2, so the script falls off its end with code's 1.
    QTest::newRow("errorlevel is at least N")
        << QByteArray("@echo off\ncode 3\nif errorlevel 2 exit /b 7\nexit /b 0") << 7 << "code 3\n";
    QTest::newRow("errorlevel below N")
        << QByteArray("@echo off\ncode 1\nif errorlevel 2 exit /b 7\n") << 1 << "code 1\n";
    QTest::newRow("ends with the last errorlevel")
        << QByteArray("@echo off\ncode 4\n") << 4 << "code 4\n";
    QTest::newRow("keywords and labels in any case")
        << QByteArray("@ECHO OFF\nGOTO Fim\nEcho skipped\n:fim\nEXIT /B 2\n") << 2 << "";
    QTest::newRow("goto jumps back")
        << QByteArray("@echo off\ngoto b\n:a\nexit /b 5\n:b\ngoto a\n") << 5 << "";
    // A goto to a label that does not exist shows the not-found message and ends the script with
    // 1.
    QTest::newRow("missing label")
        << QByteArray("@echo off\ncode 0\ngoto nenhum\nexit /b 0\n") << 1
        << "code 0\nO sistema não pode encontrar o rótulo de lote especificado - nenhum\n";
    QTest::newRow("goto :eof") << QByteArray("@echo off\ncode 6\ngoto :eof\nexit /b 0\n") << 6
                               << "code 6\n";
    QTest::newRow("exit /b errorlevel")
        << QByteArray("@echo off\ncode 8\nexit /b %errorlevel%\n") << 8 << "code 8\n";
    // A bare exit /b keeps the current errorlevel, so the script ends with 9, and the second exit
    // never runs.
    QTest::newRow("exit /b alone")
        << QByteArray("@echo off\ncode 9\nexit /b\nexit /b 0\n") << 9 << "code 9\n";
    // "not errorlevel 0" holds only below 0, which code 0 never gives, so the script reaches exit
    // /b 3. In the next row 1 is below 2, so it exits with 7.
    QTest::newRow("not errorlevel 0: below 0 only")
        << QByteArray("@echo off\ncode 0\nif not errorlevel 0 exit /b 7\nexit /b 3\n") << 3
        << "code 0\n";
    QTest::newRow("not errorlevel N: below N")
        << QByteArray("@echo off\ncode 1\nif not errorlevel 2 exit /b 7\nexit /b 3\n") << 7
        << "code 1\n";
    // An if form the interpreter does not know, here "defined", shows the syntax message and stops
    // with 1 instead of taking the goto.
    QTest::newRow("unknown if form stops")
        << QByteArray("@echo off\nif defined x goto a\nexit /b 0\n:a\nexit /b 0\n") << 1
        << "A sintaxe do comando está incorreta.\n";
    QTest::newRow("if exist")
        << QByteArray("@echo off\nif exist falta.txt exit /b 4\nif not exist falta.txt exit /b 5\n")
        << 5 << "";
}

void TestScriptInterpreter::flowAndStatus() {
    QFETCH(QByteArray, script);
    QFETCH(int, status);
    QFETCH(QString, shown);
    const Run result = run(script);
    QCOMPARE(result.output, shown);
    QCOMPARE(result.status, status);
}

void TestScriptInterpreter::echo_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("shown"); // {cwd} stands for the current folder

    // With echo on, each command line is shown after the current folder and ">" before it runs,
    // for example "{cwd}>Echo hello" and then "hello".
    QTest::newRow("echo on shows each line first")
        << QByteArray("Echo hello\ncode 0") << "{cwd}>Echo hello\nhello\n{cwd}>code 0\ncode 0\n";
    QTest::newRow("@ hides one line")
        << QByteArray("@Echo hello\ncode 0") << "hello\n{cwd}>code 0\ncode 0\n";
    QTest::newRow("off and on") << crlf("@Echo off\nEcho a\nEcho.\nEcho on\nEcho b\n")
                                << "a\n\n{cwd}>Echo b\nb\n";
    // Leading and trailing spaces go, "%%" gives one "%", the unset U gives nothing and quotes are
    // kept as written; the empty line after shows nothing.
    QTest::newRow("text as written")
        << crlf("@echo off\n  Echo Aguarde... \"PASSO 3\" 100%% %U%.\n\n")
        << "Aguarde... \"PASSO 3\" 100% .\n";
    QTest::newRow("pause") << crlf("@echo off\npause\nEcho depois\n")
                           << "Pressione qualquer tecla para continuar. . .\ndepois\n";
}

// A success mark as the scripts write it: the text, a line of its own, in a file made anew.
void TestScriptInterpreter::echoIntoAFile() {
    // The old content shows that ">" replaces the file rather than adding to it.
    QVERIFY(writeProgram(work_ + QStringLiteral("/comand.ok"), "an old mark"));
    const Run result = run(crlf("@echo off\nEcho passo3-ab12-ok>comand.ok\n"
                                "Echo mais>> comand.ok\nEcho fim\n"));
    QCOMPARE(result.output, QStringLiteral("fim\n"));
    QCOMPARE(readFile(work_ + QStringLiteral("/comand.ok")),
             QByteArray("passo3-ab12-ok\r\nmais\r\n"));
    // Redirecting into a folder that does not exist fails and sets errorlevel 1, which the script
    // then exits with.
    QCOMPARE(run(crlf("@echo off\nEcho x> pasta-que-falta/a.ok\nexit /b %errorlevel%\n")).status,
             1);
}

// Passo 1's validation, kept for the program to read and shown from there.
void TestScriptInterpreter::programOutputIntoAFile() {
    const Run result =
        run(crlf("@echo off\ncode 5 > saida.log 2>&1\nif errorlevel 1 type saida.log\n"));
    QCOMPARE(result.output, QStringLiteral("code 5\n"));
    QCOMPARE(readFile(work_ + QStringLiteral("/saida.log")), QByteArray("code 5\n"));
    // A quoted ">" is an argument like any other.
    QVERIFY(writeProgram(bin_ + QStringLiteral("/args"), "printf '%s|' \"$@\"; echo"));
    QCOMPARE(run(crlf("@echo off\nargs a \">\" b\n")).output, QStringLiteral("a|>|b|\n"));
}

// The incomplete backup of Passo 3 goes before the salvage makes its own.
void TestScriptInterpreter::deletesAFile() {
    QVERIFY(writeProgram(work_ + QStringLiteral("/Backup.gbk"), "partial"));
    // The first del removes the file; the second finds nothing and shows the not-found message,
    // and the script ends with status 1.
    const Run result =
        run(crlf("@echo off\ncode 1\ndel Backup.gbk\ndel Backup.gbk\nexit /b %errorlevel%\n"));
    QVERIFY(!QFile::exists(work_ + QStringLiteral("/Backup.gbk")));
    QCOMPARE(result.output, QStringLiteral("code 1\nNão foi possível encontrar Backup.gbk\n"));
    QCOMPARE(result.status, 1);
    // Where it may not be there, it is asked first, and nothing is said.
    QVERIFY(writeProgram(work_ + QStringLiteral("/Backup.gbk"), "partial"));
    const QByteArray onlyIfThere = crlf("@echo off\nif exist Backup.gbk del Backup.gbk\n");
    QCOMPARE(run(onlyIfThere).output, QString());
    QVERIFY(!QFile::exists(work_ + QStringLiteral("/Backup.gbk")));
    QCOMPARE(run(onlyIfThere).output, QString());
}

// The success path reads its mark back: a full disk leaves an empty file where the echo went.
void TestScriptInterpreter::readsTheMarkBack_data() {
    QTest::addColumn<QByteArray>("mark"); // "-" for no file at all
    QTest::addColumn<QByteArray>("inEnvironment");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    QTest::newRow("written") << QByteArray("passo2-ab-ok\r\n") << QByteArray() << 0 << "gravada\n";
    QTest::newRow("without a line end")
        << QByteArray("passo2-ab-ok") << QByteArray() << 0 << "gravada\n";
    QTest::newRow("empty") << QByteArray() << QByteArray() << 1 << "falha\n";
    QTest::newRow("another") << QByteArray("passo2-cd-ok\r\n") << QByteArray() << 1 << "falha\n";
    QTest::newRow("longer") << QByteArray("passo2-ab-okx\r\n") << QByteArray() << 1 << "falha\n";
    QTest::newRow("missing") << QByteArray("-") << QByteArray() << 1
                             << "O sistema não pode encontrar o arquivo especificado.\nfalha\n";
    QTest::newRow("empty, the value already in the environment")
        << QByteArray() << QByteArray("passo2-ab-ok") << 1 << "falha\n";
}

void TestScriptInterpreter::readsTheMarkBack() {
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, inEnvironment);
    QFETCH(int, status);
    QFETCH(QString, shown);
    QFile::remove(work_ + QStringLiteral("/comand.ok"));
    if (mark != "-") {
        QFile file(work_ + QStringLiteral("/comand.ok"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(mark), mark.size());
    }
    if (!inEnvironment.isEmpty())
        qputenv("CorrigexMarca", inEnvironment);
    const Run result = run(crlf("@echo off\n"
                                "set CorrigexMarca=\n"
                                "set /p CorrigexMarca=<comand.ok\n"
                                "if not \"%CorrigexMarca%\"==\"passo2-ab-ok\" goto falha\n"
                                "Echo gravada\n"
                                "exit /b 0\n"
                                ":falha\n"
                                "Echo falha\n"
                                "exit /b 1\n"));
    // cleanup does not unset CorrigexMarca, so it is removed here before the next row.
    qunsetenv("CorrigexMarca");
    QCOMPARE(result.output, shown);
    QCOMPARE(result.status, status);
}

void TestScriptInterpreter::setsAndComparesText_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("shown");
    // The name matches in any case, and the value after "=" is taken as written, spaces and "&"
    // included.
    QTest::newRow("set, in any case")
        << QByteArray("@echo off\nset Nome=a b&c\nEcho [%NOME%]\n") << "[a b&c]\n";
    // An empty set removes the variable for the script, so %PATH% expands to nothing even though
    // PATH is set.
    QTest::newRow("set to nothing hides the environment's")
        << QByteArray("@echo off\nset PATH=\nEcho [%PATH%]\n") << "[]\n";
    QTest::newRow("set from another")
        << QByteArray("@echo off\nset A=x\nset B=%A%y\nEcho %B%\n") << "xy\n";
    QTest::newRow("equal") << QByteArray("@echo off\nif \"a b\"==\"a b\" Echo sim\n") << "sim\n";
    QTest::newRow("not equal, negated")
        << QByteArray("@echo off\nif not \"a\"==\"b\" Echo sim\n") << "sim\n";
    QTest::newRow("letter case counts")
        << QByteArray("@echo off\nif \"A\"==\"a\" Echo sim\n") << "";
    QTest::newRow("an empty side")
        << QByteArray("@echo off\nif \"%NADA%\"==\"\" Echo vazio\n") << "vazio\n";
    // The quote in A's value stays text after expansion, so x" goto b is compared with x. That is
    // false, so "nao" is shown and the goto inside the value never runs.
    QTest::newRow("a quote in a value cannot end the text")
        << QByteArray("@echo off\nset A=x\" goto b\nif \"%A%\"==\"x\" goto b\nEcho nao\n"
                      "exit /b 0\n:b\nEcho b\n")
        << "nao\n";
    // An if with nothing to run stops the script with the syntax message, so "depois" never shows.
    // In the next row, a set without a name only shows the message, and the script goes on.
    QTest::newRow("an if without a command stops")
        << QByteArray("@echo off\nif \"a\"==\"a\"\nEcho depois\n")
        << "A sintaxe do comando está incorreta.\n";
    QTest::newRow("set without a name") << QByteArray("@echo off\nset =x\nEcho depois\n")
                                        << "A sintaxe do comando está incorreta.\ndepois\n";
}

void TestScriptInterpreter::setsAndComparesText() {
    QFETCH(QByteArray, script);
    QFETCH(QString, shown);
    QCOMPARE(run(crlf(script)).output, shown);
}

void TestScriptInterpreter::echo() {
    QFETCH(QByteArray, script);
    QFETCH(QString, shown);
    // U is unset so that "%U%" in the text row expands to nothing, whatever the machine's
    // environment holds.
    qunsetenv("U");
    const Run result = run(script);
    QCOMPARE(result.output, QString(shown).replace(QStringLiteral("{cwd}"), work_));
    QCOMPARE(result.status, 0);
}

void TestScriptInterpreter::closingAtPauseEndsWithTheErrorLevel() {
    // keyAtPause false stands for closing at the pause: the script ends there with code's
    // errorlevel 3, "depois" never shows, and the prompt gets no line end.
    const Run result = run(crlf("@echo off\ncode 3\npause\nEcho depois\nexit /b 0\n"), false);
    QCOMPARE(result.pauses, 1);
    QCOMPARE(result.status, 3);
    QCOMPARE(result.output, QStringLiteral("code 3\nPressione qualquer tecla para continuar. . ."));
}

void TestScriptInterpreter::valuesCannotChangeTheCommand_data() {
    QTest::addColumn<QByteArray>("value"); // of ToolPassword
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QStringList>("received");

    // A value holding spaces, quotes, "%", "&", "|" and ">" reaches rec as one argument, exactly
    // as set.
    QTest::newRow("password") << QByteArray("a b\"c%d&e|f>g")
                              << QByteArray("-user root -password %ToolPassword% \"/d/E.GDB\"")
                              << QStringList{"-user", "root", "-password", "a b\"c%d&e|f>g",
                                             "/d/E.GDB"};
    // The "&" and the command in the value reach rec as plain text; nothing runs, so the work
    // folder stays empty.
    QTest::newRow("command inside") << QByteArray("x & touch pwned") << QByteArray("%ToolPassword%")
                                    << QStringList{"x & touch pwned"};
    // An expanded value stays inside its word, space included, while the space written in the
    // script still splits, giving "-pa b;" and "z".
    QTest::newRow("inside a word")
        << QByteArray("a b") << QByteArray("-p%ToolPassword%; z") << QStringList{"-pa b;", "z"};
    // The name matches in any case, and the value "%PATH%" is passed as written rather than
    // expanded again.
    QTest::newRow("name in any case, value never expanded again")
        << QByteArray("%PATH%") << QByteArray("%TOOLPASSWORD%") << QStringList{"%PATH%"};
    // "%%" gives "%", so "%%ToolPassword%%" is the name itself between percent signs, and a lone
    // trailing "%" stays as it is.
    QTest::newRow("percent signs") << QByteArray("v") << QByteArray("100%% %%ToolPassword%% 5%")
                                   << QStringList{"100%", "%ToolPassword%", "5%"};
    QTest::newRow("unset is empty")
        << QByteArray() << QByteArray("[%ToolPassword%] %Nope% x") << QStringList{"[]", "", "x"};
    // Quotes group words and are removed, joining quoted and unquoted parts into one argument, and
    // "" gives one empty argument.
    QTest::newRow("quotes group") << QByteArray("v") << QByteArray("\"a  b\" c\"d e\"f \"\"")
                                  << QStringList{"a  b", "cd ef", ""};
}

void TestScriptInterpreter::valuesCannotChangeTheCommand() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, arguments);
    QFETCH(QStringList, received);
    if (!value.isEmpty())
        qputenv("ToolPassword", value);
    const Run result = run("@echo off\r\nrec " + arguments + "\r\n");
    QCOMPARE(result.status, 0);
    // The first recorded line is rec's own path, so only the lines after it are its arguments.
    QCOMPARE(recorded().mid(1), received);
    QVERIFY(QDir(work_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestScriptInterpreter::lookupOrder_data() {
    QTest::addColumn<QStringList>("copies");     // folder/name where a recorder is placed
    QTest::addColumn<QStringList>("plainFiles"); // not executable
    QTest::addColumn<QString>("name");           // as the script names it
    QTest::addColumn<QString>("found");

    // Each row places executable recorders at copies and plain files at plainFiles, and expects
    // the first one the script's name reaches: current folder, then PATH, then FIREBIRD's bin.
    QTest::newRow("current folder before PATH")
        << QStringList{"work/tool", "bin/tool", "fb/bin/tool"} << QStringList() << "tool"
        << "work/tool";
    QTest::newRow("PATH before FIREBIRD")
        << QStringList{"bin/tool", "fb/bin/tool"} << QStringList() << "tool"
        << "bin/tool";
    QTest::newRow("FIREBIRD bin") << QStringList{"fb/bin/tool"} << QStringList() << "tool"
                                  << "fb/bin/tool";
    // A name ending .exe, in any case, is also tried without it, but the name as written wins:
    // ".exe as named first" runs fb/bin/gbak.exe even though work/gbak comes earlier.
    QTest::newRow(".exe dropped") << QStringList{"fb/bin/gbak"} << QStringList() << "gbak.exe"
                                  << "fb/bin/gbak";
    QTest::newRow(".exe of any case") << QStringList{"bin/gfix"} << QStringList() << "gfix.EXE"
                                      << "bin/gfix";
    QTest::newRow(".exe as named first")
        << QStringList{"work/gbak", "fb/bin/gbak.exe"} << QStringList() << "gbak.exe"
        << "fb/bin/gbak.exe";
    QTest::newRow("not executable is skipped")
        << QStringList{"bin/tool"} << QStringList{"work/tool"} << "tool"
        << "bin/tool";
    // A name with a folder in it is looked up only under the current folder, never in PATH.
    QTest::newRow("with a folder, only there")
        << QStringList{"work/sub/tool", "bin/sub/tool", "bin/tool"} << QStringList() << "sub/tool"
        << "work/sub/tool";
}

void TestScriptInterpreter::lookupOrder() {
    QFETCH(QStringList, copies);
    QFETCH(QStringList, plainFiles);
    QFETCH(QString, name);
    QFETCH(QString, found);
    for (const QString& copy : copies)
        QVERIFY(writeProgram(dir_->filePath(copy), recorder));
    for (const QString& plain : plainFiles)
        QVERIFY(testprograms::writeFile(dir_->filePath(plain), "#!/bin/sh\n" + recorder));
    qputenv("FIREBIRD", dir_->filePath(QStringLiteral("fb")).toLocal8Bit());
    const Run result = run("@echo off\n" + name.toLocal8Bit() + " x\n");
    QCOMPARE(result.output, QString());
    QCOMPARE(result.status, 0);
    // Comparing canonical paths ignores how the path the program ran as was written.
    QCOMPARE(QFileInfo(recorded().value(0)).canonicalFilePath(),
             QFileInfo(dir_->filePath(found)).canonicalFilePath());
}

void TestScriptInterpreter::programNotFound() {
    // A name found nowhere shows the not-recognized message and sets errorlevel 9009; a script
    // with only that line ends with 9009.
    const Run result = run(crlf("@echo off\ngfix.exe -v db\nif errorlevel 9009 exit /b 3\n"));
    QCOMPARE(result.output,
             QStringLiteral("'gfix.exe' não é reconhecido como um comando interno ou externo, um "
                            "programa operável ou um arquivo em lotes.\n"));
    QCOMPARE(result.status, 3);
    QCOMPARE(run("missing-tool\n").status, 9009);
}

void TestScriptInterpreter::programThatCannotStart() {
    // An executable whose #! line names a program that does not exist cannot start: the message
    // carries the system's text for ENOENT, and the status is 9009.
    QVERIFY(testprograms::writeFile(work_ + QStringLiteral("/broken"), "#!/nonexistent/sh\n"));
    QVERIFY(QFile::setPermissions(work_ + QStringLiteral("/broken"),
                                  QFile::ReadOwner | QFile::ExeOwner));
    const Run result = run("@echo off\nbroken\n");
    QCOMPARE(result.output, QStringLiteral("Não foi possível executar 'broken': %1\n")
                                .arg(QString::fromLocal8Bit(strerror(ENOENT))));
    QCOMPARE(result.status, 9009);
}

void TestScriptInterpreter::toolOutputComesAsItIsWritten() {
    // The tool goes on only once the console has shown its first line.
    const QString seen = dir_->filePath(QStringLiteral("seen"));
    // waits prints "first", then checks for the seen file up to 100 times, 0.05 s apart, and
    // prints "second" only if the file appeared.
    QVERIFY(writeProgram(bin_ + QStringLiteral("/waits"),
                         "echo first; i=0; while [ ! -e \"$1\" ] && [ $i -lt 100 ]; do "
                         "/bin/sleep 0.05; i=$((i+1)); done; [ -e \"$1\" ] && echo second"));
    QString output;
    ScriptInterpreter interpreter(
        [&output, &seen](const QString& text) {
            output += text;
            // The file is made once "first" reaches the callback, so "second" appears only if
            // output is passed on while the tool is still running.
            if (output.contains(QLatin1String("first")))
                testprograms::writeFile(seen, "");
        },
        [] { return true; });
    QCOMPARE(interpreter.run("@echo off\nwaits " + seen.toLocal8Bit() + "\n"), 0);
    QCOMPARE(output, QStringLiteral("first\nsecond\n"));
}

void TestScriptInterpreter::stopEndsTheRunningTool() {
    QVERIFY(writeProgram(bin_ + QStringLiteral("/long"), "echo started; exec /bin/sleep 30"));
    std::unique_ptr<ScriptInterpreter> interpreter;
    interpreter = std::make_unique<ScriptInterpreter>(
        [&interpreter](const QString& text) {
            if (text.contains(QLatin1String("started")))
                interpreter->requestStop();
        },
        [] { return true; });
    QElapsedTimer timer;
    timer.start();
    const int status = interpreter->run("@echo off\nlong\nexit /b 0\n");
    // The stopped tool ends by SIGTERM, reported as 128 plus the signal number (143 on Linux,
    // where SIGTERM is 15); a time well under 5 s shows that sleep 30 was not waited for.
    QCOMPARE(status, 128 + SIGTERM);
    QVERIFY(timer.elapsed() < 5000);
}

QTEST_GUILESS_MAIN(TestScriptInterpreter)
#include "test_script_interpreter.moc"
