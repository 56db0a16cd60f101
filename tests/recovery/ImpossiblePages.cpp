/*
 * Writes damage into a loaded database's bytes, turning real records and pages into shapes the
 * reader must survive. Blob header records are found by walking a relation's data pages slot by
 * slot and keeping records with flag bit 16 set; byte 12 of such a record is its level, and its
 * page list starts 28 bytes in. Each function changes bytes only in the `DatabaseBytes` passed to
 * it; the caller saves the file afterwards.
 */
#include "ImpossiblePages.h"

#include <algorithm>

namespace recovery_test {
namespace {

// The blob header records of the relation's data pages, by where they are in the file.
struct BlobHeader {
    // The data page, the slot on it, and the record's offset in the file.
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
    std::size_t at = 0;
};

std::vector<BlobHeader> blobHeaders(const DatabaseBytes& file, int relation) {
    std::vector<BlobHeader> found;
    for (const std::uint32_t page : file.dataPages(relation))
        for (std::uint16_t slot = 0; slot < file.slotCount(page); ++slot)
            if (file.recordAt(page, slot) && (file.recordFlags(page, slot) & 16))
                found.push_back({page, slot, file.recordAt(page, slot)});
    return found;
}

int levelOf(DatabaseBytes& file, const BlobHeader& header) {
    return static_cast<unsigned char>(file.bytes()[header.at + 12]);
}

} // namespace

// When several blobs match, the last match of each kind is used. The victim's first two listed
// pages both need page type 8; the first becomes the pointer page and the second the data page it
// repeats.
bool repeatBlobPages(DatabaseBytes& file, int relation, std::uint32_t inRecordLength,
                     char victimFill) {
    const std::vector<BlobHeader> headers = blobHeaders(file, relation);
    const BlobHeader* inRecord = nullptr;
    const BlobHeader* onPages = nullptr;
    const std::string fill(4, victimFill);
    for (const BlobHeader& header : headers) {
        if (levelOf(file, header) == 0 && file.u32(header.at + 20) == inRecordLength)
            inRecord = &header;
        const std::uint32_t first = file.u32(header.at + 28);
        if (levelOf(file, header) == 1 && first < file.pageCount() &&
            file.bytes().compare(file.pageOffset(first) + 32, 4, fill) == 0)
            onPages = &header;
    }
    if (!inRecord || !onPages)
        return false;
    const std::uint32_t pointerPage = file.u32(onPages->at + 28);
    const std::uint32_t dataPage = file.u32(onPages->at + 32);
    if (file.pageType(pointerPage) != 8 || file.pageType(dataPage) != 8)
        return false;
    // The level byte is set to 2 and the victim's first four bytes are copied in; then every
    // 4-byte entry after the 28-byte record head names `pointerPage`.
    file.bytes()[inRecord->at + 12] = 2;
    file.put32(inRecord->at, file.u32(onPages->at)); // the victim's lead page
    const std::size_t clump = file.slotLength(inRecord->page, inRecord->slot) - 28u;
    for (std::size_t at = 0; at + 4 <= clump; at += 4)
        file.put32(inRecord->at + 28 + at, pointerPage);
    const std::size_t pointers = file.pageOffset(pointerPage);
    // The pointer page gets a length of pageSize - 28 and, from offset 28, `dataPage` in every
    // 4-byte entry. At 4096-byte pages that is (4096 - 28) / 4 = 1017 entries, so a record of 100
    // bytes has 18 entries and names 18 × 1017 = 18306 pages.
    file.bytes()[pointers + 1] = 1; // a page of page numbers
    file.put16(pointers + 24, std::uint16_t(file.pageSize() - 28));
    for (std::size_t at = 28; at + 4 <= file.pageSize(); at += 4)
        file.put32(pointers + at, dataPage);
    return true;
}

// Only records with none of flag bits 2, 4 or 16 are taken. A record's back pointer is the page at
// offset 4 and the slot at offset 8; one with page 0, a page past the end or an empty slot is
// skipped.
std::size_t loopOlderVersions(DatabaseBytes& file, int relation) {
    std::size_t looped = 0;
    for (const std::uint32_t page : file.dataPages(relation))
        for (std::uint16_t slot = 0; slot < file.slotCount(page); ++slot) {
            const std::size_t record = file.recordAt(page, slot);
            if (!record || (file.recordFlags(page, slot) & (2 | 4 | 16)))
                continue;
            const std::uint32_t backPage = file.u32(record + 4);
            const std::uint16_t backSlot = file.u16(record + 8);
            const std::size_t back =
                backPage && backPage < file.pageCount() ? file.recordAt(backPage, backSlot) : 0;
            if (!back)
                continue;
            // The older record gets the newer one's first four bytes, a back pointer to its own
            // page and slot, and flag bit 32 added to its flags.
            file.put32(back, file.u32(record));
            file.put32(back + 4, backPage);
            file.put16(back + 8, backSlot);
            file.put16(back + 10, std::uint16_t(file.u16(back + 10) | 32));
            ++looped;
        }
    return looped;
}

// `next` is read before any write. Each of the two 16-bit fields at 124 and 126 gets 0x100, which
// puts a value 0x100 × 2^32 = 2^40 above its low 32 bits; the 32-bit field at 28 gets `next` + 10.
void newestFarPastInventory(DatabaseBytes& file) {
    const std::uint32_t next = file.u32(36);
    file.put16(124, 0x100);
    file.put32(28, next + 10);
    file.put16(126, 0x100);
}

// Only relation 8's blob headers are searched, and a blob is changed only if it contains every
// string in `together`; an empty `together` accepts every blob. In each such blob, only the byte
// at the first place `field` occurs is replaced by `type`.
bool retypeFormatField(DatabaseBytes& file, const std::vector<std::string>& together,
                       const std::string& field, std::uint8_t type) {
    bool changed = false;
    for (const BlobHeader& header : blobHeaders(file, 8)) {
        const std::string clump =
            file.bytes().substr(header.at + 28, file.slotLength(header.page, header.slot) - 28u);
        const std::size_t at = clump.find(field);
        if (at == std::string::npos ||
            !std::all_of(together.begin(), together.end(), [&](const std::string& descriptor) {
                return clump.find(descriptor) != std::string::npos;
            }))
            continue;
        file.bytes()[header.at + 28 + at] = static_cast<char>(type);
        changed = true;
    }
    return changed;
}

} // namespace recovery_test
