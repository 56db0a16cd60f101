#include "RepairReport.h"

#include <algorithm>
#include <map>

namespace {

std::string rows(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " linha" : " linhas");
}

} // namespace

std::map<std::string, std::uint64_t> rowsKeptAside(const std::optional<SalvageReport>& backup,
                                                   const std::optional<SalvageReport>& restore) {
    std::map<std::string, std::uint64_t> aside;
    for (const auto* report : {&backup, &restore}) {
        if (*report)
            for (const SalvagedTable& table : (*report)->tables)
                aside[table.name] += table.setAside;
    }
    return aside;
}

bool repairHadCost(const RepairFacts& facts) {
    const bool fewer = std::any_of(facts.tables.begin(), facts.tables.end(),
                                   [](const TableRows& t) { return t.restored < t.original; });
    return !facts.damage.empty() || facts.backupSalvage || facts.restoreSalvage || fewer ||
           !facts.metadataLacking.empty() || !facts.uncountedTables.empty();
}

std::string repairReportText(const RepairFacts& facts) {
    std::string text = "Relatório do reparo de \"" + facts.database + "\"\n\n";
    text += facts.damage.empty()
                ? "A análise do PASSO 1 não encontrou danos.\n"
                : "A análise do PASSO 1 encontrou: " + damageList(facts.damage) + ".\n";
    if (facts.backupSalvage)
        text += "O gbak não conseguiu terminar o backup do PASSO 3: as linhas foram lidas tabela "
                "por tabela, das próprias páginas da base, e copiadas para uma base nova.\n";
    if (facts.restoreSalvage)
        text += "O gbak não conseguiu restaurar a base inteira no PASSO 4: ela foi restaurada de "
                "novo, e as linhas que a estrutura da base recusou foram guardadas à parte.\n";

    std::uint64_t lostTotal = 0;
    std::uint64_t asideTotal = 0;
    text += "\nPor tabela (linhas na original, na base restaurada, guardadas à parte, perdidas):"
            "\n";
    for (const TableRows& table : facts.tables) {
        const std::uint64_t lost =
            table.missingRows() ? table.original - table.restored - table.keptAside : 0;
        lostTotal += lost;
        asideTotal += table.keptAside;
        text += "  " + table.table + ": " + std::to_string(table.original) + ", " +
                std::to_string(table.restored) + ", " + std::to_string(table.keptAside) + ", " +
                std::to_string(lost) + "\n";
    }
    text += "\n";
    if (asideTotal > 0) {
        std::string where;
        for (const auto* report : {&facts.restoreSalvage, &facts.backupSalvage}) {
            if (*report && !(*report)->setAsideFile.empty() && where.empty())
                where = (*report)->setAsideFile;
        }
        text += rows(asideTotal) +
                " não entraram nas tabelas porque a base as recusa (por exemplo, itens cujo "
                "pedido se perdeu, ou valores repetidos onde a base exige um só); estão guardadas, "
                "inteiras, com o motivo de cada uma" +
                (where.empty() ? std::string(".") : ", em \"" + where + "\".") + "\n";
    }
    text += lostTotal == 0
                ? "Nenhuma das linhas que as páginas da original ainda guardavam se perdeu.\n"
                : rows(lostTotal) +
                      " que as páginas da original ainda guardavam não puderam ser recuperadas.\n";
    std::uint64_t assumed = 0;
    std::uint64_t uncommitted = 0;
    if (facts.backupSalvage)
        for (const SalvagedTable& table : facts.backupSalvage->tables) {
            assumed += table.assumedCommitted;
            uncommitted += table.uncommittedAside;
        }
    if (uncommitted > 0)
        text += rows(uncommitted) +
                " gravadas por transações que o inventário de transações dá como não confirmadas "
                "(desfeitas ou interrompidas) não entraram nas tabelas e estão guardadas à parte" +
                (facts.backupSalvage->setAsideFile.empty()
                     ? std::string()
                     : ", em \"" + facts.backupSalvage->setAsideFile + "\"") +
                ". Se o inventário foi o que se danificou, elas podem ser dados confirmados: "
                "confira-as.\n";
    if (assumed > 0)
        text += "O inventário de transações estava danificado: em " + rows(assumed) +
                ", a versão mais nova foi tomada como confirmada. Confira nelas alterações que "
                "podem ter sido desfeitas pelo sistema antes do dano.\n";
    if (facts.backupSalvage)
        for (const RebuiltGeneratorValue& g : facts.backupSalvage->rebuiltGenerators)
            text +=
                "O valor do gerador " + g.name + " se perdeu com a página onde estava; " +
                (g.columns.empty() ? "nenhuma coluna conhecida o usa, e ele ficou em " + g.value +
                                         ". Acerte-o antes de voltar a usar o sistema.\n"
                                   : "foi posto em " + g.value + ", o maior valor que há em " +
                                         g.columns + ", para que os próximos não se repitam.\n");
    if (!facts.uncountedTables.empty()) {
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
    if (!facts.damage.empty())
        text += "O que estava nas partes danificadas da base não pode ser lido por nenhum meio.\n";
    return text;
}
