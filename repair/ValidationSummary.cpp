/*
 * Reads the counts in gfix's validation summary. A line holding "number of " and a later colon
 * gives a count. That count goes to warnings, or to the category whose name follows "number of ".
 * The "database page" count is held back and added only when no page category appeared, so page
 * errors are not told twice.
 */
#include "ValidationSummary.h"

#include <cstdlib>
#include <sstream>

namespace {

struct Category {
    const char* name; // as gfix writes it after "Number of "
    DamageKind kind;
};

// gfix's own names (alice.cpp, messages 55 to 61 and 122); "database page" is the sum of the
// page errors, told only when no page kind of its own is.
const Category categories[] = {
    {"record level", DamageKind::Records},
    {"blob page", DamageKind::BlobPages},
    {"data page", DamageKind::DataPages},
    {"index page", DamageKind::IndexPages},
    {"pointer page", DamageKind::PointerPages},
    {"transaction page", DamageKind::TransactionPages},
    {"inventory page", DamageKind::InventoryPages},
    {"database page", DamageKind::OtherPages},
};

// Only ASCII letters are lowered; other bytes pass through as they are.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

ValidationSummary parseValidationSummary(const std::string& gfixOutput) {
    ValidationSummary summary;
    std::uint64_t otherPages = 0;
    bool pageKindTold = false;
    std::istringstream lines(gfixOutput);
    for (std::string line; std::getline(lines, line);) {
        const std::string text = lowered(line);
        const std::size_t number = text.find("number of ");
        const std::size_t colon = text.rfind(':');
        if (number == std::string::npos || colon == std::string::npos || colon < number)
            continue;
        // strtoull reads the digits after the colon; no number gives 0, and zero counts are
        // skipped like absent ones. "Number of data page errors : 3" gives DataPages 3.
        const std::uint64_t count = std::strtoull(text.c_str() + colon + 1, nullptr, 10);
        if (count == 0)
            continue;
        if (text.find(" warnings", number) != std::string::npos) {
            summary.warnings += count;
            continue;
        }
        for (const Category& category : categories) {
            // Names are compared right after "number of ", so "database page" never matches "data
            // page".
            if (text.compare(number + 10, std::char_traits<char>::length(category.name),
                             category.name) != 0)
                continue;
            if (category.kind == DamageKind::OtherPages) {
                otherPages = count;
            } else {
                summary.errors.push_back({category.kind, count});
                // Record errors are not a page kind: records plus a database page count still
                // report OtherPages.
                pageKindTold = pageKindTold || category.kind != DamageKind::Records;
            }
            break;
        }
    }
    if (otherPages > 0 && !pageKindTold)
        summary.errors.push_back({DamageKind::OtherPages, otherPages});
    return summary;
}
