#pragma once

#include "DatabaseFacts.h"

#include <optional>

namespace recovery {

class PageSource;

// Page size, ODS and transaction numbers from the header page; when the header is damaged,
// the page size from the stride at which page headers repeat and the ODS from those pages.
// None when the file holds no Firebird pages at all. Leaves the source reading pages of the
// size found.
std::optional<DatabaseFacts> readDatabaseFacts(PageSource& source);

// The header page's own fields, or none when the page is not a sound ODS 11 to 13 header.
std::optional<DatabaseFacts> parseHeaderPage(const unsigned char* page, std::size_t size);

} // namespace recovery
