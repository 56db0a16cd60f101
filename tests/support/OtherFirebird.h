#pragma once

#include "Files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Firebird 2.5, 4.0 or 5.0's own tools from the shared archives (unpacked as FirebirdTools.h
// unpacks them) run embedded with the lock folder FIREBIRD_LOCK of this process names: the tests
// that use them set it for themselves, so that the program under test sees the locks of the very
// engines the test runs.
class OtherFirebird {
public:
    // None, with the reason in *why, when the version's archive is missing or cannot unpack.
    static std::optional<OtherFirebird> unpacked(const QString& version, QString* why);

    // The user the database is made with and owned by, and the one the program logs in as by
    // default: Firebird 2.5 takes ROOT with that password from its own security database.
    static inline const QString user = QStringLiteral("ROOT");
    static inline const QString password = QStringLiteral("584736");

    // A database of `rows` rows in one table with a primary key, made with its isql.
    bool createDatabase(const QString& path, int rows, QString* error) const;
    bool execute(const QString& database, const QString& sql, QString* error = nullptr) const;

    // Programs named gfix.exe and gbak.exe in the folder that run this version's tools, as the
    // step scripts look for them in their working folder.
    bool writeToolsInto(const testsupport::Folder& folder) const;

    // An isql of this version that stays attached to the database while the object lives.
    class Session {
    public:
        bool isConnected() const { return connected_; }
        ~Session();

    private:
        friend class OtherFirebird;
        Session() = default;
        QProcess process_;
        bool connected_ = false;
    };
    std::unique_ptr<Session> attach(const QString& database) const;

private:
    QString tool(const QString& name) const { return root_ + QStringLiteral("/bin/") + name; }
    QProcessEnvironment environment() const;
    QString root_;
};

// FIREBIRD_LOCK of this process, and so of the tools it starts, a folder of its own for the life
// of the object.
class FirebirdLockFolder {
public:
    FirebirdLockFolder() { qputenv("FIREBIRD_LOCK", folder_.path().toLocal8Bit()); }
    ~FirebirdLockFolder() { qunsetenv("FIREBIRD_LOCK"); }
    FirebirdLockFolder(const FirebirdLockFolder&) = delete;
    FirebirdLockFolder& operator=(const FirebirdLockFolder&) = delete;

private:
    QTemporaryDir folder_;
};
