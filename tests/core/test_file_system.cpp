#include "FileSystem.h"
#include "Files.h"

#include <doctest/doctest.h>

#include <filesystem>

using testsupport::TempFolder;

namespace {

// Another file system than the temporary folder's, where this machine has one.
std::string otherFileSystem() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::string();
}

} // namespace

TEST_CASE("a file exists when something that is not a folder is at the path") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "db"));
    REQUIRE(dir.write("Ação 2.gdb", "db"));
    std::filesystem::create_directory(dir.filePath("pasta"));
    CHECK(platform::fileExists(dir.filePath("EMPRESA.GDB")));
    CHECK(platform::fileExists(dir.filePath("Ação 2.gdb")));
    CHECK_FALSE(platform::fileExists(dir.filePath("pasta")));
    CHECK_FALSE(platform::fileExists(dir.filePath("FALTA.GDB")));
    CHECK_FALSE(platform::fileExists(""));
}

TEST_CASE("a move never replaces a file") {
    TempFolder dir;
    const std::string shared = otherFileSystem();
    for (const bool across : {false, true}) {
        if (across && shared.empty())
            continue;
        CAPTURE(across);
        TempFolder target;
        const std::string from = dir.filePath("EMPRESA.GDB");
        const std::string to =
            across ? shared + "/corrigex-test-Temp.gdb" : target.filePath("Temp.gdb");
        REQUIRE(testsupport::writeFile(from, "database"));
        REQUIRE(testsupport::writeFile(to, "earlier copy"));

        const platform::SystemError refused = platform::moveFileNoReplace(from, to);
        CHECK(platform::kindOf(refused) == platform::ErrorKind::AlreadyExists);
        CHECK(testsupport::readFile(from) == "database");
        CHECK(testsupport::readFile(to) == "earlier copy");

        REQUIRE(platform::deleteFile(to));
        CHECK_FALSE(platform::moveFileNoReplace(from, to));
        CHECK_FALSE(testsupport::exists(from));
        CHECK(testsupport::readFile(to) == "database");
        platform::deleteFile(to);
    }
}

TEST_CASE("a failed move names its reason") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "database"));
    const platform::SystemError missing =
        platform::moveFileNoReplace(dir.filePath("FALTA.GDB"), dir.filePath("Temp.gdb"));
    CHECK(platform::kindOf(missing) == platform::ErrorKind::NotFound);
    const platform::SystemError noFolder =
        platform::moveFileNoReplace(dir.filePath("EMPRESA.GDB"), dir.filePath("nada/Temp.gdb"));
    CHECK(platform::kindOf(noFolder) == platform::ErrorKind::NotFound);
    CHECK_FALSE(platform::systemErrorText(noFolder).empty());
    CHECK(dir.read("EMPRESA.GDB") == "database");
}

TEST_CASE("a file cannot be moved onto itself") {
    TempFolder dir;
    REQUIRE(dir.write("Temp.gdb", "database"));
    CHECK(platform::moveFileNoReplace(dir.filePath("Temp.gdb"), dir.filePath("Temp.gdb")));
    CHECK(dir.read("Temp.gdb") == "database");
}

TEST_CASE("the same file is compared by file, not by text") {
    TempFolder dir;
    REQUIRE(dir.write("Temp.gdb", "database"));
    REQUIRE(dir.write("other.gdb", "database"));
    CHECK(platform::isSameFile(dir.filePath("Temp.gdb"), dir.path() + "/./Temp.gdb"));
    CHECK_FALSE(platform::isSameFile(dir.filePath("Temp.gdb"), dir.filePath("other.gdb")));
    CHECK_FALSE(platform::isSameFile(dir.filePath("Temp.gdb"), dir.filePath("missing.gdb")));
}

TEST_CASE("the parent folder and names inside a folder") {
    CHECK(platform::parentFolder("/dados/work") == "/dados");
    CHECK(platform::parentFolder("/dados/work/") == "/dados");
    CHECK(platform::parentFolder("/dados") == "/");
    CHECK(platform::parentFolder("/") == "/");
    CHECK(platform::pathInFolder("/dados", "comand.bat") == "/dados/comand.bat");
    CHECK(platform::pathInFolder("/", "comand.bat") == "/comand.bat");
    CHECK(platform::pathInFolder("/dados", "/outra/Salvix.exe") == "/outra/Salvix.exe");
}
