#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A temporary folder made the process's current folder for the life of the object.
class WorkingFolder {
public:
    WorkingFolder() : previous_(QDir::currentPath()) {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
    }
    ~WorkingFolder() { QDir::setCurrent(previous_); }

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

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
    QTemporaryDir dir_;
    QString previous_;
};
