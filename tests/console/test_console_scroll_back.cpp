/*
 * Feeds the console window more output than it keeps, and checks that its document holds only the
 * last scrollBackLines lines. It also checks that a line without an end is split into blocks of
 * longestLine characters.
 */
#include "ConsoleWindow.h"

#include <QTextBlock>
#include <QtTest>

// The console's window keeps what a terminal keeps: its last lines, none without end.
class TestConsoleScrollBack : public QObject {
    Q_OBJECT
private slots:
    void keepsTheLastLines() {
        console::ConsoleWindow window(QStringLiteral("comand.bat"));
        // 25000 lines ended CR LF, then "fim" without an end, so the last block is the unfinished
        // "fim" and the block before it is the last full line.
        for (int line = 1; line <= 25000; ++line)
            window.appendOutput(QStringLiteral("linha %1\r\n").arg(line));
        window.appendOutput(QStringLiteral("fim"));
        QTextDocument* shown = window.document();
        QCOMPARE(shown->blockCount(), console::ConsoleWindow::scrollBackLines);
        QCOMPARE(shown->lastBlock().text(), QStringLiteral("fim"));
        QCOMPARE(shown->lastBlock().previous().text(), QStringLiteral("linha 25000"));
    }

    void wrapsALineWithoutEnd() {
        console::ConsoleWindow window(QStringLiteral("comand.bat"));
        const int longest = console::ConsoleWindow::longestLine;
        for (int piece = 0; piece < 5; ++piece)
            window.appendOutput(QString(longest, u'x')); // one line, in five pieces
        window.appendOutput(QStringLiteral("\nabc"));
        QTextDocument* shown = window.document();
        QCOMPARE(shown->blockCount(), 6);
        for (QTextBlock block = shown->firstBlock(); block != shown->lastBlock();
             block = block.next())
            QCOMPARE(block.text().size(), longest);
        QCOMPARE(shown->lastBlock().text(), QStringLiteral("abc"));
    }
};

QTEST_MAIN(TestConsoleScrollBack)
#include "test_console_scroll_back.moc"
