#pragma once

#include "FirebirdTools.h"
#include "ProcessRun.h"

#include <string>
#include <vector>

namespace corpus {

// One program a repair ran, and how it ended.
struct RepairLine {
    int step = 0;      // the Passo (1 to 4) of today's lines; 0 for a repair command
    std::string shown; // the command line, without the password
    ProcessResult result;
    std::string message; // what the program said of its failure
};

struct RepairOutcome {
    std::vector<RepairLine> lines;
    bool produced = false; // it says it succeeded, and a database is at the repaired path
    std::string note;

    // The first line that failed, or null.
    const RepairLine* firstFailure() const;
};

// A repair of a damaged copy, measured by the corpus: it gets the copy (which it may change)
// and a folder of its own, and must leave the repaired database at `repaired`.
class Repair {
public:
    virtual ~Repair() = default;
    virtual std::string name() const = 0;
    virtual RepairOutcome run(const FirebirdTools& tools, const std::string& damaged,
                              const std::string& repaired, const std::string& workFolder) const = 0;
};

// The words a failing tool line left: gbak's errors from its output or its -Y log, else the
// last lines of the output; on one line, at most about 300 characters.
std::string failureMessage(const std::string& output);

} // namespace corpus
