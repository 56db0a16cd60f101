#pragma once

#include "DatabaseBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Damage that gives a real database's pages what no sound database has, for the page reader
// and the mended copy to be tried on: each writes into the file's bytes and says whether it
// found what it needed.
namespace recovery_test {

// The relation's blob kept in its record (level 0) that says it is `inRecordLength` long made
// a level-2 blob whose pointer pages are all one page that lists one data page over and over;
// both taken from the level-1 blob whose first data page starts with `victimFill`. A blob of
// a few KB then names some (record's bytes / 4) x (page's bytes / 4) pages.
bool repeatBlobPages(DatabaseBytes& file, int relation, std::uint32_t inRecordLength,
                     char victimFill);

// Every older version of the relation's records made the newer version's transaction's (one
// that did not commit), kept as differences, and pointing back at itself. The versions
// looped.
std::size_t loopOlderVersions(DatabaseBytes& file, int relation);

// The header's newest transaction some 2^40 on, its oldest past it (the high words of ODS 12).
void newestFarPastInventory(DatabaseBytes& file);

// In the RDB$FORMATS blobs that hold all of `together` (descriptors' first four bytes: type,
// scale, length), the descriptor starting `field` given the type `type`. False when none.
bool retypeFormatField(DatabaseBytes& file, const std::vector<std::string>& together,
                       const std::string& field, std::uint8_t type);

} // namespace recovery_test
