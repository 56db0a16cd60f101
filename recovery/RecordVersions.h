#pragma once

#include "StoredRecord.h"
#include "TransactionStates.h"

#include <cstdint>
#include <string>

namespace recovery {

// What a record's chain of versions comes to: the newest version whose transaction committed.
struct VisibleVersion {
    enum class Outcome {
        Row,            // `bytes` is the record
        Deleted,        // the newest committed version is a deletion
        NeverCommitted, // no version of it committed: inserted by a transaction that did not;
                        // `bytes` is its newest version with data (empty when none has)
        Damaged,        // a version or fragment needed is lost; `why` says which
    };
    Outcome outcome = Outcome::Damaged;
    std::string bytes;
    std::uint8_t format = 0;
    std::uint64_t transaction = 0;
    bool stateKnown = true;           // the transaction's state was read, not assumed
    std::uint32_t versionsPassed = 0; // newer versions of transactions that did not commit
    // Row only, when newer versions were passed: the newest version, if it holds data. The
    // inventory that says its transaction did not commit may be what was damaged.
    std::string newestBytes;
    std::uint8_t newestFormat = 0;
    std::string why;
};

// Walks from a record's primary version to older ones, rebuilding each older version kept as
// differences from the newer one, until a committed version.
VisibleVersion visibleVersion(StoredRecordReader& reader, const TransactionStates& states,
                              RecordPlace primary);

} // namespace recovery
