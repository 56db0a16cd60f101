/*
 * Checks refusalOfPath, which, for a step from 1 to 5 and the working folder, returns a message
 * when a database path must be refused and nothing otherwise; the local helper turns nothing into
 * "". The cases are paths over 255 bytes, databases that are the working folder's own files,
 * links, characters a script cannot quote and the temporary copy's name, each against the steps it
 * applies to.
 */
#include "FileSystem.h"
#include "Files.h"
#include "Messages.h"
#include "PathRules.h"
#include "SymbolicLinks.h"

#include <doctest/doctest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::TempFolder;

namespace {

std::string refusal(int step, const std::string& path, const std::string& workingFolder) {
    return refusalOfPath(step, path, workingFolder).value_or("");
}

} // namespace

TEST_CASE("a path longer than the oldest tools take is refused at every step") {
    TempFolder work;
    const std::string separator(1, platform::pathSeparator);
    // 1 + 250 + 1 + 5 = 257 bytes; fits keeps 251 of them and adds ".gdb", 255 bytes.
    const std::string longest = separator + std::string(250, 'd') + separator + "a.gdb"; // 257
    const std::string fits = longest.substr(0, 251) + ".gdb"; // 255 bytes
    // The bytes are counted in the script's encoding: UTF-8 for our console, code page 850 for
    // cmd.exe, one byte a letter.
    const std::string accented = separator + std::string(249, 'd') + separator + "Ação";
#ifdef _WIN32
    constexpr bool isWindows = true;
    const std::string tooLong = accented + "s"; // 256 bytes
    const std::string fitsAccented = accented;  // 255 bytes
#else
    constexpr bool isWindows = false;
    const std::string tooLong = accented; // 255 characters, 257 bytes
    // 1 + 247 + 1 + 6 = 255 UTF-8 bytes.
    const std::string fitsAccented = separator + std::string(247, 'd') + separator + "Ação";
#endif
    for (int step = 1; step <= 5; ++step) {
        CAPTURE(step);
        CHECK(refusal(step, longest, work.path()) == messages::pathTooLong(257));
        // 256 + !isWindows gives 256 on Windows and 257 elsewhere.
        CHECK(refusal(step, tooLong, work.path()) == messages::pathTooLong(256 + !isWindows));
        CHECK(refusal(step, fits, work.path()).empty());
        CHECK(refusal(step, fitsAccented, work.path()).empty());
    }
}

TEST_CASE("a database named as one of the working folder's files is refused") {
    TempFolder work;
    for (const char* name : {"Backup.gbk", "ARQUIVO.LOG", "comand.bat", "comand.ok"}) {
        CAPTURE(name);
        REQUIRE(work.write(name, "the database"));
        for (int step = 1; step <= 4; ++step)
            CHECK(refusal(step, work.filePath(name), work.path()) ==
                  messages::databaseNamedLikeWorkingFile(name));
        // Step 5 takes these names.
        CHECK(refusal(5, work.filePath(name), work.path()).empty());
        // By the file, not by the text: the same name elsewhere is another file.
        TempFolder elsewhere;
        REQUIRE(elsewhere.write(name, "another database"));
        // The same name in another folder is another file and is taken.
        CHECK(refusal(1, elsewhere.filePath(name), work.path()).empty());
    }
}

TEST_CASE("a path that is a symbolic link is refused where the file is handled") {
    TempFolder work;
    TempFolder data;
    REQUIRE(data.write("EMPRESA.GDB", "the database"));
    if (testsupport::skippedWithoutLink(testsupport::makeSymbolicLink(data.filePath("EMPRESA.GDB"),
                                                                      work.filePath("atalho.gdb"))))
        return;
    const std::string real = fs::canonical(fs::u8path(data.filePath("EMPRESA.GDB"))).u8string();
    // Refused at steps 1, 3 and 4, with a message naming the link's canonical target.
    for (const int step : {1, 3, 4})
        CHECK(refusal(step, work.filePath("atalho.gdb"), work.path()) ==
              messages::pathIsLink(real));
    // A folder of the path may be a link: the file itself is still where the path says.
    REQUIRE(testsupport::makeSymbolicLink(data.path(), work.filePath("dados"), true));
    // A linked folder above the file is taken.
    CHECK(refusal(1, work.filePath(std::string("dados") + platform::pathSeparator + "EMPRESA.GDB"),
                  work.path())
              .empty());
}

TEST_CASE("a path that cannot be quoted in a script is refused by the steps that run tools") {
    TempFolder work;
    // A double quote cannot be quoted in a script, at any of steps 1 to 4.
    for (int step = 1; step <= 4; ++step)
        CHECK(refusal(step, "/d/a\"b.gdb", work.path()) == messages::invalidPathCharacters);
}

// Passo 4 would move it onto itself, and Passo 5 take it for its own copy.
TEST_CASE("a database named as the temporary copy is refused before anything is done") {
    TempFolder data;
    // Windows compares names without case, so "TEMP.GDB" is the temporary copy there too.
    const std::vector<std::string> names = {"Temp.gdb"
#ifdef _WIN32
                                            ,
                                            "TEMP.GDB"
#endif
    };
    for (const std::string& name : names) {
        CAPTURE(name);
        REQUIRE(data.write(name, "the database"));
        for (const int step : {1, 3, 4})
            CHECK(refusal(step, data.filePath(name), data.path()) ==
                  messages::databaseNamedLikeTemporaryCopy);
        // Step 2 takes the name, and a longer name that only begins with "Temp.gdb" is taken at
        // step 1.
        CHECK(refusal(2, data.filePath(name), data.path()).empty());
        CHECK(refusal(1, data.filePath("Temp.gdb.bak"), data.path()).empty());
    }
}
