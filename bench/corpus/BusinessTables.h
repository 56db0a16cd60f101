#pragma once

#include <string>
#include <vector>

namespace corpus {

// The columns of the business database as the dump reads them: numbers, dates and timestamps
// as isql prints them, strings and blobs as the hex of their bytes.
enum class ColumnKind { Plain, Text, FixedText, Blob };

struct Column {
    std::string name;
    ColumnKind kind;
    int length = 0; // of Text and FixedText
};

// Every table's first column is ID INTEGER, its primary key.
struct Table {
    std::string name;
    std::vector<Column> columns;
};

const std::vector<Table>& businessTables();
const Table* findTable(const std::string& name);

// The 14 indexes of the user tables, and the 4 foreign keys among them.
const std::vector<std::string>& businessIndexes();
const std::vector<std::string>& businessForeignKeys();

inline const std::string orderNumberGenerator = "GEN_ORDER_NUMBER";
inline const std::string orderNumberTrigger = "TR_ORDERS_NUMBER";
inline const std::string customerTotalsProcedure = "P_CUSTOMER_TOTALS";
inline const std::string orderSummaryView = "V_ORDER_SUMMARY";

} // namespace corpus
