/*
 * Derives the message-box title from the program path: the last component after `separator`, cut
 * at its first dot, with every character after the first lowered and the first kept as it is.
 */
#include "ApplicationTitle.h"

#include <cctype>

std::string applicationTitleFor(const std::string& programPath, char separator) {
    const size_t slash = programPath.rfind(separator);
    std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}
