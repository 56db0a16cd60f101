#pragma once

#include "FirebirdTools.h"

#include <string>
#include <vector>

namespace corpus {

// The output of one group of statements run in a shared isql session.
struct SectionOutput {
    std::string text;
    bool complete = false; // every statement of it ran without error
    std::string error;
};

// Runs the groups of statements (each starting in list mode) in one isql-fb session without -b, so
// that a failing statement leaves the others' answers; each isql start costs a few tenths of a
// second, more than most of the queries. A group whose statements failed, or that isql never
// reached, is not complete.
std::vector<SectionOutput> runSections(const FirebirdTools& tools, const std::string& database,
                                       const std::vector<std::string>& sections);

} // namespace corpus
