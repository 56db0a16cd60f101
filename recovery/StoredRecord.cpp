#include "StoredRecord.h"

#include "Bytes.h"
#include "OnDiskLayout.h"
#include "RecordCompression.h"

namespace recovery {
namespace {

using namespace layout;

// No record is longer than this once unpacked (Firebird 5's limit is 1 MB).
constexpr std::size_t longestRecord = 1u << 20;

void setWhy(std::string* why, const std::string& text) {
    if (why)
        *why = text;
}

std::string placeText(RecordPlace place) {
    return "page " + std::to_string(place.page) + " slot " + std::to_string(place.slot);
}

} // namespace

std::uint16_t slotCount(const Page& page) {
    const std::uint16_t count = bytes::u16(page.data() + dpgCount);
    const std::size_t fit = (page.size() - dpgSlots) / dpgSlotSize;
    return count > fit ? static_cast<std::uint16_t>(fit) : count;
}

std::optional<SlotHeader> slotHeader(const Page& page, std::uint16_t slot,
                                     const DatabaseFacts& facts) {
    if (slot >= slotCount(page))
        return std::nullopt;
    const unsigned char* entry = page.data() + dpgSlots + std::size_t(slot) * dpgSlotSize;
    const std::size_t offset = bytes::u16(entry);
    const std::size_t length = bytes::u16(entry + 2);
    const std::size_t directoryEnd = dpgSlots + std::size_t(slotCount(page)) * dpgSlotSize;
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
        header.transaction |= std::uint64_t(bytes::u16(record + rhdTransactionHigh)) << 32;
    }
    if (header.has(rhdIncomplete)) {
        headerSize = rhdfSize;
        if (length < headerSize)
            return std::nullopt;
        header.fragment = {bytes::u32(record + rhdFragmentPage),
                           bytes::u16(record + rhdFragmentLine)};
    }
    if (header.has(rhdBlob))
        headerSize = blhSize < length ? blhSize : length;
    header.dataOffset = offset + headerSize;
    header.dataLength = length - headerSize;
    return header;
}

const Page* StoredRecordReader::relationPage(std::uint32_t number) {
    const Page* page = source_.page(number);
    if (!page || (*page)[pageTypeOffset] != dataPage ||
        bytes::u16(page->data() + dpgRelation) != relation_ ||
        (facts_.pagesNameThemselves() && bytes::u32(page->data() + pageNumberOffset) != number))
        return nullptr;
    return page;
}

bool StoredRecordReader::appendData(const Page& page, const SlotHeader& header, std::string& out) {
    const unsigned char* data = page.data() + header.dataOffset;
    if (header.has(rhdNotPacked)) {
        out.append(reinterpret_cast<const char*>(data), header.dataLength);
        return out.size() <= longestRecord;
    }
    return unpackRecord(data, header.dataLength, facts_.longCompressionRuns(), longestRecord, out);
}

std::optional<StoredVersion> StoredRecordReader::read(RecordPlace place, std::string* why) {
    const Page* page = relationPage(place.page);
    if (!page) {
        setWhy(why, "page " + std::to_string(place.page) + " is not a data page of the table");
        return std::nullopt;
    }
    const std::optional<SlotHeader> header = slotHeader(*page, place.slot, facts_);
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
    SlotHeader piece = *header;
    // A record cannot have more fragments than the file has pages.
    for (std::uint32_t hops = 0; piece.has(rhdIncomplete); ++hops) {
        const RecordPlace next = piece.fragment;
        const Page* fragmentPage = hops < source_.pageCount() ? relationPage(next.page) : nullptr;
        const std::optional<SlotHeader> fragment =
            fragmentPage ? slotHeader(*fragmentPage, next.slot, facts_) : std::nullopt;
        if (!fragment || !fragment->has(rhdFragment)) {
            setWhy(why, placeText(place) + ": fragment at " + placeText(next) + " is lost");
            return std::nullopt;
        }
        if (!appendData(*fragmentPage, *fragment, version.bytes)) {
            setWhy(why, placeText(place) + ": fragment at " + placeText(next) + " is not sound");
            return std::nullopt;
        }
        piece = *fragment;
    }
    return version;
}

} // namespace recovery
