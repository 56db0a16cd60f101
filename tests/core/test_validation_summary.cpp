/*
 * Tests how Firebird tool output becomes damage. parseValidationSummary turns gfix's validation
 * summary into counts per DamageKind and a total of warnings, and damageList words those counts
 * for the operator. analysisVerdict combines whether the console ended, the limbo listing, the
 * validation log and a salvage listing into an AnalysisVerdict. releaseOfToolOutput, releaseOpens
 * and structureText match a tool release against a database file's on-disk structure.
 */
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
    // Warnings of every kind are added together: 3 + 3 = 6. In the Firebird 3 case the database
    // page errors add nothing beside the data page errors; alone, as in the fourth case, they
    // become OtherPages.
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
    // One of a kind takes the singular; the last two items are joined with 'e' and the earlier
    // ones with commas.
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
    // Each 'is in limbo' line counts one transaction, so two lines give LimboTransactions 2.
    const std::string limbo = "Transaction 9 is in limbo.\nTransaction 11 is in limbo.\n";
    AnalysisVerdict verdict = analysisVerdict(true, limbo, std::string());
    CHECK(verdict.finished);
    CHECK(verdict.damage == std::vector<DamageCount>{{DamageKind::LimboTransactions, 2}});
    CHECK(!verdict.foundNoDamage());
    CHECK(damageList(verdict.damage) == "2 transações em limbo (nem confirmadas nem desfeitas)");

    // A console that did not end gives an unfinished verdict, which keeps the tool's output with
    // the trailing blank lines removed.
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
    // An empty log that was read means a finished validation with no damage.
    CHECK(analysisVerdict(true, std::string(), std::string()).foundNoDamage());
}

#include "ToolsAndDatabase.h"

// Which tools open which file: gfix's own words for its release, and the structures each
// release opens.
TEST_CASE("the tools' release against the file's structure") {
    // The release comes from the V part of gfix's version line, with or without a trailing
    // newline; text with no version gives nothing.
    const std::optional<FirebirdRelease> linux30 =
        releaseOfToolOutput("gfix version LI-V3.0.11.33637 Firebird 3.0\n");
    REQUIRE(linux30);
    CHECK(linux30->major == 3);
    CHECK(linux30->minor == 0);
    const std::optional<FirebirdRelease> windows25 =
        releaseOfToolOutput("gfix version WI-V2.5.9.27156 Firebird 2.5");
    REQUIRE(windows25);
    CHECK(windows25->major * 10 + windows25->minor == 25);
    CHECK(!releaseOfToolOutput("gfix: command not found"));

    struct Case {
        int tools;
        int odsMajor;
        int odsMinor;
        bool opens;
    };
    // Tools are written as major * 10 + minor and split back with / 10 and % 10. 2.5 opens 11.2,
    // 3.0 opens 12.0, 4.0 opens 13.0, 5.0 opens 13.0 and 13.1, and 6.0 opens 14.0; the other pairs
    // listed, older or newer, do not open.
    const Case cases[] = {{25, 11, 2, true},  {25, 12, 0, false}, {30, 11, 2, false},
                          {30, 12, 0, true},  {30, 13, 0, false}, {40, 13, 0, true},
                          {40, 13, 1, false}, {50, 13, 0, true},  {50, 13, 1, true},
                          {50, 12, 0, false}, {60, 14, 0, true}};
    for (const Case& c : cases) {
        CAPTURE(c.tools);
        CAPTURE(c.odsMajor);
        CHECK(releaseOpens({c.tools / 10, c.tools % 10}, c.odsMajor, c.odsMinor) == c.opens);
    }
    // A known structure is named with its release, and an unknown one only by its numbers.
    CHECK(structureText(11, 2) == "Firebird 2.5 (estrutura 11.2)");
    CHECK(structureText(13, 1) == "Firebird 5.0 (estrutura 13.1)");
    CHECK(structureText(9, 0) == "estrutura 9.0");
}
