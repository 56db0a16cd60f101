/*
 * Turns the facts gathered about a repair into the Portuguese report shown to the operator, and
 * decides whether that repair cost anything. repairHadCost and repairReportText both read the same
 * RepairFacts and keep no state of their own. The report text is built in a fixed order: the Passo
 * 1 verdict, any salvage in Passo 3 or 4, then either the per-table row accounting or the reason
 * it failed. After that come the transactions assumed committed, the rebuilt generators, the
 * tables that could not be counted, missing metadata and unreadable damaged parts.
 */
#include "RepairReport.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace {

// Picks the singular only for exactly one: 1 gives "1 linha", while 0 and 2 give "0 linhas" and "2
// linhas".
std::string rows(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " linha" : " linhas");
}

// Where the second chances say they kept rows aside, the restore's first.
std::string keptAsideFile(const RepairFacts& facts) {
    // Both salvage reports are optionals, so each is tested before it is read. The restore's file
    // wins when both name one, and an empty string means neither does.
    for (const auto* report : {&facts.restoreSalvage, &facts.backupSalvage})
        if (*report && !(*report)->setAsideFile.empty())
            return (*report)->setAsideFile;
    return std::string();
}

// Adds up one counter, chosen by member pointer, over every table; for example keptAside values of
// 3 and 2 give 5. An empty table list gives 0.
std::uint64_t total(const std::vector<TableRows>& tables, std::uint64_t TableRows::*count) {
    std::uint64_t sum = 0;
    for (const TableRows& table : tables)
        sum += table.*count;
    return sum;
}

std::string verdictText(const std::optional<AnalysisVerdict>& verdict) {
    if (!verdict)
        return "A análise do PASSO 1 não foi feita nesta sessão do CorrigexBase.\n";
    std::string text;
    // An unfinished analysis gets its own line, quoting the gfix output when there is any. The
    // damage line still follows, so partial findings are reported too.
    if (!verdict->finished)
        text = "A análise do PASSO 1 não terminou" +
               (verdict->toolOutput.empty() ? std::string(".")
                                            : "; o gfix disse: " + verdict->toolOutput) +
               "\n";
    // The "no damage" line is written only when the analysis finished. An unfinished run with no
    // damage found therefore yields only the unfinished line.
    if (!verdict->damage.empty())
        text += "A análise do PASSO 1 encontrou: " + damageList(verdict->damage) + ".\n";
    else if (verdict->finished)
        text += "A análise do PASSO 1 não encontrou danos.\n";
    return text;
}

} // namespace

// True as soon as anything was lost or is in doubt. A table counts as lacking, for example, with
// 10 original rows and 9 restored, or with any unreadable record or incomplete blob. Salvage in
// either step, a failed accounting, missing metadata or uncounted tables also count. A missing
// verdict does not count by itself.
bool repairHadCost(const RepairFacts& facts) {
    const bool lacking =
        std::any_of(facts.tables.begin(), facts.tables.end(), [](const TableRows& t) {
            return t.restored < t.original || t.unreadable > 0 || t.incompleteBlobs > 0;
        });
    return (facts.verdict && !facts.verdict->foundNoDamage()) || facts.backupSalvage ||
           facts.restoreSalvage || facts.accountingFailure || lacking ||
           !facts.metadataLacking.empty() || !facts.uncountedTables.empty();
}

std::string repairReportText(const RepairFacts& facts) {
    std::string text = "Relatório do reparo de \"" + facts.database + "\"\n\n";
    text += verdictText(facts.verdict);
    if (facts.backupSalvage)
        text += "O gbak não conseguiu terminar o backup do PASSO 3: as linhas foram lidas tabela "
                "por tabela, das próprias páginas da base, e copiadas para uma base nova.\n";
    if (facts.restoreSalvage)
        text += "O gbak não conseguiu restaurar a base inteira no PASSO 4: ela foi restaurada de "
                "novo, e as linhas que a estrutura da base recusou foram guardadas à parte.\n";

    const std::string aside = keptAsideFile(facts);
    // Appended to the sentences that point at the set-aside rows, so they name the file only when
    // one is known.
    const std::string asideWhere = aside.empty() ? std::string() : ", em \"" + aside + "\"";
    // A failed accounting replaces the whole per-table section. The generator, uncounted-table and
    // metadata sections below are still written.
    if (facts.accountingFailure) {
        text += "\nNão foi possível conferir as linhas da base restaurada com as páginas da "
                "original: " +
                *facts.accountingFailure +
                ". Nada foi suposto: a original foi guardada, e o que se perdeu não pôde ser "
                "contado.\n";
    } else {
        text += "\nPor tabela (linhas nas páginas da original; encontradas, exatamente iguais, na "
                "base restaurada; guardadas à parte; não encontradas):\n";
        for (const TableRows& table : facts.tables) {
            // The four numbers follow the order of the header above: original, restored, kept
            // aside and not found.
            text += "  " + table.table + ": " + std::to_string(table.original) + ", " +
                    std::to_string(table.restored) + ", " + std::to_string(table.keptAside) + ", " +
                    std::to_string(table.notFound());
            if (table.unreadable > 0)
                text += "; e " + std::to_string(table.unreadable) + " registros ilegíveis";
            if (table.unreadablePages > 0)
                text += "; e " + std::to_string(table.unreadablePages) + " páginas ilegíveis";
            text += "\n";
        }
        text += "\n";
        const std::uint64_t keptAside = total(facts.tables, &TableRows::keptAside);
        // notFound is a method rather than a field, so it cannot go through total and is summed
        // here with accumulate.
        const std::uint64_t notFound = std::accumulate(
            facts.tables.begin(), facts.tables.end(), std::uint64_t(0),
            [](std::uint64_t sum, const TableRows& table) { return sum + table.notFound(); });
        const std::uint64_t unreadable = total(facts.tables, &TableRows::unreadable);
        if (keptAside > 0)
            text += rows(keptAside) + (keptAside == 1 ? " não entrou" : " não entraram") +
                    " nas tabelas porque a base as recusa (por exemplo, itens cujo "
                    "pedido se perdeu, ou valores repetidos onde a base exige um só), ou porque "
                    "foram gravadas por transações que não se confirmaram; estão guardadas "
                    "inteiras, cada uma com o seu motivo" +
                    asideWhere + ".\n";
        const std::uint64_t unreadablePages = total(facts.tables, &TableRows::unreadablePages);
        // Rows kept aside do not block this line, because they were not lost. Not-found rows,
        // unreadable records or pages, and uncounted tables each do.
        if (notFound == 0 && unreadable == 0 && unreadablePages == 0 &&
            facts.uncountedTables.empty())
            text += "Nenhuma das linhas que as páginas da original ainda guardavam se perdeu.\n";
        if (notFound > 0)
            text += rows(notFound) +
                    " que as páginas da original ainda guardavam não estão, exatamente iguais, "
                    "nem na base restaurada nem entre as guardadas à parte.\n";
        if (unreadable > 0)
            text += std::to_string(unreadable) +
                    " registros das páginas da original não puderam ser lidos.\n";
        if (unreadablePages > 0)
            text += std::to_string(unreadablePages) +
                    " páginas de dados da original não puderam ser lidas: o que elas guardavam "
                    "não pôde ser contado.\n";
        // The text opens with "Dessas", so it reads as a subset of what the lines just above
        // reported.
        const std::uint64_t older = total(facts.tables, &TableRows::olderVersionOnly);
        if (older > 0)
            text += "Dessas, " + rows(older) + (older == 1 ? " está" : " estão") +
                    " na base restaurada só numa versão mais antiga: a mais nova, gravada por "
                    "transação que o inventário dá como não confirmada, só está na original.\n";
        // These rows may be committed data if the transaction inventory itself was damaged. The
        // text therefore asks the operator to check them among the set-aside rows.
        const std::uint64_t uncommitted = total(facts.tables, &TableRows::uncommitted);
        if (uncommitted > 0)
            text += rows(uncommitted) +
                    (uncommitted == 1 ? " das páginas da original foi gravada por transação"
                                      : " das páginas da original foram gravadas por transações") +
                    " que o inventário de transações dá como não confirmadas (desfeitas ou "
                    "interrompidas). Se o "
                    "inventário foi o que se danificou, podem ser dados confirmados: "
                    "confira-as entre as linhas guardadas à parte" +
                    asideWhere + " e leve de volta às tabelas as que valerem.\n";
        const std::uint64_t incomplete = total(facts.tables, &TableRows::incompleteBlobs);
        if (incomplete > 0)
            text += std::to_string(incomplete) +
                    (incomplete == 1 ? " texto ou imagem (blob) da original tinha partes perdidas"
                                     : " textos ou imagens (blobs) da original tinham partes "
                                       "perdidas") +
                    " com o dano; o que restou deles está na base restaurada ou entre as linhas "
                    "guardadas à parte.\n";
    }
    // Counts only the rows from the Passo 3 salvage whose newest version was taken as committed.
    // It is reported whether or not the accounting succeeded.
    std::uint64_t assumed = 0;
    if (facts.backupSalvage)
        for (const SalvagedTable& table : facts.backupSalvage->tables)
            assumed += table.assumedCommitted;
    if (assumed > 0)
        text += "O inventário de transações estava danificado: em " + rows(assumed) +
                ", a versão mais nova foi tomada como confirmada. Confira nelas alterações que "
                "podem ter sido desfeitas pelo sistema antes do dano.\n";
    // One sentence per rebuilt generator. With no known columns the value is left as it is and the
    // operator is asked to set it. Otherwise the text says it was set to the largest value found
    // in those columns.
    if (facts.backupSalvage)
        for (const RebuiltGeneratorValue& g : facts.backupSalvage->rebuiltGenerators)
            text +=
                "O valor do gerador " + g.name + " se perdeu com a página onde estava; " +
                (g.columns.empty() ? "nenhuma coluna conhecida o usa, e ele ficou em " + g.value +
                                         ". Acerte-o antes de voltar a usar o sistema.\n"
                                   : "foi posto em " + g.value + ", o maior valor que há em " +
                                         g.columns + ", para que os próximos não se repitam.\n");
    if (!facts.uncountedTables.empty()) {
        // Joins the names with ", " and puts no separator before the first.
        std::string names;
        for (const std::string& name : facts.uncountedTables)
            names += (names.empty() ? "" : ", ") + name;
        text += "Não foi possível contar nas páginas da original as linhas destas tabelas, "
                "porque o nome ou o formato dos seus registros se perdeu com o dano: " +
                names + ". Nada foi suposto sobre elas: confira-as na base restaurada.\n";
    }
    if (!facts.metadataLacking.empty())
        text += "Faltam na base restaurada (quantos há nela de quantos há na original): " +
                metadataShortfallText(facts.metadataLacking) + ".\n";
    // Limbo transactions and uncommitted rows do not count as damaged parts here. Any other kind
    // in the verdict adds the closing warning that those parts cannot be read.
    const bool partsDamaged =
        facts.verdict && std::any_of(facts.verdict->damage.begin(), facts.verdict->damage.end(),
                                     [](const DamageCount& damage) {
                                         return damage.kind != DamageKind::LimboTransactions &&
                                                damage.kind != DamageKind::UncommittedRows;
                                     });
    if (partsDamaged)
        text += "O que estava nas partes danificadas da base não pode ser lido por nenhum meio.\n";
    return text;
}
