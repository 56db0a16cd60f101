// The page reader against real databases made by Firebird 3's own isql (Debian's), sound and
// damaged, with pages of 4, 8 and 16 KB.
#include "DamageCases.h"

#include <doctest/doctest.h>

using namespace recovery_test;

TEST_CASE("every committed row comes back from the pages of a Firebird 3 database") {
    std::string why;
    const std::optional<FirebirdTools> tools = FirebirdTools::forVersion("3.0", &why);
    REQUIRE_MESSAGE(tools, why);
    for (const int pageSize : {4096, 8192, 16384})
        checkEveryDamage(*tools, pageSize);
}
