/*
 * Picks out the first failing line of a repair, and condenses a tool's output into a one-line
 * failure message.
 */
#include "Repair.h"

#include <sstream>

namespace corpus {

const RepairLine* RepairOutcome::firstFailure() const {
    for (const RepairLine& line : lines) {
        if (!line.result.succeeded())
            return &line;
    }
    return nullptr;
}

// Trailing carriage returns and spaces are trimmed and empty lines dropped. Lines containing
// "ERROR:" are joined; without any, the last three lines are used. The result is cut to 297
// characters plus "...", 300 in all.
std::string failureMessage(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    // gbak's error lines; each of its errors goes on in more lines marked ERROR.
    std::string message;
    for (const std::string& l : lines) {
        if (l.find("ERROR:") != std::string::npos)
            message += (message.empty() ? "" : " ") + l;
    }
    if (message.empty()) {
        const std::size_t from = lines.size() > 3 ? lines.size() - 3 : 0;
        for (std::size_t i = from; i < lines.size(); ++i)
            message += (message.empty() ? "" : " ") + lines[i];
    }
    if (message.size() > 300)
        message = message.substr(0, 297) + "...";
    return message;
}

} // namespace corpus
