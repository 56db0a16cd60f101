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

#include "AnalysisVerdict.h"

// A validation that did not end is no verdict of a sound database, and gfix -L's transactions
// in limbo are damage.
TEST_CASE("what Passo 1 found, from what its tools wrote") {
    const std::string limbo = "Transaction 9 is in limbo.\nTransaction 11 is in limbo.\n";
    AnalysisVerdict verdict = analysisVerdict(true, limbo, std::string());
    CHECK(verdict.finished);
    CHECK(verdict.damage == std::vector<DamageCount>{{DamageKind::LimboTransactions, 2}});
    CHECK(!verdict.foundNoDamage());
    CHECK(damageList(verdict.damage) == "2 transações em limbo (nem confirmadas nem desfeitas)");

    verdict = analysisVerdict(false, std::string(),
                              "database file appears corrupt ()\n-bad checksum\n\n");
    CHECK(!verdict.finished);
    CHECK(!verdict.foundNoDamage());
    CHECK(verdict.toolOutput == "database file appears corrupt ()\n-bad checksum");

    // Rows on the pages no committed transaction wrote, as the salvage program counted them.
    verdict = analysisVerdict(true, std::string(), std::string(),
                              "tabela\tPARENT\t0\t200\ntabela\tCHILD\t5\t3000\nresultado\tlido\n");
    CHECK(verdict.damage == std::vector<DamageCount>{{DamageKind::UncommittedRows, 3200}});

    // The console reached its end but the validation's log could not be read.
    CHECK(!analysisVerdict(true, std::string(), std::nullopt).finished);
    CHECK(analysisVerdict(true, std::string(), std::string()).foundNoDamage());
}
