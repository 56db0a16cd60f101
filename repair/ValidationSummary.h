#pragma once

#include "Damage.h"

#include <cstdint>
#include <string>
#include <vector>

// What gfix's validation printed at its end, "Summary of validation errors" and the counts
// below it, in any Firebird from 2.5 on; gfix prints nothing of it when it found nothing.
struct ValidationSummary {
    std::vector<DamageCount> errors; // in the order gfix gives them, none of 0
    std::uint64_t warnings = 0;
};

ValidationSummary parseValidationSummary(const std::string& gfixOutput);
