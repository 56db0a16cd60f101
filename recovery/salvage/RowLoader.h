#pragma once

#include "DatabaseFileReader.h"
#include "FirebirdRun.h"
#include "TargetSchema.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace salvage {

// What became of one table's rows.
struct TableTally {
    std::string name;
    std::uint64_t read = 0;     // rows the page reader got
    std::uint64_t loaded = 0;   // into the target
    std::uint64_t setAside = 0; // refused by the target, kept in the set-aside database
    std::uint64_t lost = 0;     // refused by the set-aside database too
    std::uint64_t unreadable =
        0; // records (or slots that held them) the page reader could not read
    std::uint64_t unreadablePages = 0; // data pages it could not read: their rows uncounted
    std::string readFailure;           // why the page reader's read of the table did not finish
    // Values not loaded exactly: arrays, infinities and NaNs as NULL, an unknown zone's time as
    // UTC, a blob with pages lost as what was read of it.
    std::uint64_t inexact = 0;
    std::uint64_t afterParents = 0; // loaded on a later pass, once their parent rows were in
    // Rows whose transaction's state was lost with the TIP: the newest version was taken.
    std::uint64_t assumedCommitted = 0;
    // Rows no version of which committed, by the inventory of transactions: kept in the
    // set-aside database only, never counted as the table's.
    std::uint64_t uncommittedAside = 0;
    std::map<std::string, std::uint64_t> reasons; // why rows were refused, and how many
    std::vector<std::string> notes;
};

// A generator whose value was lost, set from the columns it gives its values to.
struct RebuiltGenerator {
    std::string name;
    std::int64_t value = 0;
    std::string columns; // "ORDERS.NUMBER"; empty when none is known and the value was kept
};

struct LoadResult {
    std::vector<TableTally> tables;
    std::vector<RebuiltGenerator> rebuiltGenerators;
    std::string through; // what put the rows in: the client library, or isql and why
    bool setAsideMade = false;
    std::string error; // empty when the load ran to its end
    bool ok() const { return error.empty(); }
};

// Where the load keeps its scripts, and the set-aside database it makes when a row is refused.
struct LoadPlaces {
    std::string target;
    std::string setAside;   // made only when needed, never over a file
    std::string workFolder; // the scripts go in here
    int setAsidePageSize = 8192;
};

// Every row of every table of the target's schema that the reader has, inserted through isql
// with the target's triggers inactive (active again at the end): parents before children,
// rows refused for a missing parent tried again while some go in, the rest into the set-aside
// database with the reason. `generators` are set in the target once the rows are in; one whose
// value was lost gets the largest value of the columns it feeds.
LoadResult loadRows(const FirebirdRun& tools, recovery::DatabaseFileReader& reader,
                    const TargetSchema& schema, const GeneratorValues& generators,
                    const LoadPlaces& places);

} // namespace salvage
