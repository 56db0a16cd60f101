#pragma once

#include "FirebirdRun.h"

#include <cstdint>
#include <string>
#include <vector>

namespace salvage {

// A column a generator gives its values to: an identity column, or one a trigger sets from
// NEXT VALUE FOR or GEN_ID with a positive step.
struct GeneratorFeed {
    std::string generator, table, column;
};

// The assignments `NEW.column = GEN_ID(generator, n)` and `NEW.column = NEXT VALUE FOR
// generator` in a trigger's source.
std::vector<GeneratorFeed> feedsInTriggerSource(const std::string& table,
                                                const std::string& source);

// By the database's identity columns and its triggers' sources.
std::vector<GeneratorFeed> readGeneratorFeeds(const FirebirdRun& tools, const std::string& database,
                                              const std::string& scratchScript);

// PSQL for an EXECUTE BLOCK that declares V BIGINT: each generator set to the largest value
// its columns hold, where it feeds any; one whose columns cannot be read is left as it is.
std::string settingFromColumns(const std::string& generator,
                               const std::vector<GeneratorFeed>& feeds);

// "ORDERS.NUMBER, ..." for the operator.
std::string columnsFedBy(const std::string& generator, const std::vector<GeneratorFeed>& feeds);

} // namespace salvage
