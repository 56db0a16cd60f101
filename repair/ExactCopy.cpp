/*
 * Makes the byte-exact copy of a held database under a numbered temporary name, then moves it,
 * never replacing, to a free numbered final name. While make runs, a record in the working folder
 * names the database and the temporary file. make deletes the record before returning, so one
 * found later comes from a stopped run.
 */
#include "ExactCopy.h"

#include "FileSystem.h"
#include "FreeName.h"
#include "HeldFile.h"
#include "WorkingFiles.h"

namespace exact_copy {

namespace {

constexpr int largestNumber = 100;

std::string finalName(const std::string& database) {
    return database + ".antes-do-reparo";
}

std::string temporaryName(const std::string& database) {
    return finalName(database) + ".incompleta";
}

std::string numbered(const std::string& base, int number) {
    return number == 1 ? base : base + '.' + std::to_string(number);
}

std::string recordIn(const std::string& workingFolder) {
    return platform::pathInFolder(workingFolder, working_files::copyUnderWay);
}

} // namespace

platform::SystemError make(const platform::HeldFile& original, const std::string& workingFolder,
                           std::string* copy) {
    copy->clear();
    const std::string& database = original.path();
    const std::string record = recordIn(workingFolder);
    // The record names the temporary file before a byte goes into it.
    std::string partial;
    platform::SystemError error;
    for (int number = 1; number <= largestNumber; ++number) {
        partial = numbered(temporaryName(database), number);
        // Rewritten before each attempt, so the record names the very file being filled even when
        // earlier numbers were taken.
        platform::writeLines(record, {database + '\n', partial + '\n'});
        error = original.copyInto(partial);
        // A taken name moves on to the next number. Success or any other error ends the loop, and
        // after 100 taken names error stays AlreadyExists.
        if (platform::kindOf(error) != platform::ErrorKind::AlreadyExists)
            break;
    }
    std::unique_ptr<platform::HeldFile> made;
    if (!error)
        made = platform::HeldFile::hold(partial, platform::HeldFile::Use::Finish, &error);
    if (made) {
        // As the database's own; where this user may not give them, Passo 5 tells it when it
        // puts the copy back.
        made->takeOwnerAndPermissionsOf(database);
        error = underFreeName(
            finalName(database),
            [&made](const std::string& name) { return made->moveNoReplace(name); }, copy);
        if (error) {
            copy->clear();
            // A failed move removes the temporary file and leaves *copy empty.
            made->remove();
        }
    }
    platform::deleteFile(record);
    return error;
}

std::vector<std::string> halfCopiesOf(const std::string& database) {
    std::vector<std::string> found;
    // Every number is checked, not just up to the first missing one, so a gap left by a deleted
    // file hides nothing.
    for (int number = 1; number <= largestNumber; ++number) {
        const std::string name = numbered(temporaryName(database), number);
        if (platform::fileExists(name))
            found.push_back(name);
    }
    return found;
}

std::optional<HalfCopy> takeRecordedHalfCopy(const std::string& workingFolder) {
    const std::string record = recordIn(workingFolder);
    const std::optional<std::string> text = platform::readStart(record, 1 << 16);
    if (!text)
        return std::nullopt;
    // The record goes before it is parsed, so a malformed one is not met again.
    platform::deleteFile(record);
    const std::size_t firstEnd = text->find('\n');
    const std::size_t secondEnd =
        firstEnd == std::string::npos ? std::string::npos : text->find('\n', firstEnd + 1);
    // Without two newline-ended lines, the database and then the partial, the record gives
    // nothing.
    if (secondEnd == std::string::npos)
        return std::nullopt;
    HalfCopy half{text->substr(0, firstEnd), text->substr(firstEnd + 1, secondEnd - firstEnd - 1)};
    if (!platform::fileExists(half.partial))
        return std::nullopt;
    return half;
}

} // namespace exact_copy
