#pragma once

#include <QString>
#include <QStringList>

namespace console {

// Where a program named without a folder is looked for, in order.
struct SearchPlaces {
    QString currentFolder;
    QStringList path; // the PATH entries
    QString firebird; // $FIREBIRD, or empty
};

SearchPlaces searchPlacesFromEnvironment();

// The executable file a script's program name stands for, or empty when there is none.
// Scripts are written for Windows, so "gbak.exe" also finds a "gbak" when no "gbak.exe" exists.
QString findProgram(const QString& name, const SearchPlaces& places);

} // namespace console
