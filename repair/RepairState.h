#pragma once

#include "AnalysisVerdict.h"
#include "ConsoleLauncher.h"
#include "DatabaseHeader.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the repair remembers between the steps; it lives as long as the main window.
struct RepairState {
    std::string TempDbPath;
    std::string BackupDbPath; // the path text Passo 3 backed up
    // Passo 4 moved the database to TempDbPath and Passo 5 has not resolved it yet: the original
    // is aside, and nothing may forget where.
    bool movedAside = false;
    int restorePageSize = defaultRestorePageSize; // from the database's header at Passo 3
    // What Passo 1's analysis found, once its console ended.
    std::optional<AnalysisVerdict> verdict;
    // The byte-exact copies kept before repairs the operator began without a backup: the path of
    // the database, and its copy's. The program never removes nor replaces them.
    std::vector<std::pair<std::string, std::string>> keptCopies;
    std::shared_ptr<ConsoleRun> lastConsole;
    std::shared_ptr<ConsoleRun> backupConsole;  // Passo 3's
    std::shared_ptr<ConsoleRun> restoreConsole; // Passo 4's
};
