#pragma once

#include "CorpusPlan.h"
#include "CorpusRun.h"

#include <string>

namespace corpus {

// The table of the run, one row per damage kind and one for all: copies, copies where the
// procedure failed (no repaired database), the lines that failed, rows exactly right as a share
// of the physical limit, indexes and foreign keys active, the other definitions kept; then one
// row per table.
std::string kindTable(const CorpusResults& results, const CorpusPlan& plan,
                      const std::string& repairName);

// Every copy at length: its damage, each line the repair ran with its status and words, and
// per table the reference's rows, the limit, rows exactly right and other rows.
std::string copyDetails(const CorpusResults& results);

// A short name of the line: "gfix -V", "gbak -B", ... ("command" for a repair command).
std::string lineLabel(const RepairLine& line);

// Puts `text` between the lines "<!-- damage-corpus table -->" and "<!-- end of damage-corpus
// table -->" of the file; false when the file has no such lines or cannot be written.
bool replaceMarkedSection(const std::string& path, const std::string& text, std::string* error);

} // namespace corpus
