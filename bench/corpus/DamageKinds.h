#pragma once

#include "Damage.h"
#include "DatabaseMap.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corpus {

// One way a database file gets damaged, as a deterministic change to a copy of a sound one.
struct DamageKind {
    std::string name;
    std::string summary;
    // The types the pages it changes have in the sound file; empty when it only cuts the file.
    std::vector<unsigned char> touchedTypes;
    // How many different copies it can make of one database: 1 when it has no choice.
    std::function<int(const DatabaseMap&)> variants;
    // Damages the bytes and says what it did in *what; false, with the reason in *what, when
    // the database has nothing of what it damages.
    std::function<bool(const DatabaseMap&, CopyChoices&, DamageEditor&, std::string*)> apply;
};

const std::vector<DamageKind>& damageKinds();
const DamageKind* findDamageKind(const std::string& name);

// Damages `bytes`, a copy of the map's file: copy 0, 1, ... of a kind pick different pages.
// Where a kind damages ORDERS or ORDER_ITEMS, the table alternates with the copy and the page
// size: at 4 KB copy 0 damages ORDERS, copy 1 ORDER_ITEMS; at 8 KB copy 0 ORDER_ITEMS.
std::optional<Damage> damageCopy(const DamageKind& kind, const DatabaseMap& map, int copy,
                                 std::string& bytes, std::string* error);

} // namespace corpus
