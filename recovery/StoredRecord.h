#pragma once

#include "DatabaseFacts.h"
#include "PageSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

namespace recovery {

// No record is longer than this once unpacked (Firebird 5's limit is 1 MB).
inline constexpr std::size_t longestRecord = std::size_t(1) << 20;

// Where a record (or one of its fragments, versions or blobs) is: a data page and a slot.
struct RecordPlace {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
};

// The header of what one slot of a data page holds, and where its bytes are on the page.
struct SlotHeader {
    std::uint16_t flags = 0;
    std::uint64_t transaction = 0;
    RecordPlace back;     // older version; page 0 when none
    RecordPlace fragment; // next fragment, when flags has rhdIncomplete
    std::uint8_t format = 0;
    std::size_t dataOffset = 0; // within the page
    std::size_t dataLength = 0;
    bool has(std::uint16_t flag) const { return (flags & flag) != 0; }
};

// The slots of a data page: its count, unless the slot directory it gives would reach into the
// records its own slots point at (or past the page), and then as many slots as lie before them.
std::uint16_t slotCount(const Page& page);
// The count the page itself gives, before that check.
std::uint16_t storedSlotCount(const Page& page);
// None for an empty slot, or one whose offset and length do not fit the page; `count` is the
// page's slotCount().
std::optional<SlotHeader> slotHeader(const Page& page, std::uint16_t slot,
                                     const DatabaseFacts& facts, std::uint16_t count);
inline std::optional<SlotHeader> slotHeader(const Page& page, std::uint16_t slot,
                                            const DatabaseFacts& facts) {
    return slotHeader(page, slot, facts, slotCount(page));
}
// The slot points at something (an empty slot has offset 0).
bool slotInUse(const Page& page, std::uint16_t slot);

// One version of a record, its fragments joined and unpacked. An older version whose newer
// version has rhdDelta set holds only differences from that newer version.
struct StoredVersion {
    SlotHeader header;
    std::string bytes;
};

// Reads record versions through the page source, following fragment pointers. Checks that
// every page reached is a data page of the relation and every fragment is marked one.
class StoredRecordReader {
public:
    StoredRecordReader(PageSource& source, const DatabaseFacts& facts, std::uint16_t relation)
        : source_(source), facts_(facts), relation_(relation) {}

    // The version at the place; none when the slot is empty or the record is damaged (why
    // goes to *why).
    std::optional<StoredVersion> read(RecordPlace place, std::string* why = nullptr);

    // Places reached as another record's fragment or older version, for one scan: each may be
    // reached once, as each belongs to one record. False when it was reached before.
    bool takePlace(RecordPlace place);
    void forgetPlaces() { taken_.clear(); }

    const DatabaseFacts& facts() const { return facts_; }

    // The data page at the place, when it is one of the relation's.
    const Page* relationPage(std::uint32_t page);

private:
    bool appendData(const Page& page, const SlotHeader& header, std::string& out);
    std::optional<SlotHeader> headerAt(const Page& page, RecordPlace place);

    PageSource& source_;
    const DatabaseFacts& facts_;
    std::uint16_t relation_;
    std::unordered_set<std::uint64_t> taken_;
    std::uint32_t countedPage_ = 0; // the page whose slots were last counted, and how many
    std::uint16_t counted_ = 0;
};

} // namespace recovery
