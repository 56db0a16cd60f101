/*
 * Finds pages of a sound database by what they hold, combining the Reference's catalogue (relation
 * ids, pointer pages, index roots, row footprints) with headers read from the PageFile. Data pages
 * come from the slots of a relation's pointer pages, and each is checked against the file before
 * it is returned. B-tree pages and other typed pages come from scans by page type. Every query
 * returns copies and leaves both the file and the reference untouched.
 */
#include "DatabaseMap.h"

#include "OdsLayout.h"

#include <algorithm>
#include <set>

namespace corpus {

DatabaseMap::DatabaseMap(const PageFile& file, const Reference& reference)
    : file_(file), reference_(reference) {}

int DatabaseMap::relationId(const std::string& relation) const {
    const auto found = reference_.relations.find(relation);
    // Unknown names map to -1, so the lookups below return empty results for them rather than
    // failing.
    return found == reference_.relations.end() ? -1 : found->second;
}

std::vector<std::uint32_t> DatabaseMap::pointerPages(const std::string& relation) const {
    const auto found = reference_.pointerPages.find(relationId(relation));
    return found == reference_.pointerPages.end() ? std::vector<std::uint32_t>() : found->second;
}

std::vector<std::uint32_t> DatabaseMap::dataPages(const std::string& relation) const {
    const int id = relationId(relation);
    std::vector<std::uint32_t> pages;
    // Keeps a slot's page only if it is nonzero, lies inside the file, has the data-page type and
    // is owned by the same relation; other slot entries are dropped.
    for (const std::uint32_t pointer : pointerPages(relation)) {
        const unsigned count = file_.u16(pointer, ods::pointerCountAt);
        for (unsigned slot = 0; slot < count; ++slot) {
            const std::uint32_t page = file_.u32(pointer, ods::pointerPagesAt + 4 * slot);
            if (page != 0 && page < file_.pageCount() && file_.typeOf(page) == ods::dataPage &&
                file_.relationOf(page) == id)
                pages.push_back(page);
        }
    }
    return pages;
}

std::optional<std::uint32_t> DatabaseMap::indexRoot(const std::string& relation) const {
    const auto found = reference_.indexRoots.find(relationId(relation));
    if (found == reference_.indexRoots.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::uint32_t> DatabaseMap::btreePages(const std::string& relation) const {
    const int id = relationId(relation);
    std::vector<std::uint32_t> pages;
    for (const std::uint32_t page : pagesOfType(ods::btreePage)) {
        // Matches the relation id stored on each b-tree page; for an unknown relation, -1 matches
        // no page.
        if (file_.relationOf(page) == id)
            pages.push_back(page);
    }
    return pages;
}

std::vector<std::uint32_t> DatabaseMap::blobPages(const std::string& table) const {
    // A std::set merges pages that several rows share and returns them in ascending order.
    std::set<std::uint32_t> pages;
    if (const ReferenceTable* rows = reference_.table(table)) {
        for (const ReferenceRow& row : rows->rows) {
            for (const PageRange& range : row.footprint) {
                if (file_.typeOf(range.page) == ods::blobPage)
                    pages.insert(range.page);
            }
        }
    }
    return {pages.begin(), pages.end()};
}

std::vector<std::uint32_t> DatabaseMap::pagesOfType(unsigned char type) const {
    std::vector<std::uint32_t> pages;
    for (const std::uint32_t page : file_.pagesOfType(type)) {
        // Pages whose stored number differs from their position are dropped.
        if (file_.u32(page, ods::pageNumberAt) == page)
            pages.push_back(page);
    }
    return pages;
}

} // namespace corpus
