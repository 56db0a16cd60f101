#pragma once

#include "DatabaseFacts.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace recovery {

class PageSource;

// Every page of the file looked at once, by its own header: which data pages belong to which
// relation, and where the transaction inventory is. Pointer pages and RDB$PAGES are not
// needed, so a damaged one loses nothing; a pointer page only vouches for the data pages it
// lists when the page inventory calls them free.
class PageMap {
public:
    struct DataPage {
        std::uint32_t page = 0;
        std::uint32_t sequence = 0; // within the relation
        bool orphan = false;        // holds only the tail of a long record
    };
    // A page a pointer page in use lists for its relation.
    struct ListedPage {
        std::uint32_t page = 0;
        std::uint32_t pointerPage = 0;
    };
    struct InventoryPage {
        std::uint32_t page = 0;
        std::uint32_t next = 0;
    };

    // One sequential pass over the file.
    static PageMap build(PageSource& source, const DatabaseFacts& facts);

    const std::vector<DataPage>& dataPages(std::uint16_t relation) const;
    // Pages that the relation's pointer pages in use list, which are not its data pages: lost
    // (zeroed, overwritten, or past the file's end), with whatever rows they held.
    std::vector<ListedPage> lostDataPages(std::uint16_t relation) const;
    std::vector<std::uint16_t> relations() const;
    // The data page of the relation that holds the given sequence, for blob and record numbers.
    std::optional<std::uint32_t> pageOfSequence(std::uint16_t relation,
                                                std::uint32_t sequence) const;
    const std::vector<InventoryPage>& transactionPages() const { return transactionPages_; }

    std::uint32_t pagesLookedAt() const { return pagesLookedAt_; }
    // Data pages left out because the page inventory marks them free and no pointer page in
    // use lists them: what is on them was deleted and must not come back.
    std::uint32_t freeDataPagesSkipped() const;
    // Data pages the inventory marks free that their table's pointer page still lists: read.
    std::uint32_t freeDataPagesKept() const { return freeDataPagesKept_; }
    // Takes in the free data pages these pointer pages list (RDB$PAGES names them, though the
    // inventory calls them free too).
    void admitListedBy(const std::set<std::uint32_t>& pointerPages);
    // Data pages whose header names another page number: out of place, left out.
    std::uint32_t misplacedPages() const { return misplacedPages_; }
    // Pages the page inventory could not vouch for, its own page being unreadable.
    std::uint32_t pagesWithoutInventory() const { return pagesWithoutInventory_; }

private:
    std::map<std::uint16_t, std::vector<DataPage>> dataPages_;
    mutable std::map<std::uint16_t, std::map<std::uint32_t, std::uint32_t>> bySequence_;
    std::vector<InventoryPage> transactionPages_;
    std::uint32_t pagesLookedAt_ = 0;
    struct PointerPage {
        std::uint16_t relation = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> listed; // data page, sequence
    };
    std::map<std::uint32_t, PointerPage> pointerPages_;
    std::set<std::uint32_t> pointerPagesInUse_;
    std::map<std::pair<std::uint16_t, std::uint32_t>, DataPage> freed_; // relation, page
    std::uint32_t freeDataPagesKept_ = 0;
    std::uint32_t misplacedPages_ = 0;
    std::uint32_t pagesWithoutInventory_ = 0;
};

} // namespace recovery
