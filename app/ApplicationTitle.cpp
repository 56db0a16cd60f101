#include "ApplicationTitle.h"

#include <QCoreApplication>

QString applicationTitleFor(const QString& programPath) {
    QString name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    name = name.left(name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() {
    return applicationTitleFor(QCoreApplication::applicationFilePath());
}
