/*
 * Turns damage counts into Portuguese phrases for the operator: wordsOf picks a kind's singular
 * and plural noun, damageWords puts the count before the right one, and damageList joins such
 * phrases into one list.
 */
#include "Damage.h"

namespace {

struct Words {
    const char* one;
    const char* many;
};

Words wordsOf(DamageKind kind) {
    switch (kind) {
    case DamageKind::Records:
        return {"registro", "registros"};
    case DamageKind::BlobPages:
        return {"página de blob (textos e imagens)", "páginas de blob (textos e imagens)"};
    case DamageKind::DataPages:
        return {"página de dados", "páginas de dados"};
    case DamageKind::IndexPages:
        return {"página de índice", "páginas de índice"};
    case DamageKind::PointerPages:
        return {"página de ponteiros", "páginas de ponteiros"};
    case DamageKind::TransactionPages:
        return {"página de transações", "páginas de transações"};
    case DamageKind::InventoryPages:
        return {"página do inventário de páginas", "páginas do inventário de páginas"};
    case DamageKind::LimboTransactions:
        return {"transação em limbo (nem confirmada nem desfeita)",
                "transações em limbo (nem confirmadas nem desfeitas)"};
    case DamageKind::UncommittedRows:
        return {"linha gravada por transação que o inventário dá como não confirmada",
                "linhas gravadas por transações que o inventário dá como não confirmadas"};
    // OtherPages, like any value no case names, gets the generic page words below.
    case DamageKind::OtherPages:
        break;
    }
    return {"página da base", "páginas da base"};
}

} // namespace

std::string damageWords(DamageKind kind, std::uint64_t count) {
    const Words words = wordsOf(kind);
    // Only exactly 1 takes the singular: 1 gives "1 registro", and 0 gives "0 registros".
    return std::to_string(count) + ' ' + (count == 1 ? words.one : words.many);
}

std::string damageList(const std::vector<DamageCount>& damage) {
    std::string list;
    for (std::size_t i = 0; i < damage.size(); ++i) {
        if (i > 0)
            list += i + 1 == damage.size() ? " e " : ", ";
        list += damageWords(damage[i].kind, damage[i].count);
    }
    return list;
}
