/*
 * Decides, for every row of the reference, whether its footprint escaped the damage. The destroyed
 * byte ranges are merged once into sorted, disjoint ranges. Each piece of a row's footprint
 * becomes an absolute file range that is searched for an overlap. The result is one flag per row,
 * per table, which rows() counts.
 */
#include "PhysicalLimit.h"

#include <algorithm>

namespace corpus {
namespace {

// Merged, sorted ranges, so that a lookup is one binary search.
std::vector<FileRange> merged(std::vector<FileRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const FileRange& a, const FileRange& b) { return a.begin < b.begin; });
    std::vector<FileRange> result;
    for (const FileRange& range : ranges) {
        // Empty and reversed ranges are dropped, and ranges that touch are joined: [0,10) and
        // [10,20) give [0,20).
        if (range.end <= range.begin)
            continue;
        if (!result.empty() && range.begin <= result.back().end)
            result.back().end = std::max(result.back().end, range.end);
        else
            result.push_back(range);
    }
    return result;
}

bool overlaps(const std::vector<FileRange>& destroyed, std::uint64_t begin, std::uint64_t end) {
    // Finds the first range that starts after begin; with sorted, disjoint ranges, only that range
    // and the one before it can overlap [begin, end).
    auto after =
        std::upper_bound(destroyed.begin(), destroyed.end(), begin,
                         [](std::uint64_t at, const FileRange& r) { return at < r.begin; });
    // With lost [100,200), a piece [150,160) overlaps because the previous range's end of 200
    // exceeds 150; [200,210) does not, since 200 is not greater than 200.
    if (after != destroyed.end() && after->begin < end)
        return true;
    return after != destroyed.begin() && std::prev(after)->end > begin;
}

} // namespace

PhysicalLimit::PhysicalLimit(const Reference& reference, const std::vector<FileRange>& destroyed) {
    const std::vector<FileRange> lost = merged(destroyed);
    const std::uint64_t pageSize = static_cast<std::uint64_t>(reference.pageSize);
    for (const ReferenceTable& table : reference.tables) {
        std::vector<bool> within;
        within.reserve(table.rows.size());
        for (const ReferenceRow& row : table.rows) {
            bool intact = true;
            for (const PageRange& range : row.footprint) {
                // The page number times the page size plus the offset within the page, computed in
                // 64 bits.
                const std::uint64_t begin = range.page * pageSize + range.offset;
                if (overlaps(lost, begin, begin + range.length)) {
                    intact = false;
                    break;
                }
            }
            within.push_back(intact);
        }
        // within_ keeps the reference's order of tables and rows, which contains() and rows()
        // index by.
        within_.push_back(std::move(within));
    }
}

std::size_t PhysicalLimit::rows(std::size_t table) const {
    return static_cast<std::size_t>(std::count(within_[table].begin(), within_[table].end(), true));
}

std::size_t PhysicalLimit::rows() const {
    std::size_t total = 0;
    for (std::size_t table = 0; table < within_.size(); ++table)
        total += rows(table);
    return total;
}

} // namespace corpus
