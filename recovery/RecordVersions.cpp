#include "RecordVersions.h"

#include "OnDiskLayout.h"
#include "RecordCompression.h"

namespace recovery {
namespace {

VisibleVersion damaged(const std::string& why) {
    VisibleVersion result;
    result.outcome = VisibleVersion::Outcome::Damaged;
    result.why = why;
    return result;
}

} // namespace

VisibleVersion visibleVersion(StoredRecordReader& reader, const TransactionStates& states,
                              RecordPlace primary) {
    std::string why;
    std::optional<StoredVersion> version = reader.read(primary, &why);
    if (!version)
        return damaged(why);
    std::string newer; // the full record of the version read before, for differences
    bool differences = false;
    std::string uncommitted; // the newest version written, of a transaction that did not commit
    std::uint8_t uncommittedFormat = 0;
    std::string newest; // the primary version, when it holds data and did not commit
    std::uint8_t newestFormat = 0;
    // Each older version belongs to one record and is read once: one reached again ends the
    // walk, so a chain that loops or that two records share costs no more than its versions.
    for (std::uint32_t passed = 0;; ++passed) {
        const SlotHeader& header = version->header;
        std::string record;
        if (differences) {
            if (!applyDifferences(version->bytes, newer, record, longestRecord))
                return damaged("older version kept as differences has no sound newer version");
        } else {
            record = std::move(version->bytes);
        }
        const StateAnswer state = states.stateOf(header.transaction);
        if (state.committed()) {
            VisibleVersion result;
            result.outcome = header.has(layout::rhdDeleted) ? VisibleVersion::Outcome::Deleted
                                                            : VisibleVersion::Outcome::Row;
            result.bytes = std::move(record);
            result.format = header.format;
            result.transaction = header.transaction;
            result.stateKnown = state.known;
            result.versionsPassed = passed;
            if (passed > 0) {
                result.newestBytes = std::move(newest);
                result.newestFormat = newestFormat;
            }
            return result;
        }
        if (passed == 0 && !header.has(layout::rhdDeleted)) {
            newest = record;
            newestFormat = header.format;
        }
        if (uncommitted.empty() && !header.has(layout::rhdDeleted)) {
            uncommitted = record;
            uncommittedFormat = header.format;
        }
        if (header.back.page == 0) {
            VisibleVersion result;
            result.outcome = VisibleVersion::Outcome::NeverCommitted;
            result.transaction = header.transaction;
            result.versionsPassed = passed + 1;
            result.bytes = std::move(uncommitted);
            result.format = uncommittedFormat;
            return result;
        }
        newer = std::move(record);
        // The flag on a version says that the version behind it is kept as differences.
        differences = header.has(layout::rhdDelta) && !header.has(layout::rhdDeleted);
        const RecordPlace back = header.back;
        if (!reader.takePlace(back))
            return damaged("older version at page " + std::to_string(back.page) + " slot " +
                           std::to_string(back.slot) +
                           " was reached before (the chain of versions loops)");
        version = reader.read(back, &why);
        if (!version)
            return damaged("older version lost: " + why);
        if (!version->header.has(layout::rhdChain))
            return damaged("older version at page " + std::to_string(back.page) +
                           " is not marked as one");
    }
}

} // namespace recovery
