/*
 * Returns the tool folders that exist as directories. The first candidate is the bin folder under
 * an environment variable's directory, used only when the variable is set and non-empty; the
 * second is a fixed path. The order is kept, and the list may be empty.
 */
#include "ToolFolders.h"

#include <cstdlib>
#include <sys/stat.h>

namespace platform {

std::vector<std::string> firebirdToolFolders() {
    std::vector<std::string> candidates;
    if (const char* firebird = std::getenv("FIREBIRD"); firebird && *firebird)
        candidates.push_back(std::string(firebird) + "/bin");
    candidates.push_back("/opt/firebird/bin");
    std::vector<std::string> folders;
    for (const std::string& folder : candidates) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(folder);
    }
    return folders;
}

} // namespace platform
