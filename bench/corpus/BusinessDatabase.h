#pragma once

#include "BusinessSchema.h"
#include "FirebirdTools.h"

#include <cstdint>
#include <string>

namespace corpus {

// Makes the business database at path (which must not exist) with pages of pageSize bytes.
// False, with the tool's words in *error, when a step fails; nothing is left at path then.
bool buildBusinessDatabase(const FirebirdTools& tools, const std::string& path, int pageSize,
                           const BusinessScale& scale, std::uint32_t seed, std::string* error);

} // namespace corpus
