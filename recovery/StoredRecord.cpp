/*
 * Reads one version of a table's record from its data pages. slotCount checks the page's slot
 * count against where the slots point, and slotHeader decodes one slot's header and where its data
 * lies. StoredRecordReader::read then checks the page belongs to the relation, unpacks the data
 * and follows the chain of fragments across pages, joining them into one string. Fragments are
 * marked in the reader's set of taken places, so a repeated place ends the read. headerAt caches
 * the last page's slot count, so reading several slots of one page counts its slots once.
 */
#include "StoredRecord.h"

#include "Bytes.h"
#include "OnDiskLayout.h"
#include "RecordCompression.h"

#include <algorithm>

namespace recovery {
namespace {

using namespace layout;

// Callers pass null when they do not want a reason.
void setWhy(std::string* why, const std::string& text) {
    if (why)
        *why = text;
}

std::string placeText(RecordPlace place) {
    return "page " + std::to_string(place.page) + " slot " + std::to_string(place.slot);
}

} // namespace

std::uint16_t storedSlotCount(const Page& page) {
    return bytes::u16(page.data() + dpgCount);
}

// A sound page's slots all point past its slot directory, the records being written from the
// page's end down: a count whose directory reaches the lowest record pointed at is damaged,
// and the slots before that record are the page's.
std::uint16_t slotCount(const Page& page) {
    const std::size_t stored = storedSlotCount(page);
    // No page can hold more slots than this, however large its stored count. It keeps the loop
    // inside the page even when the count is garbage.
    const std::size_t fit = (page.size() - dpgSlots) / dpgSlotSize;
    std::size_t lowest = page.size();
    std::size_t count = 0;
    for (; count < stored && count < fit; ++count) {
        // Stops when a directory holding one more slot would end past the lowest record seen so
        // far. Example: slot 0 points at the record just after a two-slot directory and the stored
        // count is 5. Slot 0 sets lowest to that offset, slot 1 still fits, and the third slot's
        // entry would overlap it, so the result is 2.
        if (dpgSlots + (count + 1) * dpgSlotSize > lowest)
            break;
        const unsigned char* entry = page.data() + dpgSlots + count * dpgSlotSize;
        const std::size_t offset = bytes::u16(entry);
        const std::size_t length = bytes::u16(entry + 2);
        // Only an entry pointing past the directory (itself included) and ending inside the page
        // lowers the bound. Empty slots (offset 0) and wild offsets are counted but not trusted.
        if (offset >= dpgSlots + (count + 1) * dpgSlotSize && offset + length <= page.size())
            lowest = std::min(lowest, offset);
    }
    return static_cast<std::uint16_t>(count);
}

bool slotInUse(const Page& page, std::uint16_t slot) {
    const std::size_t at = dpgSlots + std::size_t(slot) * dpgSlotSize;
    // Only checks that the entry lies inside the page and has a nonzero offset, not the slot
    // count.
    return at + dpgSlotSize <= page.size() && bytes::u16(page.data() + at) != 0;
}

std::optional<SlotHeader> slotHeader(const Page& page, std::uint16_t slot,
                                     const DatabaseFacts& facts, std::uint16_t count) {
    // `count` must come from slotCount for the same page; slots at or past it are treated as
    // absent.
    if (slot >= count)
        return std::nullopt;
    const unsigned char* entry = page.data() + dpgSlots + std::size_t(slot) * dpgSlotSize;
    const std::size_t offset = bytes::u16(entry);
    const std::size_t length = bytes::u16(entry + 2);
    const std::size_t directoryEnd = dpgSlots + std::size_t(count) * dpgSlotSize;
    // The record must lie between the end of the counted directory and the page's end, and be at
    // least the basic header long.
    if (offset == 0 || length < rhdSize || offset < directoryEnd || offset + length > page.size())
        return std::nullopt;
    const unsigned char* record = page.data() + offset;
    SlotHeader header;
    header.flags = bytes::u16(record + rhdFlags);
    if (!facts.longTransactionNumbers())
        header.flags &= ~std::uint16_t(rhdLongTransaction | rhdNotPacked);
    header.transaction = bytes::u32(record + rhdTransaction);
    header.back = {bytes::u32(record + rhdBackPage), bytes::u16(record + rhdBackLine)};
    header.format = record[rhdFormat];
    std::size_t headerSize = rhdSize;
    if (header.has(rhdLongTransaction)) {
        headerSize = rhdeSize;
        if (length < headerSize)
            return std::nullopt;
        // The extended header's 16 high bits go above the 32 low ones. Example: high 1 and low 5
        // give 4294967301.
        header.transaction |= std::uint64_t(bytes::u16(record + rhdTransactionHigh)) << 32;
    }
    if (header.has(rhdIncomplete)) {
        headerSize = rhdfSize;
        if (length < headerSize)
            return std::nullopt;
        header.fragment = {bytes::u32(record + rhdFragmentPage),
                           bytes::u16(record + rhdFragmentLine)};
    }
    // A blob's header size is capped at the slot's length, so dataLength cannot wrap below zero.
    if (header.has(rhdBlob))
        headerSize = blhSize < length ? blhSize : length;
    header.dataOffset = offset + headerSize;
    header.dataLength = length - headerSize;
    return header;
}

const Page* StoredRecordReader::relationPage(std::uint32_t number) {
    const Page* page = source_.page(number);
    // A page is accepted only as a data page of this relation; when the database stores page
    // numbers in page headers, the number must match too.
    if (!page || (*page)[pageTypeOffset] != dataPage ||
        bytes::u16(page->data() + dpgRelation) != relation_ ||
        (facts_.pagesNameThemselves() && bytes::u32(page->data() + pageNumberOffset) != number))
        return nullptr;
    return page;
}

bool StoredRecordReader::appendData(const Page& page, const SlotHeader& header, std::string& out) {
    const unsigned char* data = page.data() + header.dataOffset;
    if (header.has(rhdNotPacked)) {
        // Raw data is appended as it stands. `out` holds the fragments joined so far, so the limit
        // applies to the whole record, not to each piece.
        out.append(reinterpret_cast<const char*>(data), header.dataLength);
        return out.size() <= longestRecord;
    }
    return unpackRecord(data, header.dataLength, facts_.longCompressionRuns(), longestRecord, out);
}

std::optional<SlotHeader> StoredRecordReader::headerAt(const Page& page, RecordPlace place) {
    // Page 0 is also the cache's initial value, so it is always recounted rather than trusted from
    // the cache.
    if (countedPage_ != place.page || place.page == 0) {
        countedPage_ = place.page;
        counted_ = slotCount(page);
    }
    return slotHeader(page, place.slot, facts_, counted_);
}

bool StoredRecordReader::takePlace(RecordPlace place) {
    // The slot fits the low 16 bits, so each page and slot pair has its own key.
    return taken_.insert(std::uint64_t(place.page) << 16 | place.slot).second;
}

std::optional<StoredVersion> StoredRecordReader::read(RecordPlace place, std::string* why) {
    const Page* page = relationPage(place.page);
    if (!page) {
        setWhy(why, "page " + std::to_string(place.page) + " is not a data page of the table");
        return std::nullopt;
    }
    const std::optional<SlotHeader> header = headerAt(*page, place);
    if (!header) {
        setWhy(why, placeText(place) + " is empty");
        return std::nullopt;
    }
    StoredVersion version;
    version.header = *header;
    if (!appendData(*page, *header, version.bytes)) {
        setWhy(why, placeText(place) + ": compressed data is not sound");
        return std::nullopt;
    }
    // The first place is not taken here, only the fragments that follow it.
    SlotHeader piece = *header;
    // Each fragment belongs to one record, once: one reached again is a loop or damage.
    while (piece.has(rhdIncomplete)) {
        const RecordPlace next = piece.fragment;
        if (!takePlace(next)) {
            setWhy(why, placeText(place) + ": fragment at " + placeText(next) +
                            " was reached before (the chain of fragments loops)");
            return std::nullopt;
        }
        const Page* fragmentPage = relationPage(next.page);
        const std::optional<SlotHeader> fragment =
            fragmentPage ? headerAt(*fragmentPage, next) : std::nullopt;
        // A fragment must carry rhdFragment; a slot that is a record's head or an empty slot
        // breaks the chain.
        if (!fragment || !fragment->has(rhdFragment)) {
            setWhy(why, placeText(place) + ": fragment at " + placeText(next) + " is lost");
            return std::nullopt;
        }
        if (!appendData(*fragmentPage, *fragment, version.bytes)) {
            setWhy(why, placeText(place) + ": fragment at " + placeText(next) + " is not sound");
            return std::nullopt;
        }
        // The loop ends at the first piece without rhdIncomplete. takePlace guarantees a chain
        // cannot run forever.
        piece = *fragment;
    }
    return version;
}

} // namespace recovery
