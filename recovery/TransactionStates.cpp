/*
 * Finds each transaction's state in the transaction inventory pages, two bits a transaction. build
 * takes the TIP pages by sequence from RDB$PAGES, or rebuilds their order from each page's link to
 * the next. It keeps only pages whose type, self-number and states agree with the header page's
 * bounds, and writes a note for each page it drops. stateOf maps a transaction to its page by
 * sequence and rereads that page through the source on each call. Transactions on missing or
 * unsound pages are answered as committed but not known.
 */
#include "TransactionStates.h"

#include "Bytes.h"
#include "OnDiskLayout.h"
#include "PageMap.h"
#include "PageSource.h"

#include <set>

namespace recovery {
namespace {

using namespace layout;

TransactionState stateIn(const unsigned char* states, std::uint64_t index) {
    // Four states a byte, lowest bits first. Example: index 5 is in byte 1, bits 2 and 3.
    return TransactionState((states[index / 4] >> ((index % 4) * 2)) & 3);
}

// The TIP pages in their order, from the links between them: the chain starts at the page no
// other page names as its next. A broken chain leaves the pages after the break unplaced.
std::map<std::uint32_t, std::uint32_t> chainOf(const PageMap& map,
                                               std::vector<std::string>& notes) {
    std::map<std::uint32_t, std::uint32_t> next;
    std::set<std::uint32_t> named;
    for (const PageMap::InventoryPage& tip : map.transactionPages()) {
        next[tip.page] = tip.next;
        // A page number named as some page's next cannot start the chain; the last page names 0
        // (or a missing page) as its next.
        named.insert(tip.next);
    }
    std::vector<std::uint32_t> starts;
    for (const auto& [page, following] : next)
        if (!named.count(page))
            starts.push_back(page);
    std::map<std::uint32_t, std::uint32_t> ordered;
    // When every page is named by another, the pages form a loop with no start, and nothing is
    // placed.
    if (starts.empty())
        return ordered;
    if (starts.size() > 1)
        notes.push_back(
            "transaction inventory chain broken: only the pages before the break are placed");
    // Of several starts, the lowest page number is taken, as the map is ordered.
    std::uint32_t page = starts.front();
    // The walk ends at page 0, at a page not among the TIPs, or after as many steps as there are
    // pages plus one, so a loop cannot run forever.
    for (std::uint32_t sequence = 0; page && next.count(page) && sequence <= next.size();
         ++sequence) {
        ordered[sequence] = page;
        page = next[page];
    }
    return ordered;
}

} // namespace

TransactionStates
TransactionStates::build(PageSource& source, const DatabaseFacts& facts, const PageMap& map,
                         const std::map<std::uint32_t, std::uint32_t>& sequenceToPage) {
    TransactionStates states;
    states.source_ = &source;
    // Each byte after the page header holds four transactions.
    states.perPage_ = (facts.pageSize - tipStates) * 4;
    // Without a sound header both bounds stay 0, and the state check below is skipped.
    if (facts.headerSound) {
        states.oldestInteresting_ = facts.oldestTransaction.value_or(0);
        states.next_ = facts.nextTransaction.value_or(0);
    }
    std::map<std::uint32_t, std::uint32_t> pages = sequenceToPage;
    if (pages.empty()) {
        states.notes_.push_back("transaction inventory found by its page headers");
        pages = chainOf(map, states.notes_);
    }
    for (const auto& [sequence, number] : pages) {
        const Page* page = source.page(number);
        bool sound =
            page && (*page)[pageTypeOffset] == transactionPage &&
            (!facts.pagesNameThemselves() || bytes::u32(page->data() + pageNumberOffset) == number);
        if (sound && facts.headerSound) {
            const unsigned char* bits = page->data() + tipStates;
            const std::uint64_t first = std::uint64_t(sequence) * states.perPage_;
            // A wrong state anywhere makes the whole page unsound; the loop stops at the first
            // one.
            for (std::uint64_t i = 0; i < states.perPage_ && sound; ++i) {
                const std::uint64_t transaction = first + i;
                const TransactionState state = stateIn(bits, i);
                if (transaction > states.next_)
                    sound = state == TransactionState::Active;
                else if (transaction != 0 && transaction < states.oldestInteresting_)
                    sound = state == TransactionState::Committed || state == TransactionState::Dead;
            }
        }
        if (!sound) {
            ++states.unsoundPages_;
            states.notes_.push_back(
                "transaction inventory page " + std::to_string(number) + " (transactions from " +
                std::to_string(std::uint64_t(sequence) * states.perPage_) + ") is damaged");
            continue;
        }
        ++states.soundPages_;
        // Only pages that pass are kept, so stateOf falls back to "assumed committed" for the
        // rest.
        states.soundPagesBySequence_[sequence] = number;
    }
    return states;
}

StateAnswer TransactionStates::stateOf(std::uint64_t transaction) const {
    // Transaction 0 is the engine's own, always committed; and the header page's oldest
    // interesting transaction is the first that did not commit.
    if (transaction == 0 || transaction < oldestInteresting_)
        return {TransactionState::Committed, true};
    // A default-constructed instance has no pages and no size, and this avoids dividing by zero.
    if (perPage_ == 0)
        return {TransactionState::Committed, false};
    const auto found = soundPagesBySequence_.find(std::uint32_t(transaction / perPage_));
    const Page* page =
        found == soundPagesBySequence_.end() ? nullptr : source_->page(found->second);
    if (!page)
        return {TransactionState::Committed, false};
    // The state is read from the page every time; nothing is cached here.
    return {stateIn(page->data() + tipStates, transaction % perPage_), true};
}

} // namespace recovery
