/*
 * Checks the platform file helpers against real files in a temporary folder: `fileExists` is true
 * only for a regular file, `moveFileNoReplace` never overwrites an existing target and fails when
 * moving a file onto itself, and `isSameFile` compares the files that paths name, not their texts.
 * Every test function shares the one `dir`, so files written by one function are still there in
 * the next. The move test runs once on a single file system and once across two, and skips the
 * second run where `/dev/shm` gives no folder.
 */
#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A failed open ends only this helper; QtTest records the failure and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as "<missing>", so a comparison fails visibly instead of
// matching an empty file.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestFileSystem : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Another file system than the temporary folder's, where this machine has one.
    QTemporaryDir otherFileSystem{QStringLiteral("/dev/shm/corrigex-XXXXXX")};

private slots:
    void fileExists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << "EMPRESA.GDB" << true;
        QTest::newRow("spaces and accents") << "Ação 2.gdb" << true;
        QTest::newRow("folder") << "pasta" << false;
        QTest::newRow("missing") << "FALTA.GDB" << false;
    }
    // Runs once per data row; each row writes the files again, and `mkdir` on a folder that
    // already exists is simply ignored.
    void fileExists() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        writeFile(dir.filePath("EMPRESA.GDB"), "db");
        writeFile(dir.filePath("Ação 2.gdb"), "db");
        QDir(dir.path()).mkdir("pasta");
        QCOMPARE(platform::fileExists(dir.filePath(name)), exists);
        // An empty path must give false on every row.
        QVERIFY(!platform::fileExists(QString()));
    }

    void moveNeverReplaces_data() {
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("same file system") << false;
        QTest::newRow("across file systems") << true;
    }
    void moveNeverReplaces() {
        QFETCH(bool, acrossFileSystems);
        if (acrossFileSystems && !otherFileSystem.isValid())
            QSKIP("no second file system");
        const QString from = dir.filePath("EMPRESA.GDB");
        const QString to = (acrossFileSystems ? otherFileSystem.path() : dir.path()) + "/Temp.gdb";
        // `Temp.gdb` can be left in `dir` by other test functions, and the target must start out
        // as this test's own copy.
        QFile::remove(to);
        writeFile(from, "database");
        writeFile(to, "earlier copy");

        // The target exists, so the move must fail and leave both files' contents untouched.
        QVERIFY(!platform::moveFileNoReplace(from, to));
        QCOMPARE(readFile(from), QByteArray("database"));
        QCOMPARE(readFile(to), QByteArray("earlier copy"));

        QVERIFY(QFile::remove(to));
        // With the target gone, the same move succeeds and the source disappears.
        QVERIFY(platform::moveFileNoReplace(from, to));
        QVERIFY(!QFile::exists(from));
        QCOMPARE(readFile(to), QByteArray("database"));
    }

    void moveOfAFileOntoItselfFails() {
        const QString path = dir.filePath("Temp.gdb");
        writeFile(path, "database");
        QVERIFY(!platform::moveFileNoReplace(path, path));
        QCOMPARE(readFile(path), QByteArray("database"));
    }

    // `other.gdb` has the same content but is a different file, and the "/./" spelling names the
    // same file by a different text.
    void sameFileComparesFilesNotTexts() {
        const QString path = dir.filePath("Temp.gdb");
        writeFile(path, "database");
        writeFile(dir.filePath("other.gdb"), "database");
        QVERIFY(platform::isSameFile(path, dir.path() + "/./Temp.gdb"));
        QVERIFY(!platform::isSameFile(path, dir.filePath("other.gdb")));
        QVERIFY(!platform::isSameFile(path, dir.filePath("missing.gdb")));
    }
};

QTEST_APPLESS_MAIN(TestFileSystem)
#include "test_file_system.moc"
