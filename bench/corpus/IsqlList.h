#pragma once

#include "FirebirdTools.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corpus {

// One row of isql's list mode: column name to the value as printed.
using ListRecord = std::map<std::string, std::string>;

// isql's list-mode output (SET LIST ON) cut into rows; lines that are no column are passed over.
std::vector<ListRecord> parseListOutput(const std::string& output);

// Runs the statements with SET LIST ON and returns the rows of all of them; nullopt, with
// *error, when isql fails.
std::optional<std::vector<ListRecord>> queryList(const FirebirdTools& tools,
                                                 const std::string& database,
                                                 const std::string& statements, std::string* error);

} // namespace corpus
