#pragma once

#include "DatabaseFacts.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace recovery {

class PageSource;
class PageMap;

enum class TransactionState : std::uint8_t { Active = 0, Limbo = 1, Dead = 2, Committed = 3 };

// A transaction's state as the database tells it (known), or as the reader has to take it
// because the pages that would tell are lost or unsound (assumed committed).
struct StateAnswer {
    TransactionState state = TransactionState::Committed;
    bool known = false;
    bool committed() const { return state == TransactionState::Committed; }
};

// The transaction inventory pages (TIP): two bits a transaction. A page counts as sound when
// its header is a TIP's and its states agree with the header page: committed or dead below
// the oldest interesting transaction, nothing after the newest one started. Sound pages are
// read again through the page source when asked, so a long history costs no memory.
class TransactionStates {
public:
    // `sequenceToPage`: what RDB$PAGES says of the TIP pages, empty when it could not be read;
    // then the chain of the TIP pages found by their headers is followed instead.
    static TransactionStates build(PageSource& source, const DatabaseFacts& facts,
                                   const PageMap& map,
                                   const std::map<std::uint32_t, std::uint32_t>& sequenceToPage);

    StateAnswer stateOf(std::uint64_t transaction) const;

    TransactionStates() = default;
    TransactionStates(TransactionStates&&) = default;
    TransactionStates& operator=(TransactionStates&&) = default;

    std::uint32_t soundPages() const { return soundPages_; }
    std::uint32_t unsoundPages() const { return unsoundPages_; }
    const std::vector<std::string>& notes() const { return notes_; }

private:
    std::uint32_t perPage_ = 0;
    std::uint64_t oldestInteresting_ = 0; // 0 when the header is not sound
    std::uint64_t next_ = 0;
    PageSource* source_ = nullptr;
    std::map<std::uint32_t, std::uint32_t> soundPagesBySequence_;
    std::uint32_t soundPages_ = 0;
    std::uint32_t unsoundPages_ = 0;
    std::vector<std::string> notes_;
};

} // namespace recovery
