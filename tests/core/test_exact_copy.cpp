/*
 * Tests exact_copy::make, which copies a held database beside itself under its name plus
 * ".antes-do-reparo". The copy must never sit under that final name before it is whole, must keep
 * the database's owner and permissions on POSIX, and takes ".2" when the name is already used.
 * halfCopiesOf reports ".incompleta" files left by earlier runs. On POSIX, a copy that runs out of
 * space returns a NoSpace error and leaves no file behind.
 */
#include "ExactCopy.h"
#include "FileSystem.h"
#include "Files.h"
#include "HeldFile.h"

#include <doctest/doctest.h>

#ifndef _WIN32
#include "SmallFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

using testsupport::TempFolder;

namespace {

// Error details are dropped; a null result is caught by the REQUIRE at each call site.
std::unique_ptr<platform::HeldFile> held(const std::string& path) {
    platform::SystemError error;
    return platform::HeldFile::hold(path, platform::HeldFile::Use::Read, &error);
}

// Byte i is i × 13 mod 251, so the pattern repeats every 251 bytes. Because that is not a power of
// two, a block copied to the wrong offset or cut short no longer matches.
std::string bytesOfSize(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 % 251);
    return bytes;
}

} // namespace

TEST_CASE("the exact copy takes its name only once it is whole") {
    TempFolder dir;
    TempFolder work;
    // 3 MiB, enough for the copy to take more than one read.
    const std::string bytes = bytesOfSize(3 << 20);
    REQUIRE(dir.write("EMPRESA.GDB", bytes));
    const std::string database = dir.filePath("EMPRESA.GDB");
#ifndef _WIN32
    // 0660 is not a usual default, so finding it on the copy shows the permissions were carried
    // over.
    REQUIRE(::chmod(database.c_str(), 0660) == 0);
    const bool root = ::geteuid() == 0;
    // Only root can change owners. Giving the file to uid and gid 65534 makes the owner check
    // meaningful; otherwise the owner is simply the test's user.
    if (root)
        REQUIRE(::chown(database.c_str(), 65534, 65534) == 0);
#endif
    const auto original = held(database);
    REQUIRE(original);
    std::string copy;
    // make returns an error value that tests false on success and stores the copy's path in copy.
    CHECK_FALSE(exact_copy::make(*original, work.path(), &copy));
    CHECK(copy == database + ".antes-do-reparo");
    CHECK(dir.read("EMPRESA.GDB.antes-do-reparo") == bytes);
    // Success leaves neither the temporary ".incompleta" name nor COPIA.TXT in the work folder.
    CHECK_FALSE(dir.exists("EMPRESA.GDB.antes-do-reparo.incompleta"));
    CHECK_FALSE(work.exists("COPIA.TXT"));
#ifndef _WIN32
    // The database's own owner and permissions, as a copy that may be put back in its place.
    struct stat st {};
    REQUIRE(::stat(copy.c_str(), &st) == 0);
    CHECK((st.st_mode & 07777) == 0660);
    CHECK(st.st_uid == (root ? 65534u : ::geteuid()));
#endif
    // Never over a copy already there.
    CHECK_FALSE(exact_copy::make(*original, work.path(), &copy));
    CHECK(copy == database + ".antes-do-reparo.2");
    CHECK(dir.read("EMPRESA.GDB.antes-do-reparo.2") == bytes);
}

TEST_CASE("a half copy of an earlier run is found, kept, and not taken for a copy") {
    TempFolder dir;
    TempFolder work;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    REQUIRE(dir.write("EMPRESA.GDB.antes-do-reparo.incompleta", "the datab"));
    const std::string database = dir.filePath("EMPRESA.GDB");
    // halfCopiesOf finds the earlier run's partial copy by name.
    CHECK(exact_copy::halfCopiesOf(database) ==
          std::vector<std::string>{database + ".antes-do-reparo.incompleta"});
    const auto original = held(database);
    REQUIRE(original);
    std::string copy;
    // The partial copy neither blocks the base name nor is taken for a copy. The new copy gets
    // ".antes-do-reparo", the old partial keeps its bytes, and no ".incompleta.2" is left behind.
    CHECK_FALSE(exact_copy::make(*original, work.path(), &copy));
    CHECK(copy == database + ".antes-do-reparo");
    CHECK(dir.read("EMPRESA.GDB.antes-do-reparo") == "the database");
    CHECK(dir.read("EMPRESA.GDB.antes-do-reparo.incompleta") == "the datab");
    CHECK_FALSE(dir.exists("EMPRESA.GDB.antes-do-reparo.incompleta.2"));
}

#ifndef _WIN32
TEST_CASE("a copy that does not fit leaves nothing of itself") {
    // A 1 MiB file system holds the 700 KiB database but not a second copy of it.
    testsupport::SmallFileSystem disk(1 << 20);
    if (!disk.isMounted()) {
        MESSAGE("skipped: no file system of our own can be mounted here (not root?)");
        return;
    }
    TempFolder work;
    REQUIRE(disk.folder().write("EMPRESA.GDB", bytesOfSize(700 << 10)));
    const std::string database = disk.folder().filePath("EMPRESA.GDB");
    const auto original = held(database);
    REQUIRE(original);
    std::string copy;
    // kindOf maps the returned error to its kind, which must be NoSpace.
    CHECK(platform::kindOf(exact_copy::make(*original, work.path(), &copy)) ==
          platform::ErrorKind::NoSpace);
    // On failure no copy path is reported.
    CHECK(copy.empty());
    CHECK_FALSE(disk.folder().exists("EMPRESA.GDB.antes-do-reparo"));
    CHECK_FALSE(disk.folder().exists("EMPRESA.GDB.antes-do-reparo.incompleta"));
    // Neither the partial file nor COPIA.TXT in the work folder outlives the failure.
    CHECK_FALSE(work.exists("COPIA.TXT"));
}
#endif
