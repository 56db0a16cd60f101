// The page reader against databases made by Firebird 2.5 (ODS 11), 4.0 (ODS 13.0) and 5.0
// (ODS 13.1, whose compression has long runs and records kept unpacked), from the tool
// archives of the shared folder; a version whose archive is missing is skipped, and said so.
#include "DamageCases.h"

#include <doctest/doctest.h>

using namespace recovery_test;

TEST_CASE("every committed row comes back from the pages of Firebird 2.5, 4.0 and 5.0 "
          "databases") {
    const struct {
        const char* version;
        int pageSize;
    } versions[] = {{"2.5", 4096}, {"4.0", 8192}, {"5.0", 16384}};
    for (const auto& v : versions) {
        std::string why;
        const std::optional<FirebirdTools> tools = FirebirdTools::forVersion(v.version, &why);
        if (!tools) {
            MESSAGE("Firebird " << std::string(v.version) << " skipped: " << why);
            continue;
        }
        checkEveryDamage(*tools, v.pageSize);
    }
}
