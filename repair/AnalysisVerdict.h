#pragma once

#include "Damage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What Passo 1 found, as the operator is told it and the repair's report repeats it.
struct AnalysisVerdict {
    // gfix's validation ran to its end; when it did not, what it printed, if anything.
    bool finished = false;
    std::string toolOutput;
    std::vector<DamageCount> damage;
    std::uint64_t warnings = 0;
    bool foundNoDamage() const { return finished && damage.empty(); }
};

// The verdict from what Passo 1's tools wrote: `listed`, gfix -L's output (the transactions in
// limbo), `validation`, gfix -V's, and `onPages`, the salvage program's count of the rows on
// the pages no committed transaction wrote; `finished` when its console reached its success
// mark. A validation log that could not be read counts as a validation that did not finish.
AnalysisVerdict analysisVerdict(bool finished, const std::optional<std::string>& listed,
                                const std::optional<std::string>& validation,
                                const std::optional<std::string>& onPages = std::nullopt);
