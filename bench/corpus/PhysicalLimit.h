#pragma once

#include "Damage.h"
#include "Reference.h"

#include <cstddef>
#include <vector>

namespace corpus {

// The rows a repair could get back at best from a damaged copy: those whose footprint (record,
// fragments, line slots, blobs) lies wholly on bytes the damage left as they were.
class PhysicalLimit {
public:
    PhysicalLimit(const Reference& reference, const std::vector<FileRange>& destroyed);

    bool contains(std::size_t table, std::size_t row) const { return within_[table][row]; }
    std::size_t rows(std::size_t table) const;
    std::size_t rows() const;

private:
    std::vector<std::vector<bool>> within_; // by table, then row, as in the reference
};

} // namespace corpus
