/*
 * Checks the bytes that commandScriptLines writes for each repair step (Passo 1 to 4), and
 * canQuoteInScript, which decides whether a path may go into that script at all. The data rows
 * build each expected script from shared pieces: CRLF line ends, a credentials fragment, an
 * errorlevel check after every tool command, a success tail and a failure block. The remaining
 * tests pin the line count of each step, how the path is quoted and escaped in the script, and
 * which paths are refused.
 */
#include "CommandScript.h"

#include <QtTest>

class TestCommandScript : public QObject {
    Q_OBJECT
private slots:
    void scriptBytes_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("expected");

        // The success message shared by all four steps, placed after the last check and before the
        // step's own line naming what to run next.
        const QByteArray tail = "Echo.\r\n"
                                "Echo Concluido com sucesso.\r\n"
                                "Echo.\r\n";
        // The failure block: "exit /b 0" ends a run that got this far without an error, and the
        // ":falha" label, reached only by a check's goto, names the step, pauses and exits with 1.
        auto failure = [](int step) {
            return "exit /b 0\r\n"
                   ":falha\r\n"
                   "Echo.\r\n"
                   "Echo Ocorreu um erro no \"PASSO " +
                   QByteArray::number(step) +
                   "\". Verifique as mensagens acima.\r\n"
                   "Echo.\r\n"
                   "pause\r\n"
                   "exit /b 1\r\n";
        };
        // Follows every tool command, so a nonzero errorlevel jumps to the failure label instead
        // of going on to the next command.
        const QByteArray check = "if errorlevel 1 goto falha\r\n";
        // The user is whatever is passed in ("root" here), while the password stays the
        // %ToolPassword% reference that the console expands, so the expected script bytes never
        // hold a password.
        const QByteArray cred = " -user root -password %ToolPassword% ";

        // Passo 1 runs three gfix commands, each followed by its check, so its script has 8 + 3 +
        // 2 + 7 = 20 lines, where Passo 2 to 4 have one command each and come to 4 + 3 + 2 + 7 =
        // 16.
        QTest::newRow("Passo 1") << 1 << "/dados/EMPRESA.GDB"
                                 << "@Echo off\r\n"
                                    "Echo Aguarde... Executanto \"PASSO 1\"\r\n"
                                    "gfix.exe -L" +
                                        cred + "\"/dados/EMPRESA.GDB\"\r\n" + check +
                                        "gfix.exe -commit all" + cred +
                                        "\"/dados/EMPRESA.GDB\"\r\n" + check + "gfix.exe -V -full" +
                                        cred + "\"/dados/EMPRESA.GDB\"\r\n" + check + tail +
                                        "Echo Execute \"PASSO 2\"\r\npause\r\n" + failure(1);
        // Passo 2 alone offers two ways on, Passo 3 or a second run of Passo 1.
        QTest::newRow("Passo 2") << 2 << "/dados/EMPRESA.GDB"
                                 << "@Echo off\r\n"
                                    "Echo Aguarde... Executanto \"PASSO 2\"\r\n"
                                    "gfix.exe -mend -I" +
                                        cred + "\"/dados/EMPRESA.GDB\"\r\n" + check + tail +
                                        "Echo Execute \"PASSO 3\" ou execute \"PASSO 1\" "
                                        "novamente\r\npause\r\n" +
                                        failure(2);
        // Passo 3 backs the path up into Backup.gbk with ARQUIVO.LOG as its log, and Passo 4
        // restores that same Backup.gbk onto the path, both names relative to the folder the
        // console runs in.
        QTest::newRow("Passo 3") << 3 << "/dados/EMPRESA.GDB"
                                 << "@Echo off\r\n"
                                    "Echo Aguarde... Executanto \"PASSO 3\"\r\n"
                                    "gbak.exe -G -V -Y ARQUIVO.LOG -B" +
                                        cred + "\"/dados/EMPRESA.GDB\" Backup.gbk\r\n" + check +
                                        tail + "Echo Execute \"PASSO 4\"\r\npause\r\n" + failure(3);
        QTest::newRow("Passo 4") << 4 << "/dados/EMPRESA.GDB"
                                 << "@Echo off\r\n"
                                    "Echo Aguarde... Executanto \"PASSO 4\"\r\n"
                                    "gbak.exe -R -V -P 4096" +
                                        cred + "Backup.gbk \"/dados/EMPRESA.GDB\"\r\n" + check +
                                        tail + "Echo Execute \"PASSO 5\"\r\npause\r\n" + failure(4);
    }
    void scriptBytes() {
        QFETCH(int, step);
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        // The expected bytes already hold every CRLF, so the joined lines match only if each line
        // carries its own line end.
        QCOMPARE(commandScriptLines(step, QStringLiteral("root"), path).join(), expected);
    }

    void lineCounts() {
        // The path "x" does not change the count, since the path always sits inside a line of its
        // own command.
        QCOMPARE(commandScriptLines(1, "root", "x").size(), 20);
        for (int step = 2; step <= 4; ++step)
            QCOMPARE(commandScriptLines(step, "root", "x").size(), 16);
    }

    // The path is quoted as one argument, in the file system's bytes, and '%' cannot expand.
    void pathInScript_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("inScript");
        // Spaces stay inside the quotes, so the path reaches the tool as one argument.
        QTest::newRow("spaces") << "/meus dados/EMPRESA 2.GDB"
                                << QByteArray("\"/meus dados/EMPRESA 2.GDB\"");
        // The accented letters must come out as their UTF-8 bytes.
        QTest::newRow("accents") << "/dados/Ação.gdb"
                                 << QByteArray("\"/dados/A\xc3\xa7\xc3\xa3o.gdb\"");
        // Each % is doubled, which a batch file reads as one literal percent, so a path cannot
        // expand %ToolPassword% or any other variable.
        QTest::newRow("percent") << "/d/50%ToolPassword%.gdb"
                                 << QByteArray("\"/d/50%%ToolPassword%%.gdb\"");
        // An empty path still gives an empty quoted argument, right before the line end.
        QTest::newRow("empty") << "" << QByteArray(" \"\"\r\n");
    }
    void pathInScript() {
        QFETCH(QString, path);
        QFETCH(QByteArray, inScript);
        QVERIFY(commandScriptLines(2, "root", path).at(2).contains(inScript));
    }

    void quotablePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("quotable");
        QTest::newRow("plain") << "/dados/EMPRESA.GDB" << true;
        // & and % pass because the quotes and the doubling make them literal, where a double
        // quote, a newline or a tab is refused.
        QTest::newRow("ampersand and percent") << "/d/a&b%c.gdb" << true;
        QTest::newRow("double quote") << "/d/a\"b.gdb" << false;
        QTest::newRow("newline") << "/d/a\nb.gdb" << false;
        QTest::newRow("tab") << "/d/a\tb.gdb" << false;
        QTest::newRow("empty") << "" << true;
    }
    void quotablePaths() {
        QFETCH(QString, path);
        QFETCH(bool, quotable);
        QCOMPARE(canQuoteInScript(path), quotable);
    }
};

// No application object is needed, since the functions under test only build bytes.
QTEST_APPLESS_MAIN(TestCommandScript)
#include "test_command_script.moc"
