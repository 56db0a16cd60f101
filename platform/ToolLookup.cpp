/*
 * Finds a tool's program as a console would, trying each folder in turn: the working folder, every
 * PATH entry, then the installed Firebird's folders, where the first executable regular file wins.
 * On POSIX a name ending in ".exe" that is found nowhere is tried once more without that ending.
 */
#include "ToolRun.h"

#include "Environment.h"
#include "FileSystem.h"
#include "ToolFolders.h"

namespace platform {

namespace {

// Empty entries, from two separators in a row or one at either end, are dropped; an empty list
// gives no folders.
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find(pathListSeparator, start);
        const std::string part = list.substr(start, end == std::string::npos ? end : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::optional<std::string> findExactly(const std::string& name, const std::string& workingFolder) {
    std::vector<std::string> folders{workingFolder};
    for (const std::string& folder : splitList(environmentVariable("PATH").value_or("")))
        folders.push_back(folder);
    for (const std::string& folder : firebirdToolFolders())
        folders.push_back(folder);
    for (const std::string& folder : folders) {
        const std::string path = pathInFolder(folder, name);
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> findTool(const std::string& name, const std::string& workingFolder) {
    if (std::optional<std::string> found = findExactly(name, workingFolder))
        return found;
#ifndef _WIN32
    // The scripts are written for Windows; here the tools have no ".exe".
    const std::string suffix = ".exe";
    // Only a name longer than the suffix is cut: "gfix.exe" is tried as "gfix", but ".exe" alone
    // is not tried as an empty name.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return findExactly(name.substr(0, name.size() - suffix.size()), workingFolder);
#endif
    return std::nullopt;
}

} // namespace platform
