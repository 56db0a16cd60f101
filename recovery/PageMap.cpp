/*
 * Scans every page once by its own header, sorting data, transaction and pointer pages and
 * dropping the rest. On ODS 12 and later a page that names another number is skipped. For each
 * kept page it asks the page inventory whether the page is free, keeping a single inventory page
 * loaded at a time. Free data pages are held aside and taken back only when an in-use pointer page
 * of their relation lists them at their own sequence, after the pass, since a pointer page may
 * come after the pages it lists. Lookups by sequence and the lost-page list are worked out later
 * from what the pass recorded.
 */
#include "PageMap.h"

#include "Bytes.h"
#include "OnDiskLayout.h"
#include "PageSource.h"

#include <set>

namespace recovery {
namespace {

using namespace layout;

// The page inventory page that describes page `number`: the first is page 1, the n-th the
// last page of the range before its own.
struct Inventory {
    std::uint32_t pagesPerPage;
    int bitsOffset;
    // Worked example: pageSize 4096, ODS 12 gives (4096 - 28) * 8 = 32544 pages an inventory page;
    // page 100 maps to page 1, page 40000 (sequence 1) to 32543.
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
    // Starts at 0, which pageFor never returns, so the first lookup always reads an inventory
    // page.
    std::uint32_t inventoryNumber = 0;
    bool inventorySound = false;
    const auto isFree = [&](std::uint32_t number, bool* known) -> bool {
        const std::uint32_t wanted = inventory.pageFor(number);
        if (wanted != inventoryNumber) {
            inventoryNumber = wanted;
            // The loaded inventory page is kept until a page of another range is asked about, so a
            // sequential pass reads each inventory page once.
            inventorySound = source.readUncached(wanted, inventoryPage) &&
                             inventoryPage[pageTypeOffset] == layout::inventoryPage &&
                             (!facts.pagesNameThemselves() ||
                              bytes::u32(inventoryPage.data() + pageNumberOffset) == wanted);
        }
        *known = inventorySound;
        // With no readable inventory page the page is taken as in use, and *known tells the caller
        // so.
        if (!inventorySound)
            return false;
        const std::uint32_t bit = number % inventory.pagesPerPage;
        return (inventoryPage[std::size_t(inventory.bitsOffset) + bit / 8] >> (bit % 8)) & 1;
    };

    const std::uint32_t perPointerPage = dataPagesPerPointerPage(facts.pageSize, facts.odsMajor);

    Page page;
    const std::uint32_t count = source.pageCount();
    for (std::uint32_t number = 1; number < count; ++number) {
        if (!source.readUncached(number, page))
            break;
        ++map.pagesLookedAt_;
        const std::uint8_t type = page[pageTypeOffset];
        if (type != dataPage && type != transactionPage && type != pointerPage)
            continue;
        // A pointer page that names another number is skipped without being counted as misplaced.
        if (facts.pagesNameThemselves() && bytes::u32(page.data() + pageNumberOffset) != number) {
            if (type != pointerPage)
                ++map.misplacedPages_;
            continue;
        }
        bool known = false;
        const bool free = isFree(number, &known);
        if (type == pointerPage) {
            const std::uint16_t slots = bytes::u16(page.data() + ppgCount);
            // A slot count beyond what the page can hold drops the whole pointer page, so its
            // listings vouch for nothing.
            if (slots > perPointerPage)
                continue;
            const std::uint16_t relation = bytes::u16(page.data() + ppgRelation);
            // Example: 4096-byte ODS 12 pages hold (4064 * 8 / 40) & ~7 = 808 slots, so pointer
            // page sequence 2 starts at 1616 and its slot 5 is sequence 1621.
            const std::uint32_t first = bytes::u32(page.data() + ppgSequence) * perPointerPage;
            PointerPage& pointers = map.pointerPages_[number];
            pointers.relation = relation;
            // Empty slots are skipped but each listed page keeps the sequence of its own slot, so
            // gaps do not shift later sequences.
            for (std::uint16_t slot = 0; slot < slots; ++slot)
                if (const std::uint32_t listed = bytes::u32(page.data() + ppgPages + 4 * slot))
                    pointers.listed.emplace_back(listed, first + slot);
            // Every sound pointer page is recorded, but only one not marked free can vouch for
            // pages; one whose inventory is unreadable counts as in use.
            if (!free)
                map.pointerPagesInUse_.insert(number);
            continue;
        }
        DataPage data;
        data.page = number;
        data.sequence = bytes::u32(page.data() + dpgSequence);
        data.orphan = (page[pageFlagsOffset] & 1) != 0; // dpg_orphan
        const std::uint16_t relation = bytes::u16(page.data() + dpgRelation);
        // Free pages stay out of the relation's data pages; a free data page is kept in freed_ for
        // admitListedBy, a free transaction page is dropped.
        if (free) {
            if (type == dataPage)
                map.freed_[{relation, number}] = data;
            continue;
        }
        if (!known)
            ++map.pagesWithoutInventory_;
        if (type == transactionPage) {
            map.transactionPages_.push_back({number, bytes::u32(page.data() + tipNext)});
            continue;
        }
        map.dataPages_[relation].push_back(data);
    }
    // Run after the pass, because a pointer page can lie after the data pages it lists.
    map.admitListedBy(map.pointerPagesInUse_);
    return map;
}

// A data page the inventory marks free is the table's when a pointer page of the table that
// is in use lists it at its own sequence, whatever the inventory says: gfix's validation frees
// the pages, pointer pages too, of records it takes as a dead transaction's. A dropped
// table's pages go with their pointer pages and with its rows of RDB$PAGES.
void PageMap::admitListedBy(const std::set<std::uint32_t>& pointerPages) {
    // Numbers absent from pointerPages_ are ignored, so any set of page numbers may be passed.
    for (const std::uint32_t number : pointerPages) {
        const auto pointers = pointerPages_.find(number);
        if (pointers == pointerPages_.end())
            continue;
        for (const auto& [listed, sequence] : pointers->second.listed) {
            const auto data = freed_.find({pointers->second.relation, listed});
            // The free page must belong to the pointer page's relation and carry the very sequence
            // of the slot listing it.
            if (data == freed_.end() || data->second.sequence != sequence)
                continue;
            dataPages_[pointers->second.relation].push_back(data->second);
            // The relation's sequence lookup is dropped so pageOfSequence rebuilds it with the
            // taken-in page.
            bySequence_.erase(pointers->second.relation);
            // Leaving freed_ keeps the page from being taken in twice and from being counted by
            // freeDataPagesSkipped.
            freed_.erase(data);
            ++freeDataPagesKept_;
        }
    }
}

std::vector<PageMap::ListedPage> PageMap::lostDataPages(std::uint16_t relation) const {
    std::set<std::uint32_t> present;
    for (const DataPage& data : dataPages(relation))
        present.insert(data.page);
    std::vector<ListedPage> lost;
    for (const std::uint32_t number : pointerPagesInUse_) {
        // at() finds every number here, since a page enters pointerPagesInUse_ only after its
        // entry in pointerPages_ is made.
        const PointerPage& pointers = pointerPages_.at(number);
        if (pointers.relation != relation)
            continue;
        for (const auto& [listed, sequence] : pointers.listed)
            if (!present.count(listed) && !freed_.count({relation, listed}))
                lost.push_back({listed, number});
    }
    return lost;
}

std::uint32_t PageMap::freeDataPagesSkipped() const {
    return std::uint32_t(freed_.size());
}

const std::vector<PageMap::DataPage>& PageMap::dataPages(std::uint16_t relation) const {
    // An unknown relation yields this shared empty list, so the returned reference is always
    // valid.
    static const std::vector<DataPage> none;
    const auto found = dataPages_.find(relation);
    return found == dataPages_.end() ? none : found->second;
}

std::vector<std::uint16_t> PageMap::relations() const {
    std::vector<std::uint16_t> ids;
    // Only relations that have data pages in use appear, in ascending order.
    for (const auto& [id, pages] : dataPages_)
        ids.push_back(id);
    return ids;
}

std::optional<std::uint32_t> PageMap::pageOfSequence(std::uint16_t relation,
                                                     std::uint32_t sequence) const {
    auto built = bySequence_.find(relation);
    // Built on first use per relation and kept, which is why bySequence_ is mutable.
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
