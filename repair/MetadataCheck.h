#pragma once

#include "Catalog.h"

#include <cstdint>
#include <string>
#include <vector>

// A kind of the original's metadata the restored database holds fewer of.
struct MetadataShortfall {
    recovery::MetadataKind kind;
    std::uint32_t original = 0;
    std::uint32_t restored = 0;
};

// The kinds the restored database lacks some of. A kind either file's system tables could not
// be counted in is not compared: a damaged original tells nothing false.
std::vector<MetadataShortfall> compareMetadata(const recovery::MetadataCounts& original,
                                               const recovery::MetadataCounts& restored);

// "índices: 12 de 14; gatilhos: 0 de 1", restored of original.
std::string metadataShortfallText(const std::vector<MetadataShortfall>& shortfalls);
