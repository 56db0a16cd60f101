/*
 * Turns a script's program name into an executable path. A name containing a slash is tried only
 * relative to the current folder. A bare name is tried in the current folder, each PATH entry,
 * $FIREBIRD/bin and /opt/firebird/bin, and the first match wins. A name ending in .exe that finds
 * nothing is tried again without the suffix.
 */
#include "ProgramLookup.h"

#include "FileSystem.h"

#include <QDir>
#include <QFile>

namespace console {

namespace {

QString findExact(const QString& name, const SearchPlaces& places) {
    if (name.contains(QLatin1Char('/'))) {
        const QString path = QDir(places.currentFolder).filePath(name);
        return platform::isExecutableFile(QFile::encodeName(path).toStdString()) ? path : QString();
    }
    QStringList folders{places.currentFolder};
    folders += places.path;
    if (!places.firebird.isEmpty())
        folders.append(places.firebird + QStringLiteral("/bin"));
    folders.append(QStringLiteral("/opt/firebird/bin"));
    for (const QString& folder : std::as_const(folders)) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(name);
        if (platform::isExecutableFile(QFile::encodeName(path).toStdString()))
            return path;
    }
    return QString();
}

} // namespace

SearchPlaces searchPlacesFromEnvironment() {
    SearchPlaces places;
    places.currentFolder = QFile::decodeName(platform::currentFolder().c_str());
    // PATH is split on ':' and empty entries are dropped, so they are never searched.
    places.path = QFile::decodeName(qgetenv("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    places.firebird = QFile::decodeName(qgetenv("FIREBIRD"));
    return places;
}

// An empty name finds nothing rather than matching a folder.
QString findProgram(const QString& name, const SearchPlaces& places) {
    if (name.isEmpty())
        return QString();
    const QString found = findExact(name, places);
    const QString suffix = QStringLiteral(".exe");
    // "gbak.exe" or "GBAK.EXE" falls back to "gbak", but ".exe" alone (4 characters) is not
    // stripped, so the retry never has an empty name.
    if (!found.isEmpty() || name.size() <= suffix.size() ||
        !name.endsWith(suffix, Qt::CaseInsensitive))
        return found;
    return findExact(name.chopped(suffix.size()), places);
}

} // namespace console
