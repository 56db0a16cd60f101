#pragma once

#include "DatabaseFacts.h"
#include "FieldValue.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace recovery {

class PageMap;
class PageSource;

// A blob from its own pages: its header is a record of the table that owns it, found by the
// record number in the blob id; its data is in that record (level 0), on blob pages the
// record lists (level 1), or on pages that pointer pages list (level 2).
class BlobReader {
public:
    BlobReader(PageSource& source, const DatabaseFacts& facts, const PageMap& map)
        : source_(source), facts_(facts), map_(map) {}

    // `id` is the 8 bytes the record holds for the field. A blob longer than the file, or
    // than `largestBlob`, is not read: it comes back incomplete and over the limit.
    value::Blob read(const unsigned char* id, std::int16_t subType);

    static constexpr std::uint64_t largestBlob = std::uint64_t(256) << 20;

private:
    bool appendPage(std::uint32_t page, std::uint32_t lead, std::string& stream, std::size_t most);

    PageSource& source_;
    const DatabaseFacts& facts_;
    const PageMap& map_;
    std::unordered_set<std::uint32_t> pagesTaken_; // of the blob being read
};

} // namespace recovery
