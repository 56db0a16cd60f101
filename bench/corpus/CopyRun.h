#pragma once

#include "DamageKinds.h"
#include "ExactCheck.h"
#include "PristineDatabase.h"
#include "Repair.h"
#include "SchemaCheck.h"

#include <optional>
#include <string>
#include <vector>

namespace corpus {

// One damaged copy: the damage, the repair's run and what its database holds.
struct CopyResult {
    std::string kind;
    int pageSize = 0;
    int copy = 0;
    std::string damage;
    std::size_t referenceRows = 0;
    std::size_t limitRows = 0;
    RepairOutcome repair;
    std::vector<TableCheck> tables; // none exactly right when the repair produced no database
    std::optional<SchemaState> schema;
    double seconds = 0;
    std::string error; // the corpus's own trouble with this copy, when it had any

    std::size_t exactRows() const;
    std::size_t otherRows() const;
};

// Damages a copy of the pristine database into `folder` (made, and emptied at the end unless
// `keep`), runs the repair on it and checks what the repair left.
CopyResult runCopy(const FirebirdTools& tools, const PristineDatabase& pristine,
                   const DamageKind& kind, int copy, const Repair& repair,
                   const std::string& folder, bool keep);

} // namespace corpus
