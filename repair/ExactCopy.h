#pragma once

#include "SystemError.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {
class HeldFile;
}

// The byte-exact copy kept beside a database before a repair begun without a backup. Used inside
// repair/ only.
namespace exact_copy {

// Made from the held original under a temporary name, on the disk, given the original's owner
// and permissions, and only then renamed to <database>.antes-do-reparo (or .2, .3…): that name
// never holds part of a copy. Meanwhile the working folder's record says what is being made. On
// failure nothing of the copy stays.
platform::SystemError make(const platform::HeldFile& original, const std::string& workingFolder,
                           std::string* copy);

// What copies of earlier runs that never ended left beside the database, under the temporary
// names they were made under.
std::vector<std::string> halfCopiesOf(const std::string& database);

struct HalfCopy {
    std::string database;
    std::string partial;
};
// The copy the working folder's record says was under way when the program stopped, while what
// it made is still there. The record is read once: it goes.
std::optional<HalfCopy> takeRecordedHalfCopy(const std::string& workingFolder);

} // namespace exact_copy
