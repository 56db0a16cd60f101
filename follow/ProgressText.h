#pragma once

#include "ProgressMeasure.h"

#include <cstdint>
#include <optional>
#include <string>

// The follower's lines, in Brazilian Portuguese, as UTF-8.
namespace follow {

// "800 KB", "1,5 MB", "215 MB", "12,3 GB" (1 MB = 1024 KB).
std::string sizeText(std::uint64_t bytes);
// "215 de 512 MB": both in the unit of the total.
std::string sizeOfTotalText(std::uint64_t done, std::uint64_t total);
// "5 s", "1 min 05 s", "2 h 03 min 09 s".
std::string durationText(std::int64_t seconds);

// "Andamento: 42% lido (215 de 512 MB), tabela ORDERS, 1 min 05 s"
std::string progressLine(const Progress& progress, const std::string& table, std::int64_t seconds);

struct ToolEnd {
    std::uint32_t status = 0;
    std::optional<int> signal; // POSIX: the signal that ended it
};

// The line after the tool's end: how it ended, how long it took, what it read or wrote.
std::string endLine(const Progress& progress, const ToolEnd& end, std::int64_t seconds);

std::string toolNotFoundLine(const std::string& toolName);
std::string toolNotStartedLine(const std::string& toolName, const std::string& reason);
std::string usageLines(const std::string& program);

} // namespace follow
