/*
 * Tests TempDbPathFor, which puts Temp.gdb in the folder of a database path; only the given
 * separator counts as a folder boundary.
 */
#include "TempDbPath.h"

#include <doctest/doctest.h>

TEST_CASE("the temporary path follows only the separator") {
    struct Case {
        const char* path;
        char separator;
        const char* expected;
    };
    // With '\\' a forward slash is part of a name, so the mixed path is cut at its last backslash
    // and gives C:\\Temp.gdb; a drive with no separator gives a bare Temp.gdb.
    const Case cases[] = {
        {"C:\\Dados\\EMPRESA.GDB", '\\', "C:\\Dados\\Temp.gdb"},
        {"C:\\Dados\\", '\\', "C:\\Dados\\Temp.gdb"},
        {"EMPRESA.GDB", '\\', "Temp.gdb"},
        {"C:/Dados/EMPRESA.GDB", '\\', "Temp.gdb"},
        {"C:EMPRESA.GDB", '\\', "Temp.gdb"},
        {"", '\\', "Temp.gdb"},
        {"C:\\Dados/sub/EMPRESA.GDB", '\\', "C:\\Temp.gdb"},
        {"/dados/EMPRESA.GDB", '/', "/dados/Temp.gdb"},
        {"/dados/", '/', "/dados/Temp.gdb"},
        {"EMPRESA.GDB", '/', "Temp.gdb"},
        {"", '/', "Temp.gdb"},
        {"dados\\EMPRESA.GDB", '/', "Temp.gdb"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.path);
        CHECK(TempDbPathFor(c.path, c.separator) == c.expected);
    }
}
