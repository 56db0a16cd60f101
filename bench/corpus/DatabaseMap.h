#pragma once

#include "PageFile.h"
#include "Reference.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corpus {

// The pages of a sound database by what they hold, for the damage kinds to pick from: a
// relation's data and pointer pages as its pointer pages list them, its index root and b-tree
// pages, a table's blob pages as its rows' footprints name them.
class DatabaseMap {
public:
    DatabaseMap(const PageFile& file, const Reference& reference);

    const PageFile& file() const { return file_; }
    const Reference& reference() const { return reference_; }
    std::uint32_t pageSize() const { return file_.pageSize(); }

    // Relation names as RDB$RELATIONS has them; -1 when there is none.
    int relationId(const std::string& relation) const;
    std::vector<std::uint32_t> pointerPages(const std::string& relation) const;
    std::vector<std::uint32_t> dataPages(const std::string& relation) const;
    std::optional<std::uint32_t> indexRoot(const std::string& relation) const;
    std::vector<std::uint32_t> btreePages(const std::string& relation) const;
    std::vector<std::uint32_t> blobPages(const std::string& table) const;
    // Pages of the type that carry their own number (not left over from an earlier use).
    std::vector<std::uint32_t> pagesOfType(unsigned char type) const;

private:
    const PageFile& file_;
    const Reference& reference_;
};

} // namespace corpus
