#pragma once

#include "FirebirdTools.h"

#include <map>
#include <string>
#include <vector>

// A database made with a version's own isql, holding what the page reader must get back:
// every type the version has, NULLs, records long enough to be split into fragments, small
// and large blobs, rows updated and deleted, and the rows as isql selected them.
namespace recovery_test {

// A row as text, one entry per column in the table's order; see SampleDatabase.cpp for how
// each type is written.
using ExpectedRow = std::vector<std::string>;

struct SampleDatabase {
    // Every transaction committed.
    std::string committedPath;
    // The same, then a transaction that updated, deleted and inserted rows and was rolled
    // back without undo: its versions stay in the file, marked dead in the TIP.
    std::string withDeadTransactionPath;
    std::map<std::string, std::vector<ExpectedRow>> rows; // by table, as isql selected them
    std::map<std::string, int> relationIds;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Makes both files in `folder`. `largeBlobBytes`: the length of the largest blob.
SampleDatabase makeSampleDatabase(const FirebirdTools& tools, const std::string& folder,
                                  int pageSize, int largeBlobBytes);

// The text of the large blob of a BLOBS row, as the script builds it.
std::string largeBlobText(int id, int largeBlobBytes);

// Tables and how many of their first columns are compared as text.
std::vector<std::string> sampleTables();

} // namespace recovery_test
