/*
 * Tests the repair report. parseSalvageReport reads the salvage program's tab-separated lines into
 * tables, rebuilt generators, the set-aside file and a result. repairHadCost decides from
 * RepairFacts whether anything was lost, left unknown or found damaged, and repairReportText
 * writes the operator's Portuguese text. compareMetadata and metadataShortfallText add the kinds
 * of metadata the restored database has fewer of than the original. The checks look for phrases in
 * the text rather than comparing it whole.
 */
#include "RepairReport.h"

#include <doctest/doctest.h>

TEST_CASE("the salvage program's report, line by line") {
    // The lines are tables, a generator, the set-aside file and the result line that closes the
    // report; the CRLF on the first line and the short ITEMS line must still parse.
    const std::optional<SalvageReport> report =
        parseSalvageReport("tabela\tORDERS\t500\t480\t20\tchave estrangeira\t3\t40\r\n"
                           "tabela\tBROKEN\tmuitas\t1\t0\t\n"
                           "tabela\tITEMS\t7\t7\t0\n"
                           "gerador\tGEN_NUMBER\t750000\tORDERS.NUMBER\n"
                           "separadas\t/d/EMPRESA.linhas-separadas.fdb\n"
                           "resultado\tincompleto\n");
    REQUIRE(report);
    // BROKEN, whose count field is text, is dropped, so the two tables are ORDERS and ITEMS.
    REQUIRE(report->tables.size() == 2); // a count that is not one is not trusted
    CHECK(report->tables[0].name == "ORDERS");
    CHECK(report->tables[0].setAside == 20);
    CHECK(report->tables[0].reasons == "chave estrangeira");
    CHECK(report->tables[0].assumedCommitted == 3);
    CHECK(report->tables[0].uncommittedAside == 40);
    CHECK(report->tables[1].assumedCommitted == 0); // a report of before this column
    CHECK(report->tables[1].name == "ITEMS");
    CHECK(report->setAsideFile == "/d/EMPRESA.linhas-separadas.fdb");
    CHECK(report->result == "incompleto");
    REQUIRE(report->rebuiltGenerators.size() == 1);
    CHECK(report->rebuiltGenerators[0].value == "750000");
    CHECK(report->rebuiltGenerators[0].columns == "ORDERS.NUMBER");
    // Cut before its end: the program did not finish it.
    CHECK(!parseSalvageReport("tabela\tORDERS\t500\t480\t20\tx\n"));
}

TEST_CASE("what the repair cost, table by table") {
    RepairFacts facts;
    facts.database = "/d/EMPRESA.GDB";
    facts.verdict = AnalysisVerdict{true, "", {}, 0};
    facts.tables = {{"ITEMS", 100, 90, 10, 7}, {"ORDERS", 50, 50}};
    CHECK(repairHadCost(facts)); // rows only found aside, even with nothing else to tell
    // The restore salvage sets 6 ITEMS rows aside. The backup salvage sets 4 aside, with 96
    // assumed committed and 7 uncommitted, and rebuilds two generators, one of which no column
    // uses.
    facts.restoreSalvage =
        SalvageReport{{{"ITEMS", 100, 90, 6, "pai perdido"}}, "/d/sep.fdb", "x", {}};
    facts.backupSalvage = SalvageReport{{{"ITEMS", 100, 96, 4, "", 96, 7}},
                                        "/d/b-sep.fdb",
                                        "x",
                                        {{"GEN_A", "90", "ITEMS.ID"}, {"GEN_B", "0", ""}}};
    const std::string text = repairReportText(facts);
    CHECK(text.find("A análise do PASSO 1 não encontrou danos.") != std::string::npos);
    // GEN_A is reported with its new value and the column it follows; GEN_B, with an empty column
    // list, is reported as used by none and left at 0.
    CHECK(text.find("gerador GEN_A se perdeu com a página onde estava; foi posto em 90, o maior "
                    "valor que há em ITEMS.ID") != std::string::npos);
    CHECK(text.find("nenhuma coluna conhecida o usa, e ele ficou em 0") != std::string::npos);
    CHECK(text.find("7 linhas das páginas da original foram gravadas por transações que o "
                    "inventário de transações dá como não confirmadas") != std::string::npos);
    CHECK(text.find("estava danificado: em 96 linhas, a versão mais nova foi tomada como "
                    "confirmada") != std::string::npos);
    // Each table gets a line of four counts; ORDERS, given only two, shows zeros for the rest.
    CHECK(text.find("  ITEMS: 100, 90, 10, 0\n") != std::string::npos);
    CHECK(text.find("  ORDERS: 50, 50, 0, 0\n") != std::string::npos);
    // The 10 ITEMS rows that did not come through are reported, and the restore's set-aside file
    // is named in quotes.
    CHECK(text.find("10 linhas não entraram") != std::string::npos);
    CHECK(text.find("\"/d/sep.fdb\"") != std::string::npos);
    // The 'Nenhuma das linhas' sentence appears here; the uncounted and fewer cases below must
    // leave it out.
    CHECK(text.find("Nenhuma das linhas") != std::string::npos);

    RepairFacts clean;
    clean.verdict = AnalysisVerdict{true, "", {}, 0};
    clean.tables = {{"ORDERS", 50, 50}};
    // One table with all 50 rows kept, no damage found and nothing set aside: no cost.
    CHECK(!repairHadCost(clean));
    RepairFacts unnamed = clean;
    // uncountedTables alone turns a clean repair into one with a cost, and the names are listed in
    // the order given.
    unnamed.uncountedTables = {"tabela de número 140", "PEDIDOS"};
    CHECK(repairHadCost(unnamed)); // a table that could not be counted is named, not passed over
    CHECK(repairReportText(unnamed).find("se perdeu com o dano: tabela de número 140, PEDIDOS. "
                                         "Nada foi suposto") != std::string::npos);
    CHECK(repairReportText(unnamed).find("Nenhuma das linhas") == std::string::npos);
    RepairFacts fewer = clean;
    // 45 of 50 rows kept and 2 records unread: the 5-row gap and the 2 records are each reported,
    // and the no-loss sentence is left out.
    fewer.tables = {{"ORDERS", 50, 45, 0, 0, 0, 2}};
    CHECK(repairReportText(fewer).find("5 linhas que as páginas") != std::string::npos);
    CHECK(repairReportText(fewer).find("2 registros das páginas da original não puderam ser "
                                       "lidos") != std::string::npos);
    CHECK(repairReportText(fewer).find("Nenhuma das linhas") == std::string::npos);
}

// What the report says of Passo 1 and of a count that could not be made is what was so: neither
// passes for "nothing lost" or "no damage".
TEST_CASE("the report says what could not be known") {
    RepairFacts failed;
    // An unfinished verdict carries the tool's message; the report quotes it rather than saying no
    // damage was found.
    failed.verdict = AnalysisVerdict{false, "database file appears corrupt ()", {}, 0};
    // A failed row accounting leaves the comparison unknown, and that counts as a cost too.
    failed.accountingFailure = "\"/d/Temp.gdb\" não pôde ser lido (short read)";
    CHECK(repairHadCost(failed));
    const std::string text = repairReportText(failed);
    CHECK(text.find("não terminou; o gfix disse: database file appears corrupt") !=
          std::string::npos);
    CHECK(text.find("não encontrou danos") == std::string::npos);
    CHECK(text.find("Não foi possível conferir as linhas") != std::string::npos);
    CHECK(text.find("Nenhuma das linhas") == std::string::npos);

    RepairFacts limbo;
    // A finished analysis that found two limbo transactions is still a cost.
    limbo.verdict = AnalysisVerdict{true, "", {{DamageKind::LimboTransactions, 2}}, 0};
    CHECK(repairHadCost(limbo));
    CHECK(repairReportText(limbo).find("encontrou: 2 transações em limbo") != std::string::npos);
    // An empty RepairFacts gives the 'não foi feita' text, never a report of success.
    CHECK(repairReportText(RepairFacts{}).find("não foi feita") != std::string::npos);
}

TEST_CASE("the metadata the restore lacks, kind by kind") {
    const recovery::MetadataCounts none;
    recovery::MetadataCounts original;
    recovery::MetadataCounts restored;
    // Indices falling from 14 to 12 and triggers from 1 to 0 are shortfalls. Views rising from 2
    // to 3 are not, and Generators, set only on the restored side, is not compared.
    original[recovery::MetadataKind::Indices] = 14;
    restored[recovery::MetadataKind::Indices] = 12;
    original[recovery::MetadataKind::Triggers] = 1;
    restored[recovery::MetadataKind::Triggers] = 0;
    original[recovery::MetadataKind::Views] = 2;
    restored[recovery::MetadataKind::Views] = 3;
    // Read on the restored only: an original whose system tables could not be read.
    restored[recovery::MetadataKind::Generators] = 0;
    const std::vector<MetadataShortfall> lacking = compareMetadata(original, restored);
    // Only the kinds the restored database has fewer of appear, each as restored 'de' original,
    // joined by '; '.
    CHECK(metadataShortfallText(lacking) == "índices: 12 de 14; gatilhos: 0 de 1");
    // With no counts for the original there is nothing to compare, so no shortfall is reported.
    CHECK(compareMetadata(none, restored).empty()); // not compared, never a false alarm
    CHECK(compareMetadata(original, original).empty());

    RepairFacts facts;
    facts.verdict = AnalysisVerdict{true, "", {}, 0};
    facts.tables = {{"ORDERS", 50, 50}};
    CHECK(!repairHadCost(facts));
    facts.metadataLacking = lacking;
    // A metadata shortfall alone makes a cost, and the report closes its sentence with a full
    // stop.
    CHECK(repairHadCost(facts));
    CHECK(repairReportText(facts).find("índices: 12 de 14; gatilhos: 0 de 1.\n") !=
          std::string::npos);
}
