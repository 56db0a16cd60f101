/*
 * Holds the business database's five tables with their columns in dump order, the names of its
 * indexes and foreign keys, and a lookup of a table by name. Each list is a function-local static
 * built once on first call, so callers get references that stay valid for the whole run, and
 * findTable returns pointers into that same vector.
 */
#include "BusinessTables.h"

namespace corpus {

// The order of the tables here is the order callers walk them in; runCopy pairs the i-th table
// with the i-th isql section, so reordering changes which output each table reads.
const std::vector<Table>& businessTables() {
    using K = ColumnKind;
    // Text and FixedText entries carry their length as a third field; Plain and Blob entries leave
    // it at 0.
    static const std::vector<Table> tables = {
        {"CUSTOMERS",
         {{"ID", K::Plain},
          {"NAME", K::Text, 60},
          {"EMAIL", K::Text, 80},
          {"CITY", K::Text, 40},
          {"STATE", K::FixedText, 2},
          {"CREDIT_LIMIT", K::Plain},
          {"CREATED_AT", K::Plain}}},
        {"PRODUCTS",
         {{"ID", K::Plain},
          {"SKU", K::Text, 20},
          {"TITLE", K::Text, 80},
          {"CATEGORY", K::FixedText, 4},
          {"PRICE", K::Plain},
          {"STOCK", K::Plain},
          {"WEIGHT_GRAMS", K::Plain}}},
        {"ORDERS",
         {{"ID", K::Plain},
          {"NUMBER", K::Plain},
          {"CUSTOMER_ID", K::Plain},
          {"ORDER_DATE", K::Plain},
          {"STATUS", K::FixedText, 1},
          {"TOTAL", K::Plain},
          {"NOTE", K::Text, 120},
          {"PLACED_AT", K::Plain}}},
        {"ORDER_ITEMS",
         {{"ID", K::Plain},
          {"ORDER_ID", K::Plain},
          {"LINE_NO", K::Plain},
          {"PRODUCT_ID", K::Plain},
          {"QUANTITY", K::Plain},
          {"UNIT_PRICE", K::Plain},
          {"DISCOUNT", K::Plain}}},
        {"DOCUMENTS",
         {{"ID", K::Plain},
          {"CUSTOMER_ID", K::Plain},
          {"TITLE", K::Text, 100},
          {"KIND", K::FixedText, 3},
          {"CREATED_AT", K::Plain},
          {"BODY", K::Blob}}},
    };
    return tables;
}

// A linear search by exact, case-sensitive name; a name not in the list gives nullptr, so callers
// must check it.
const Table* findTable(const std::string& name) {
    for (const Table& table : businessTables()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// Every table has a PK_ entry here, and the four FK_ names are the same as those in
// businessForeignKeys.
const std::vector<std::string>& businessIndexes() {
    static const std::vector<std::string> names = {
        "PK_CUSTOMERS",       "IX_CUSTOMERS_NAME",    "IX_CUSTOMERS_CITY",
        "PK_PRODUCTS",        "UX_PRODUCTS_SKU",      "PK_ORDERS",
        "FK_ORDERS_CUSTOMER", "IX_ORDERS_DATE",       "IX_ORDERS_PLACED_AT",
        "PK_ORDER_ITEMS",     "FK_ITEMS_ORDER",       "FK_ITEMS_PRODUCT",
        "PK_DOCUMENTS",       "FK_DOCUMENTS_CUSTOMER"};
    return names;
}

const std::vector<std::string>& businessForeignKeys() {
    static const std::vector<std::string> names = {"FK_ORDERS_CUSTOMER", "FK_ITEMS_ORDER",
                                                   "FK_ITEMS_PRODUCT", "FK_DOCUMENTS_CUSTOMER"};
    return names;
}

} // namespace corpus
