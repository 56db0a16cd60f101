#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the salvage program wrote of one table: the rows it read, those the new database took,
// those it kept aside, and why.
struct SalvagedTable {
    std::string name;
    std::uint64_t read = 0;
    std::uint64_t loaded = 0;
    std::uint64_t setAside = 0;
    std::string reasons;
    // Rows whose transaction's state was lost with the TIP: their newest version was taken.
    std::uint64_t assumedCommitted = 0;
    // Rows of transactions the inventory says did not commit, kept aside only.
    std::uint64_t uncommittedAside = 0;
};

// A generator whose value was lost with its page, set to the largest value of its columns.
struct RebuiltGeneratorValue {
    std::string name;
    std::string value;
    std::string columns; // "ORDERS.NUMBER"; empty when no column was known to use it
};

struct SalvageReport {
    std::vector<SalvagedTable> tables;
    std::string setAsideFile; // where the rows kept aside are, when any are
    std::string result;       // "completo", "incompleto" or "falhou"
    std::vector<RebuiltGeneratorValue> rebuiltGenerators;
};

// The report's tab-separated lines; none when the text holds no result line.
std::optional<SalvageReport> parseSalvageReport(const std::string& text);
