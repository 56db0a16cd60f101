#pragma once

#include "Damage.h"
#include "MetadataCheck.h"
#include "RowCountCheck.h"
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
    std::vector<DamageCount> damage;
    std::optional<SalvageReport> backupSalvage;
    std::optional<SalvageReport> restoreSalvage;
    std::vector<TableRows> tables;                  // on the original's pages, restored, kept aside
    std::vector<MetadataShortfall> metadataLacking; // indices, triggers... the restore lacks
    std::vector<std::string> uncountedTables;       // of the original: no name or format found
};

// The rows the second chances kept aside, by table.
std::map<std::string, std::uint64_t> rowsKeptAside(const std::optional<SalvageReport>& backup,
                                                   const std::optional<SalvageReport>& restore);

// Whether there is anything to tell beyond "it all came back".
bool repairHadCost(const RepairFacts& facts);

// The report in Portuguese, as the operator reads it; lines end with '\n'.
std::string repairReportText(const RepairFacts& facts);
