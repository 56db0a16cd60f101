#include "PageMap.h"

#include "Bytes.h"
#include "OnDiskLayout.h"
#include "PageSource.h"

namespace recovery {
namespace {

using namespace layout;

// The page inventory page that describes page `number`: the first is page 1, the n-th the
// last page of the range before its own.
struct Inventory {
    std::uint32_t pagesPerPage;
    int bitsOffset;
    std::uint32_t pageFor(std::uint32_t number) const {
        const std::uint32_t sequence = number / pagesPerPage;
        return sequence == 0 ? 1 : sequence * pagesPerPage - 1;
    }
};

} // namespace

PageMap PageMap::build(PageSource& source, const DatabaseFacts& facts) {
    PageMap map;
    const Inventory inventory{
        (facts.pageSize - std::uint32_t(facts.odsMajor >= 12 ? pipBits : pipBitsOds11)) * 8,
        facts.odsMajor >= 12 ? pipBits : pipBitsOds11};
    // The inventory page of a range comes before the range, so one pass sees it first.
    Page inventoryPage;
    std::uint32_t inventoryNumber = 0;
    bool inventorySound = false;
    const auto isFree = [&](std::uint32_t number, bool* known) -> bool {
        const std::uint32_t wanted = inventory.pageFor(number);
        if (wanted != inventoryNumber) {
            inventoryNumber = wanted;
            inventorySound = source.readUncached(wanted, inventoryPage) &&
                             inventoryPage[pageTypeOffset] == layout::inventoryPage &&
                             (!facts.pagesNameThemselves() ||
                              bytes::u32(inventoryPage.data() + pageNumberOffset) == wanted);
        }
        *known = inventorySound;
        if (!inventorySound)
            return false;
        const std::uint32_t bit = number % inventory.pagesPerPage;
        return (inventoryPage[std::size_t(inventory.bitsOffset) + bit / 8] >> (bit % 8)) & 1;
    };

    Page page;
    const std::uint32_t count = source.pageCount();
    for (std::uint32_t number = 1; number < count; ++number) {
        if (!source.readUncached(number, page))
            break;
        ++map.pagesLookedAt_;
        const std::uint8_t type = page[pageTypeOffset];
        if (type != dataPage && type != transactionPage)
            continue;
        if (facts.pagesNameThemselves() && bytes::u32(page.data() + pageNumberOffset) != number) {
            ++map.misplacedPages_;
            continue;
        }
        bool known = false;
        if (isFree(number, &known)) {
            if (type == dataPage)
                ++map.freeDataPagesSkipped_;
            continue;
        }
        if (!known)
            ++map.pagesWithoutInventory_;
        if (type == transactionPage) {
            map.transactionPages_.push_back({number, bytes::u32(page.data() + tipNext)});
            continue;
        }
        DataPage data;
        data.page = number;
        data.sequence = bytes::u32(page.data() + dpgSequence);
        data.orphan = (page[pageFlagsOffset] & 1) != 0; // dpg_orphan
        map.dataPages_[bytes::u16(page.data() + dpgRelation)].push_back(data);
    }
    return map;
}

const std::vector<PageMap::DataPage>& PageMap::dataPages(std::uint16_t relation) const {
    static const std::vector<DataPage> none;
    const auto found = dataPages_.find(relation);
    return found == dataPages_.end() ? none : found->second;
}

std::vector<std::uint16_t> PageMap::relations() const {
    std::vector<std::uint16_t> ids;
    for (const auto& [id, pages] : dataPages_)
        ids.push_back(id);
    return ids;
}

std::optional<std::uint32_t> PageMap::pageOfSequence(std::uint16_t relation,
                                                     std::uint32_t sequence) const {
    auto built = bySequence_.find(relation);
    if (built == bySequence_.end()) {
        std::map<std::uint32_t, std::uint32_t> pages;
        for (const DataPage& data : dataPages(relation))
            if (!data.orphan)
                pages.emplace(data.sequence, data.page);
        built = bySequence_.emplace(relation, std::move(pages)).first;
    }
    const auto found = built->second.find(sequence);
    if (found == built->second.end())
        return std::nullopt;
    return found->second;
}

} // namespace recovery
