#pragma once

#include "AnalysisVerdict.h"
#include "Damage.h"
#include "MetadataCheck.h"
#include "RowAccounting.h"
#include "SalvageReport.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What Passo 5 knows of what the repair cost: the analysis of Passo 1, the second chances of
// Passo 3 and Passo 4 where gbak could not finish, and each table's rows before and after.
struct RepairFacts {
    std::string database;
    std::optional<AnalysisVerdict> verdict; // none when Passo 1 did not run in this session
    std::optional<SalvageReport> backupSalvage;
    std::optional<SalvageReport> restoreSalvage;
    // Why the rows could not be accounted for, when they could not; then `tables` is empty.
    std::optional<std::string> accountingFailure;
    std::vector<TableRows> tables;                  // on the original's pages, and where found
    std::vector<MetadataShortfall> metadataLacking; // indices, triggers... the restore lacks
    std::vector<std::string> uncountedTables;       // of the original: no name or format found
};

// Whether there is anything to tell beyond "it all came back".
bool repairHadCost(const RepairFacts& facts);

// The report in Portuguese, as the operator reads it; lines end with '\n'.
std::string repairReportText(const RepairFacts& facts);
