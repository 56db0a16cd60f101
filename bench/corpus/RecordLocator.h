#pragma once

#include "PageFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corpus {

// Bytes of one page.
struct PageRange {
    std::uint32_t page = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Where a row lies on disk: its record (every fragment, with its line's slot in the page's line
// index) and each of its blobs (the blob's header record and every blob page it names).
using Footprint = std::vector<PageRange>;

// Finds records of one relation by their record number, as the engine does: the number gives
// the pointer page (by its sequence), the slot on it (the data page) and the line on that page.
class RecordLocator {
public:
    // pointerPages: the relation's pointer pages in order of sequence, as RDB$PAGES lists them.
    RecordLocator(const PageFile& file, int relation, std::vector<std::uint32_t> pointerPages);

    // nullopt, with *error, when the record is not where its number says.
    std::optional<Footprint> record(std::uint64_t number, std::string* error) const;
    std::optional<Footprint> blob(std::uint64_t number, std::string* error) const;

private:
    struct Line {
        std::uint32_t page;
        unsigned line;
        unsigned offset;
        unsigned length;
    };
    std::optional<Line> lineAt(std::uint32_t page, unsigned line, std::string* error) const;
    std::optional<Line> lineOf(std::uint64_t number, std::string* error) const;
    static void add(Footprint& footprint, const Line& line);

    const PageFile& file_;
    int relation_;
    std::vector<std::uint32_t> pointerPages_;
};

// A blob id as isql shows it ("81:1e0") to the record number of the blob's header.
std::optional<std::uint64_t> recordNumberOfBlobId(const std::string& id, int relation);

} // namespace corpus
