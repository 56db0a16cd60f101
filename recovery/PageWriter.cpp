/*
 * Writes pages and records in the engine's little-endian layout for a mended copy. newPage gives a
 * zeroed page with its type and self-check. DataPageWriter starts from one and adds records: each
 * is packed and given a header, its bytes go down from the page's end on 8-byte boundaries, and
 * its slot goes up from the directory.
 */
#include "PageWriter.h"

#include "OnDiskLayout.h"

#include <algorithm>

namespace recovery {

using namespace layout;

void put16(unsigned char* at, std::uint16_t value) {
    // Low byte first.
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value) {
    put16(at, static_cast<std::uint16_t>(value));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Runs of three or more equal bytes as a negative count and the byte, the rest as counted
// literals.
std::string packRecord(const std::string& raw) {
    std::string packed;
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t run = 1;
        // A run stops at 128, the longest one control byte can give.
        while (i + run < raw.size() && run < 128 && raw[i + run] == raw[i])
            ++run;
        // Runs of two go as literals, as control bytes -1 and -2 are kept for long runs; e.g.
        // "aaaab" packs as -4, 'a', 1, 'b'.
        if (run >= 3) {
            packed += static_cast<char>(-static_cast<int>(run));
            packed += raw[i];
            i += run;
            continue;
        }
        std::size_t literal = 0;
        while (i + literal < raw.size() && literal < 127) {
            const std::size_t at = i + literal;
            // A literal ends before three equal bytes so they start a run; it cannot be empty,
            // since the run check before it found fewer than three.
            if (at + 2 < raw.size() && raw[at] == raw[at + 1] && raw[at] == raw[at + 2])
                break;
            ++literal;
        }
        packed += static_cast<char>(literal);
        packed.append(raw, i, literal);
        i += literal;
    }
    return packed;
}

Page newPage(std::uint32_t pageSize, std::uint8_t type, std::uint32_t number, int odsMajor) {
    Page page(pageSize, 0);
    page[pageTypeOffset] = type;
    // ODS 11 pages get a fixed 16-bit value at byte 2 instead of their number.
    if (odsMajor == 11)
        put16(page.data() + 2, 12345);
    else
        put32(page.data() + pageNumberOffset, number);
    return page;
}

DataPageWriter::DataPageWriter(std::uint32_t pageSize, std::uint32_t number, int odsMajor,
                               std::uint16_t relation, std::uint32_t sequence)
    : page_(newPage(pageSize, dataPage, number, odsMajor)), end_(pageSize) {
    put32(page_.data() + dpgSequence, sequence);
    put16(page_.data() + dpgRelation, relation);
}

bool DataPageWriter::add(const std::string& raw, std::uint8_t format) {
    // A zeroed header means transaction 0, no flags and no back version; only the format byte is
    // set.
    std::string record(rhdSize, '\0');
    record[rhdFormat] = static_cast<char>(format);
    record += packRecord(raw);
    const std::size_t slotsEnd = dpgSlots + std::size_t(count_ + 1) * dpgSlotSize;
    // The first test keeps end_ - record.size() from wrapping; the second demands room for the
    // directory with one more slot.
    if (record.size() > end_ || ((end_ - record.size()) & ~std::size_t(7)) < slotsEnd)
        return false;
    // Example: on a 4096-byte page a 40-byte record goes to 4056, a following 30-byte one to 4026
    // rounded down to 4024.
    const std::size_t at = (end_ - record.size()) & ~std::size_t(7);
    std::copy(record.begin(), record.end(), page_.begin() + std::ptrdiff_t(at));
    unsigned char* slot = page_.data() + dpgSlots + std::size_t(count_) * dpgSlotSize;
    put16(slot, static_cast<std::uint16_t>(at));
    // The slot holds the record's own length, not the gap left by rounding.
    put16(slot + 2, static_cast<std::uint16_t>(record.size()));
    end_ = at;
    put16(page_.data() + dpgCount, ++count_);
    return true;
}

} // namespace recovery
