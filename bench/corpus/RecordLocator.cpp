/*
 * Turns a record number of one relation into the bytes that the record and its blobs occupy in a
 * PageFile. lineOf splits the number into a pointer-page sequence, a slot on that pointer page and
 * a line on the data page, and checks that both pages agree with that split. lineAt then reads the
 * line's offset and length from the data page's line index. record follows a primary record
 * through its fragments, blob walks the pages a blob header lists, and both collect ranges through
 * add. Every failed check writes *error and returns nullopt, so callers must pass a non-null
 * error.
 */
#include "RecordLocator.h"

#include "OdsLayout.h"

#include <cstdlib>

namespace corpus {

RecordLocator::RecordLocator(const PageFile& file, int relation,
                             std::vector<std::uint32_t> pointerPages)
    : file_(file), relation_(relation), pointerPages_(std::move(pointerPages)) {}

// Checks the page, then the line count, then the line's own entry; only a line that passes all
// three is returned, so callers may read a record header at its offset.
std::optional<RecordLocator::Line> RecordLocator::lineAt(std::uint32_t page, unsigned line,
                                                         std::string* error) const {
    const std::string where = "page " + std::to_string(page) + " line " + std::to_string(line);
    // The page count is tested first, so the type and relation are read only for a page that lies
    // inside the file.
    if (page >= file_.pageCount() || file_.typeOf(page) != ods::dataPage ||
        file_.relationOf(page) != relation_) {
        *error = where + ": not a data page of relation " + std::to_string(relation_);
        return std::nullopt;
    }
    if (line >= file_.u16(page, ods::dataCountAt)) {
        *error = where + ": beyond the page's lines";
        return std::nullopt;
    }
    // Each line-index entry is dataLineSize bytes from dataLinesAt, holding the record's offset
    // and then its length as two 16-bit values.
    const std::size_t slot = ods::dataLinesAt + ods::dataLineSize * line;
    const Line found{page, line, file_.u16(page, slot), file_.u16(page, slot + 2)};
    // A length shorter than a record header, or a record running past the page's end, would make
    // later reads of flags or fragment pointers leave the page, so such a line counts as holding
    // no record.
    if (found.length < ods::recordHeaderSize || found.offset + found.length > file_.pageSize()) {
        *error = where + ": no record";
        return std::nullopt;
    }
    return found;
}

std::optional<RecordLocator::Line> RecordLocator::lineOf(std::uint64_t number,
                                                         std::string* error) const {
    const std::uint32_t perPage = ods::maxRecordsPerDataPage(file_.pageSize());
    const std::uint32_t perPointerPage = ods::dataPagesPerPointerPage(file_.pageSize());
    const unsigned line = static_cast<unsigned>(number % perPage);
    const std::uint64_t sequence = number / perPage;
    const std::uint32_t slot = static_cast<std::uint32_t>(sequence % perPointerPage);
    const std::uint64_t pointerSequence = sequence / perPointerPage;
    const std::string where = "record " + std::to_string(number);
    if (pointerSequence >= pointerPages_.size()) {
        *error = where + ": no pointer page " + std::to_string(pointerSequence);
        return std::nullopt;
    }
    const std::uint32_t pointer = pointerPages_[pointerSequence];
    // The pointer page must belong to this relation and carry the sequence implied by its place in
    // pointerPages_; otherwise the catalog's list and the file disagree, and the slot is not
    // trusted.
    if (file_.typeOf(pointer) != ods::pointerPage || file_.relationOf(pointer) != relation_ ||
        file_.u32(pointer, ods::pointerSequenceAt) != pointerSequence ||
        slot >= file_.u16(pointer, ods::pointerCountAt)) {
        *error = where + ": pointer page " + std::to_string(pointer) + " has no slot " +
                 std::to_string(slot);
        return std::nullopt;
    }
    // Slots are 4-byte page numbers following pointerPagesAt.
    const std::uint32_t page = file_.u32(pointer, ods::pointerPagesAt + 4 * slot);
    std::optional<Line> found = lineAt(page, line, error);
    // The data page must carry the sequence the number implies. When lineAt fails, its own message
    // is already in *error.
    if (found && file_.u32(page, ods::dataSequenceAt) != sequence) {
        *error = where + ": page " + std::to_string(page) + " is not of sequence " +
                 std::to_string(sequence);
        return std::nullopt;
    }
    return found;
}

// Each line adds two ranges, the record bytes and the line's entry in the page's line index, so
// damage to either one touches the row.
void RecordLocator::add(Footprint& footprint, const Line& line) {
    footprint.push_back({line.page, line.offset, line.length});
    footprint.push_back(
        {line.page, static_cast<std::uint32_t>(ods::dataLinesAt + ods::dataLineSize * line.line),
         static_cast<std::uint32_t>(ods::dataLineSize)});
}

std::optional<Footprint> RecordLocator::record(std::uint64_t number, std::string* error) const {
    std::optional<Line> line = lineOf(number, error);
    if (!line)
        return std::nullopt;
    const std::size_t start = std::size_t(line->page) * file_.pageSize() + line->offset;
    unsigned flags = ods::readU16(file_.bytes(), start + ods::recordFlagsAt);
    // Only a primary record is a row's start; blob, fragment, chain or deleted records are
    // refused.
    if (flags & (ods::recordBlob | ods::recordFragment | ods::recordChain | ods::recordDeleted)) {
        *error = "record " + std::to_string(number) + ": not a primary record (flags " +
                 std::to_string(flags) + ")";
        return std::nullopt;
    }
    Footprint footprint;
    add(footprint, *line);
    // An incomplete record goes on in fragments, each naming the next one.
    for (int fragments = 0; flags & ods::recordIncomplete; ++fragments) {
        // The header of the current piece names the next page and line, so it must be at least
        // fragmentedHeaderSize long. The counter ends a cyclic chain with an error after 1001
        // hops.
        const std::size_t at = std::size_t(line->page) * file_.pageSize() + line->offset;
        if (line->length < ods::fragmentedHeaderSize || fragments > 1000) {
            *error = "record " + std::to_string(number) + ": broken chain of fragments";
            return std::nullopt;
        }
        const std::uint32_t page = ods::readU32(file_.bytes(), at + ods::fragmentPageAt);
        const unsigned next = ods::readU16(file_.bytes(), at + ods::fragmentLineAt);
        line = lineAt(page, next, error);
        if (!line)
            return std::nullopt;
        // The next piece's flags decide whether the loop goes on; the chain ends at the first
        // piece without recordIncomplete.
        flags = ods::readU16(file_.bytes(), std::size_t(line->page) * file_.pageSize() +
                                                line->offset + ods::recordFlagsAt);
        add(footprint, *line);
    }
    return footprint;
}

// Level 0 keeps the data in the header record alone. Level 1 lists blob pages after blobHeaderSize
// as 4-byte page numbers. Level 2 lists blob pages that in turn list the data pages, and every
// listed page is added whole.
std::optional<Footprint> RecordLocator::blob(std::uint64_t number, std::string* error) const {
    const std::optional<Line> line = lineOf(number, error);
    if (!line)
        return std::nullopt;
    const std::size_t start = std::size_t(line->page) * file_.pageSize() + line->offset;
    const std::string& bytes = file_.bytes();
    if (!(ods::readU16(bytes, start + ods::recordFlagsAt) & ods::recordBlob) ||
        line->length < ods::blobHeaderSize) {
        *error = "blob " + std::to_string(number) + ": no blob header";
        return std::nullopt;
    }
    Footprint footprint;
    add(footprint, *line);
    // The level is read as unsigned char so that a byte of 128 or more does not turn negative.
    const unsigned level = static_cast<unsigned char>(bytes[start + ods::blobLevelAt]);
    if (level == 0)
        return footprint;
    const auto wholePage = [&](std::uint32_t page) {
        footprint.push_back({page, 0, file_.pageSize()});
    };
    // Trailing bytes of the header that are fewer than 4 are ignored.
    for (std::size_t at = ods::blobHeaderSize; at + 4 <= line->length; at += 4) {
        const std::uint32_t page = ods::readU32(bytes, start + at);
        if (page >= file_.pageCount() || file_.typeOf(page) != ods::blobPage) {
            *error = "blob " + std::to_string(number) + ": page " + std::to_string(page) +
                     " is no blob page";
            return std::nullopt;
        }
        wholePage(page);
        if (level == 1)
            continue;
        // Level 2: the page lists the blob's data pages.
        const unsigned length = file_.u16(page, ods::blobPageLengthAt);
        // The page's stored length bounds how many 4-byte numbers are read; any remainder under 4
        // bytes is dropped.
        for (std::size_t p = 0; p + 4 <= length; p += 4)
            wholePage(file_.u32(page, ods::blobPageDataAt + p));
    }
    return footprint;
}

// Both parts are hex. The high part must end exactly at the colon and the low part at the string's
// end. The low 16 bits of high must equal the relation, and bits from 24 up become bits 32 and up
// of the result. For example, "81:1e0" needs relation 0x81 (129) and gives record 0x1e0 = 480.
std::optional<std::uint64_t> recordNumberOfBlobId(const std::string& id, int relation) {
    const std::size_t colon = id.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const std::uint64_t high = std::strtoull(id.c_str(), &end, 16);
    if (end != id.c_str() + colon)
        return std::nullopt;
    const std::uint64_t low = std::strtoull(id.c_str() + colon + 1, &end, 16);
    if (*end != '\0' || static_cast<int>(high & 0xffff) != relation)
        return std::nullopt;
    return low | (high >> 24) << 32;
}

} // namespace corpus
