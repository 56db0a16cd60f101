#include "BlobReader.h"

#include "Bytes.h"
#include "OnDiskLayout.h"
#include "PageMap.h"
#include "PageSource.h"
#include "StoredRecord.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace recovery {
namespace {

using namespace layout;

// A segmented blob is kept as 16-bit lengths, each before its segment's bytes.
bool joinSegments(const std::string& stream, std::uint32_t length, std::string& out) {
    std::size_t at = 0;
    out.clear();
    while (at + 2 <= stream.size() && out.size() < length) {
        const auto* p = reinterpret_cast<const unsigned char*>(stream.data() + at);
        const std::size_t segment = bytes::u16(p);
        at += 2;
        if (stream.size() - at < segment)
            return false;
        out.append(stream, at, segment);
        at += segment;
    }
    return out.size() == length;
}

std::vector<std::uint32_t> pageNumbers(const unsigned char* data, std::size_t length) {
    std::vector<std::uint32_t> pages;
    for (std::size_t at = 0; at + 4 <= length; at += 4)
        pages.push_back(bytes::u32(data + at));
    return pages;
}

} // namespace

bool BlobReader::appendPage(std::uint32_t number, std::uint32_t lead, std::string& stream,
                            std::size_t most) {
    // A page listed twice is damage: each of a blob's pages holds a piece of it once.
    if (!pagesTaken_.insert(number).second)
        return false;
    const Page* page = source_.page(number);
    if (!page || (*page)[pageTypeOffset] != blobPage ||
        ((*page)[pageFlagsOffset] & blpPointers) != 0 ||
        bytes::u32(page->data() + blpLeadPage) != lead)
        return false;
    const std::size_t length = bytes::u16(page->data() + blpLength);
    if (blpData + length > page->size() || stream.size() + length > most)
        return false;
    stream.append(reinterpret_cast<const char*>(page->data() + blpData), length);
    return true;
}

value::Blob BlobReader::read(const unsigned char* id, std::int16_t subType) {
    value::Blob blob;
    blob.subType = subType;
    blob.complete = false;
    const std::uint16_t relation = bytes::u16(id);
    const std::uint64_t number = bytes::u32(id + 4) | (std::uint64_t(id[3]) << 32);
    const std::uint32_t perPage = (facts_.pageSize - dataPageStructSize) / (dpgSlotSize + rhdSize);
    const std::optional<std::uint32_t> pageNumber =
        map_.pageOfSequence(relation, std::uint32_t(number / perPage));
    if (!pageNumber)
        return blob;
    const Page* page = source_.page(*pageNumber);
    if (!page)
        return blob;
    const std::uint16_t slot = std::uint16_t(number % perPage);
    const std::optional<SlotHeader> header = slotHeader(*page, slot, facts_);
    if (!header || !header->has(rhdBlob))
        return blob;
    const unsigned char* head = page->data() + header->dataOffset - blhSize;
    const std::uint8_t level = head[blhLevel];
    const std::uint32_t length = bytes::u32(head + blhLength);
    const bool stream = (bytes::u16(head + blhFlags) & rhdStreamBlob) != 0;
    const std::uint32_t lead = bytes::u32(head + blhLeadPage);
    const std::uint32_t segments = bytes::u32(head + blhCount);
    // What the blob says it holds must fit the file and the limit; its pages are read only up
    // to that, each once.
    const std::uint64_t most = std::min<std::uint64_t>(largestBlob, source_.fileSize());
    if (length > most) {
        blob.overLimit = true;
        blob.declaredLength = length;
        return blob;
    }
    const std::size_t streamLength =
        std::size_t(std::min<std::uint64_t>(stream ? length : length + 2ull * segments, most));
    pagesTaken_.clear();
    // The page is copied: reading the blob's pages may push it out of the page source.
    const std::string clump(reinterpret_cast<const char*>(page->data() + header->dataOffset),
                            header->dataLength);
    const auto* clumpData = reinterpret_cast<const unsigned char*>(clump.data());
    std::string data;
    bool sound = true;
    // A lost page leaves its share of the blob as zero bytes, so that what the other pages hold
    // stays where it was.
    const auto appendOrFill = [&](std::uint32_t dataPage) {
        if (appendPage(dataPage, lead, data, streamLength))
            return;
        sound = false;
        data.append(std::min<std::size_t>(facts_.pageSize - blpData, streamLength - data.size()),
                    '\0');
    };
    if (level == 0) {
        data = clump.substr(0, std::min(clump.size(), streamLength));
    } else if (level == 1) {
        for (const std::uint32_t dataPage : pageNumbers(clumpData, clump.size())) {
            if (data.size() >= streamLength)
                break;
            appendOrFill(dataPage);
        }
    } else if (level == 2) {
        for (const std::uint32_t pointer : pageNumbers(clumpData, clump.size())) {
            if (data.size() >= streamLength)
                break;
            const Page* vector =
                pagesTaken_.insert(pointer).second ? source_.page(pointer) : nullptr;
            if (!vector || (*vector)[pageTypeOffset] != blobPage ||
                !((*vector)[pageFlagsOffset] & blpPointers)) {
                sound = false;
                break;
            }
            const std::size_t vectorLength = bytes::u16(vector->data() + blpLength);
            const std::vector<std::uint32_t> pages = pageNumbers(
                vector->data() + blpData, std::min(vectorLength, vector->size() - blpData));
            for (std::size_t i = 0; i < pages.size() && data.size() < streamLength; ++i)
                appendOrFill(pages[i]);
        }
    } else {
        return blob;
    }
    if (stream) {
        blob.complete = sound && data.size() >= length;
        data.resize(std::min<std::size_t>(data.size(), length));
        blob.bytes = std::move(data);
    } else {
        blob.complete = joinSegments(data, length, blob.bytes) && sound;
    }
    return blob;
}

} // namespace recovery
