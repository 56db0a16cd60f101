/*
 * Visits every primary record of a relation, page by page, and reports what it cannot read. Data
 * pages are taken in sequence order. Pages the pointer pages list, but the map does not hold as
 * data pages, are reported first. On each page the slots are checked and the primaries gathered;
 * each primary is then resolved through visibleVersion and passed to onRecord. Every loss goes to
 * onLoss when one is given.
 */
#include "RelationScan.h"

#include "Bytes.h"
#include "OnDiskLayout.h"
#include "PageMap.h"

#include <algorithm>

namespace recovery {
namespace {

std::string placeText(RecordPlace place) {
    return "page " + std::to_string(place.page) + " slot " + std::to_string(place.slot);
}

// A record whose every byte is zero is a torn or zeroed line, not a record: it would read as
// a committed row of transaction 0 in format 0.
bool zeroed(const Page& page, std::uint16_t slot) {
    // Called only after slotHeader accepted the slot, so offset and length lie within the page; a
    // slot of length 0 counts as zeroed, since an empty range has no nonzero byte.
    const unsigned char* entry = page.data() + layout::dpgSlots + slot * layout::dpgSlotSize;
    const std::size_t offset = bytes::u16(entry);
    const std::size_t length = bytes::u16(entry + 2);
    const unsigned char* record = page.data() + offset;
    return std::all_of(record, record + length, [](unsigned char b) { return b == 0; });
}

} // namespace

void scanRelation(StoredRecordReader& reader, const TransactionStates& states, const PageMap& map,
                  std::uint16_t relation,
                  const std::function<void(RecordPlace, const VisibleVersion&)>& onRecord,
                  const std::function<void(const ScanLoss&)>& onLoss) {
    const auto lost = [&](ScanLoss::Kind kind, RecordPlace place, std::string why) {
        // Without onLoss, losses are dropped and the scan goes on all the same.
        if (onLoss)
            onLoss({kind, place, std::move(why)});
    };
    std::vector<PageMap::DataPage> pages = map.dataPages(relation);
    // The stable sort keeps the map's order among pages of equal sequence.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const PageMap::DataPage& a, const PageMap::DataPage& b) {
                         return a.sequence < b.sequence;
                     });
    for (const PageMap::ListedPage& listed : map.lostDataPages(relation))
        lost(ScanLoss::Kind::Page, {listed.page, 0},
             "page " + std::to_string(listed.page) + ", which pointer page " +
                 std::to_string(listed.pointerPage) +
                 " lists for the table, is not one of its data pages");
    constexpr std::uint16_t notPrimary = layout::rhdChain | layout::rhdFragment | layout::rhdBlob;
    std::vector<std::uint16_t> primaries;
    reader.forgetPlaces();
    for (const PageMap::DataPage& data : pages) {
        const Page* page = reader.relationPage(data.page);
        if (!page) {
            lost(ScanLoss::Kind::Page, {data.page, 0},
                 "page " + std::to_string(data.page) +
                     " could not be read again as a data page"
                     " of the table");
            continue;
        }
        primaries.clear();
        const std::uint16_t stored = storedSlotCount(*page);
        // A stored count that reaches into the records is reported as Told, not as a loss; the
        // scan then reads only the smaller count.
        const std::uint16_t count = slotCount(*page);
        // A count whose slot directory reaches into the records it points at: the slots
        // before the lowest record are the page's, and what lies past them is records' bytes.
        if (count != stored)
            lost(ScanLoss::Kind::Told, {data.page, 0},
                 "page " + std::to_string(data.page) + ": its slot count " +
                     std::to_string(stored) + " reaches into its records; read as " +
                     std::to_string(count));
        for (std::uint16_t slot = 0; slot < count; ++slot) {
            if (!slotInUse(*page, slot))
                continue;
            const std::optional<SlotHeader> header = slotHeader(*page, slot, reader.facts(), count);
            if (!header) {
                lost(ScanLoss::Kind::Slot, {data.page, slot},
                     placeText({data.page, slot}) + ": its offset or length does not fit the page");
                continue;
            }
            if (zeroed(*page, slot)) {
                lost(ScanLoss::Kind::Slot, {data.page, slot},
                     placeText({data.page, slot}) + ": its record's bytes are all zeros");
                continue;
            }
            // Fragments, older versions and blob slots are left for the readers that reach them
            // from their owners.
            if (!header->has(notPrimary))
                primaries.push_back(slot);
        }
        // The page may leave the page source while its records' versions are read.
        for (const std::uint16_t slot : primaries) {
            const RecordPlace place{data.page, slot};
            // Each record's whole chain is walked here, and the reader may load other pages before
            // the next primary; the slots were gathered first for that reason.
            onRecord(place, visibleVersion(reader, states, place));
        }
    }
}

} // namespace recovery
