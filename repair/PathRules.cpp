#include "PathRules.h"

#include "CommandScript.h"
#include "FileSystem.h"
#include "Messages.h"
#include "ScriptEncoding.h"
#include "TempDbPath.h"
#include "WorkingFiles.h"

namespace {

// The oldest tools in use cut a longer database path and still report success.
constexpr std::size_t longestToolPath = 255;

bool runsTools(int step) {
    return step <= 4;
}

// The steps that back up, move or replace the file the path names.
bool handlesTheFile(int step) {
    return step == 1 || step == 3 || step == 4;
}

} // namespace

std::optional<std::string> refusalOfPath(int step, const std::string& databasePath,
                                         const std::string& workingFolder) {
    if (runsTools(step) && !canQuoteInScript(databasePath))
        return messages::invalidPathCharacters;
    const std::optional<std::string> bytes = platform::inScriptEncoding(databasePath);
    if (bytes && bytes->size() > longestToolPath)
        return messages::pathTooLong(bytes->size());
    if (runsTools(step)) {
        // A link in a working file's place is only replaced or removed, never followed.
        for (const std::string& name : working_files::all) {
            const std::string workingFile = platform::pathInFolder(workingFolder, name);
            if (!platform::linkTarget(workingFile) &&
                platform::isSameFile(databasePath, workingFile))
                return messages::databaseNamedLikeWorkingFile(name);
        }
    }
    if (handlesTheFile(step)) {
        if (const std::optional<std::string> target = platform::linkTarget(databasePath))
            return messages::pathIsLink(*target);
        // Passo 4 would have to move the database onto itself.
        if (platform::samePathText(databasePath, TempDbPathFor(databasePath)) ||
            platform::isSameFile(databasePath, TempDbPathFor(databasePath)))
            return messages::databaseNamedLikeTemporaryCopy;
    }
    return std::nullopt;
}
