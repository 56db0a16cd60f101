#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A temporary folder "work" made the process's current folder for the life of the object, inside
// a temporary parent folder of its own.
class WorkingFolder {
public:
    WorkingFolder() : previous_(QDir::currentPath()) {
        QVERIFY(parent_.isValid());
        QVERIFY(QDir(parent_.path()).mkdir(QStringLiteral("work")));
        QVERIFY(QDir::setCurrent(path()));
    }
    ~WorkingFolder() { QDir::setCurrent(previous_); }

    QString parentPath() const { return parent_.path(); }
    QString path() const { return parent_.filePath(QStringLiteral("work")); }
    QString filePath(const QString& name) const {
        return name.startsWith(u'/') ? name : path() + u'/' + name;
    }

    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QByteArray read(const QString& name) const {
        QFile file(filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString& name) const { return QFileInfo::exists(filePath(name)); }

    // A small program, written as a shell script, that the console finds in this folder.
    void writeProgram(const QString& name, const QByteArray& shellBody) const {
        write(name, "#!/bin/sh\n" + shellBody + "\n");
        QFile::setPermissions(filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup);
    }

private:
    QTemporaryDir parent_;
    QString previous_;
};
