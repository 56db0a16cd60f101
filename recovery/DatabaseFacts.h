#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recovery {

// What the reader knows of the database as a whole, and how it knows it.
struct DatabaseFacts {
    std::uint32_t pageSize = 0;
    int odsMajor = 0;
    int odsMinor = 0;
    // Read from a sound header page; false when page size and ODS were found by looking at the
    // other pages, and then the transaction numbers below are unknown.
    bool headerSound = false;
    bool encrypted = false;
    // The header page's page size disagreed with the stride of the pages' own headers, which
    // gave the size.
    bool pageSizeFromPages = false;
    std::optional<std::uint64_t> nextTransaction;   // the newest number given out
    std::optional<std::uint64_t> oldestTransaction; // every transaction below it committed
    std::optional<std::uint64_t> oldestActive;
    std::uint32_t firstPagesPointerPage = 0; // RDB$PAGES; 0 when unknown
    // How page size and ODS were found when the header did not tell, and other doubts.
    std::vector<std::string> notes;

    bool pagesNameThemselves() const { return odsMajor >= 12; }
    bool longTransactionNumbers() const { return odsMajor >= 12; }
    bool longCompressionRuns() const { return odsMajor >= 13; }
};

} // namespace recovery
