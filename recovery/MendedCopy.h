#pragma once

#include <string>
#include <vector>

namespace recovery {

struct MendedCopy {
    std::vector<std::string> mends; // in the operator's words; empty: no copy was made
    std::string error;              // why not, when something needed mending
};

// A copy of a damaged database, made only so that the engine opens it and gives its metadata,
// with what keeps the engine out mended: a lost or inconsistent header page (rebuilt from
// `headerModel`, a new database the same tools made with the same page size),
// lost transaction inventory pages (every transaction up to the newest taken as committed),
// in the system tables lost index roots (left with no index) and pointer-page slots that
// lead to no data page of their table (emptied), and the records of RDB$RELATIONS lost with a
// page, written anew (a system table's from `headerModel`, a user table's from its fields and
// formats). The user's pages are copied as they are, and the damaged file is only read. No
// copy is made when nothing of this is found.
MendedCopy writeMendedCopy(const std::string& damaged, const std::string& copy,
                           const std::string& headerModel);

} // namespace recovery
