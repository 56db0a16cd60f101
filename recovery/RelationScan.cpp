#include "RelationScan.h"

#include "OnDiskLayout.h"
#include "PageMap.h"

#include <algorithm>

namespace recovery {

void scanRelation(StoredRecordReader& reader, const TransactionStates& states, const PageMap& map,
                  std::uint16_t relation,
                  const std::function<void(RecordPlace, const VisibleVersion&)>& onRecord) {
    std::vector<PageMap::DataPage> pages = map.dataPages(relation);
    std::stable_sort(pages.begin(), pages.end(),
                     [](const PageMap::DataPage& a, const PageMap::DataPage& b) {
                         return a.sequence < b.sequence;
                     });
    constexpr std::uint16_t notPrimary = layout::rhdChain | layout::rhdFragment | layout::rhdBlob;
    std::vector<std::uint16_t> primaries;
    for (const PageMap::DataPage& data : pages) {
        const Page* page = reader.relationPage(data.page);
        if (!page)
            continue;
        primaries.clear();
        const std::uint16_t count = slotCount(*page);
        for (std::uint16_t slot = 0; slot < count; ++slot) {
            const std::optional<SlotHeader> header = slotHeader(*page, slot, reader.facts());
            if (header && !header->has(notPrimary))
                primaries.push_back(slot);
        }
        // The page may leave the page source while its records' versions are read.
        for (const std::uint16_t slot : primaries) {
            const RecordPlace place{data.page, slot};
            onRecord(place, visibleVersion(reader, states, place));
        }
    }
}

} // namespace recovery
