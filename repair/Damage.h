#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a check of the database found damaged, in the words the operator reads: the analysis of
// Passo 1 and the report of the repair say the same thing the same way.
enum class DamageKind {
    Records,
    BlobPages,
    DataPages,
    IndexPages,
    PointerPages,
    TransactionPages,
    InventoryPages,
    OtherPages,
    // Transactions the inventory says are in limbo (between the two phases of a commit over two
    // databases): outside such a commit, the inventory itself may be damaged.
    LimboTransactions,
    // Rows on the pages no version of which a committed transaction wrote, by the inventory:
    // the rows of a rollback, or committed rows the damaged inventory hides.
    UncommittedRows,
};

struct DamageCount {
    DamageKind kind;
    std::uint64_t count = 0;
    bool operator==(const DamageCount& other) const {
        return kind == other.kind && count == other.count;
    }
};

// "1 página de dados", "3 páginas de dados".
std::string damageWords(DamageKind kind, std::uint64_t count);

// "3 páginas de dados, 2 registros e 1 índice".
std::string damageList(const std::vector<DamageCount>& damage);
