#pragma once

#include "Repair.h"

namespace corpus {

// The tool lines CorrigexBase runs today, taken from its own step scripts
// (commandScriptLines) and cut into words as its console cuts them: Passo 1, 2 and 3 on the
// copy, each stopping at its first failing line; then, when Passo 3 succeeded as Passo 4
// requires, the restore of Passo 4 into the repaired path, in pages of the size Passo 3 read
// from the copy's header.
class TodaysRepair : public Repair {
public:
    std::string name() const override { return "today's tool lines"; }
    RepairOutcome run(const FirebirdTools& tools, const std::string& damaged,
                      const std::string& repaired, const std::string& workFolder) const override;
};

// A step's tool lines as argument vectors (program first), the password put in.
std::vector<std::vector<std::string>> toolLinesOfStep(int step, const std::string& user,
                                                      const std::string& password,
                                                      const std::string& database,
                                                      int restorePageSize);

} // namespace corpus
