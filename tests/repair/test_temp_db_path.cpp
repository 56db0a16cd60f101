/*
 * Tests TempDbPathFor, which keeps a database path up to and including its last separator and puts
 * Temp.gdb after it. The table runs through Windows and POSIX separators; where the given
 * separator does not occur in the path at all, the result is the bare name Temp.gdb.
 */
#include "TempDbPath.h"

#include <QtTest>

class TestTempDbPath : public QObject {
    Q_OBJECT
private slots:
    void tempPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("expected");
        const QChar windows = u'\\';
        const QChar posix = u'/';
        QTest::newRow("windows: file")
            << "C:\\Dados\\EMPRESA.GDB" << windows << "C:\\Dados\\Temp.gdb";
        QTest::newRow("windows: trailing") << "C:\\Dados\\" << windows << "C:\\Dados\\Temp.gdb";
        QTest::newRow("windows: bare name") << "EMPRESA.GDB" << windows << "Temp.gdb";
        // With a backslash separator, forward slashes are part of the name, so the whole path
        // counts as one name.
        QTest::newRow("windows: forward slashes")
            << "C:/Dados/EMPRESA.GDB" << windows << "Temp.gdb";
        // A drive prefix with no separator after it is not treated as a folder.
        QTest::newRow("windows: drive only") << "C:EMPRESA.GDB" << windows << "Temp.gdb";
        QTest::newRow("windows: empty") << "" << windows << "Temp.gdb";
        // Only the backslash after "C:" counts, so the folder kept is "C:\".
        QTest::newRow("windows: mixed") << "C:\\Dados/sub/EMPRESA.GDB" << windows << "C:\\Temp.gdb";
        QTest::newRow("posix: file") << "/dados/EMPRESA.GDB" << posix << "/dados/Temp.gdb";
        QTest::newRow("posix: trailing") << "/dados/" << posix << "/dados/Temp.gdb";
        QTest::newRow("posix: bare name") << "EMPRESA.GDB" << posix << "Temp.gdb";
        QTest::newRow("posix: empty") << "" << posix << "Temp.gdb";
        // With a slash separator, a backslash is an ordinary character of the name.
        QTest::newRow("posix: backslash is a name") << "dados\\EMPRESA.GDB" << posix << "Temp.gdb";
    }
    void tempPath() {
        QFETCH(QString, path);
        QFETCH(QChar, separator);
        QFETCH(QString, expected);
        QCOMPARE(TempDbPathFor(path, separator), expected);
    }

    // The one-argument form, checked with a path that uses slashes.
    void defaultSeparatorIsThePlatformsOwn() {
        QCOMPARE(TempDbPathFor("/dados/EMPRESA.GDB"), QStringLiteral("/dados/Temp.gdb"));
    }
};

QTEST_APPLESS_MAIN(TestTempDbPath)
#include "test_temp_db_path.moc"
