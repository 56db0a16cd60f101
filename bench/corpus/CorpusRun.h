#pragma once

#include "CopyRun.h"
#include "CorpusPlan.h"
#include "ProcessRun.h"
#include "Repair.h"

#include <ostream>
#include <string>
#include <vector>

namespace corpus {

struct CorpusOptions {
    CorpusPlan plan;
    std::string workFolder;
    int jobs = 2; // copies measured at once, each with a Firebird lock folder of its own
    // Per tool; a file size of 0 is four times the copy's and 64 MiB.
    RunLimits limits{0, 120};
    bool keep = false; // leave every copy's files in the work folder
};

struct CorpusResults {
    std::vector<CopyResult> copies; // in the order of the plan
    std::vector<std::string> notes; // kinds that had no copy to make, and why
    double seconds = 0;
    std::string error; // the corpus could not be made
};

// Makes the pristine databases and their references, then every planned copy, each damaged,
// repaired by `repair` and checked. Progress goes to `progress`, a line per copy.
CorpusResults runCorpus(const CorpusOptions& options, const Repair& repair, std::ostream& progress);

} // namespace corpus
