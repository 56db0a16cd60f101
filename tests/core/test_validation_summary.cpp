#include "ValidationSummary.h"

#include <doctest/doctest.h>

namespace {

using Errors = std::vector<DamageCount>;

} // namespace

// gfix's own output, as Firebird 2.5 to 5 print it (tabs and all).
TEST_CASE("what gfix's validation found") {
    struct Case {
        const char* name;
        const char* output;
        Errors errors;
        std::uint64_t warnings;
    };
    const Case cases[] = {
        {"nothing found: gfix prints nothing", "", {}, 0},
        {"three zeroed data pages, Firebird 3",
         "Summary of validation errors\n"
         "\tNumber of data page errors\t: 3\n"
         "\tNumber of database page errors\t: 3\n"
         "\tNumber of pointer page warnings\t: 3\n"
         "\tNumber of database page warnings\t: 3\n",
         {{DamageKind::DataPages, 3}},
         6},
        {"records, blobs and indexes",
         "Summary of validation errors\n\n"
         "\tNumber of record level errors\t: 2\n"
         "\tNumber of Blob page errors\t: 1\n"
         "\tNumber of index page errors\t: 14\n",
         {{DamageKind::Records, 2}, {DamageKind::BlobPages, 1}, {DamageKind::IndexPages, 14}},
         0},
        {"only the database's page count",
         "Summary of validation errors\n\tNumber of database page errors\t: 4\n",
         {{DamageKind::OtherPages, 4}},
         0},
        {"a count of 0 is nothing", "\tNumber of data page errors\t: 0\r\n", {}, 0},
        {"the transaction inventory, with Windows line ends",
         "Summary of validation errors\r\n\tNumber of transaction page errors\t: 1\r\n",
         {{DamageKind::TransactionPages, 1}},
         0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const ValidationSummary summary = parseValidationSummary(c.output);
        CHECK(summary.errors == c.errors);
        CHECK(summary.warnings == c.warnings);
    }
}

TEST_CASE("the damage in the operator's words") {
    CHECK(damageList({{DamageKind::DataPages, 1}}) == "1 página de dados");
    CHECK(
        damageList(
            {{DamageKind::DataPages, 3}, {DamageKind::Records, 2}, {DamageKind::IndexPages, 1}}) ==
        "3 páginas de dados, 2 registros e 1 página de índice");
}
