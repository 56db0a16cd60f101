/*
 * Checks loginVerdictOf, which sorts gfix's output into Refused, NotPermitted or Accepted. The
 * table pairs refusal and permission messages of several versions with their verdict; output
 * matching neither, such as an I/O error or empty output, counts as Accepted.
 */
#include "LoginCheck.h"

#include <doctest/doctest.h>

// What gfix says of a login, as each version says it.
TEST_CASE("a login refused, a user not permitted, or anything else") {
    const std::pair<const char*, LoginVerdict> cases[] = {
        {"Your user name and password are not defined. Ask your database administrator to set "
         "up a Firebird login.",
         LoginVerdict::Refused}, // 2.5, and a server
        {"Error occurred during login, please check server firebird.log for details",
         LoginVerdict::Refused},
        {"Unable to perform operation.  You must be either SYSDBA or owner of the database",
         LoginVerdict::NotPermitted}, // 3.0, and 2.5
        {"Unable to perform operation\nSystem privilege USE_GFIX_UTILITY is missing",
         LoginVerdict::NotPermitted}, // 4.0
        {"no permission for read-write access to database /d/x.fdb", LoginVerdict::NotPermitted},
        {"I/O error during \"open\" operation for file \"/d/x.gdb\"", LoginVerdict::Accepted},
        {"", LoginVerdict::Accepted},
    };
    for (const auto& [output, verdict] : cases) {
        CAPTURE(output);
        CHECK(loginVerdictOf(output) == verdict);
    }
}
