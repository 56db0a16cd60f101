#pragma once

#include "BusinessSchema.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

// What a corpus run makes: the database's size and seed, its page sizes, and how many copies
// of each damage kind at each page size (fewer when a kind has fewer different ones to make).
struct CorpusPlan {
    BusinessScale scale = BusinessScale::full();
    std::uint32_t seed = 1;
    std::vector<int> pageSizes = {4096, 8192, 16384};
    std::vector<int> copiesPerPageSize = {3, 1, 1};
    std::vector<std::string> kinds; // empty: all of them

    // The full corpus, about ten minutes on two cores.
    static CorpusPlan full() { return {}; }
    // The small database at 4 KB only, one copy of each kind: for the corpus's own test and a
    // quick look.
    static CorpusPlan quick();
};

// One copy to make.
struct PlannedCopy {
    std::string kind;
    int pageSize;
    int copy;
};

} // namespace corpus
