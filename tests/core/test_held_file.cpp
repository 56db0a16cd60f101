#include "FileSystem.h"
#include "Files.h"
#include "HeldFile.h"
#include "SymbolicLinks.h"

#include <doctest/doctest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using platform::ErrorKind;
using platform::HeldFile;
using testsupport::TempFolder;

namespace {

std::unique_ptr<HeldFile> hold(const std::string& path, HeldFile::Use use,
                               ErrorKind* kind = nullptr) {
    platform::SystemError error;
    std::unique_ptr<HeldFile> file = HeldFile::hold(path, use, &error);
    if (kind)
        *kind = platform::kindOf(error);
    return file;
}

} // namespace

TEST_CASE("a held file cannot be held again until it is let go") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    const std::string path = dir.filePath("EMPRESA.GDB");
    auto first = hold(path, HeldFile::Use::MoveOrRemove);
    REQUIRE(first);
    ErrorKind kind = ErrorKind::None;
    CHECK_FALSE(hold(path, HeldFile::Use::Read, &kind));
    CHECK(kind == ErrorKind::InUse);
    first.reset();
    CHECK(hold(path, HeldFile::Use::Read));
    CHECK_FALSE(hold(dir.filePath("FALTA.GDB"), HeldFile::Use::Read, &kind));
    CHECK(kind == ErrorKind::NotFound);
}

TEST_CASE("a link is never held, and so never followed") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    if (testsupport::skippedWithoutLink(
            testsupport::makeSymbolicLink(dir.filePath("EMPRESA.GDB"), dir.filePath("atalho.gdb"))))
        return;
    ErrorKind kind = ErrorKind::None;
    CHECK_FALSE(hold(dir.filePath("atalho.gdb"), HeldFile::Use::Finish, &kind));
    CHECK(kind == ErrorKind::Link);
}

TEST_CASE("a held file moves, never over another, and is removed") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    REQUIRE(dir.write("Temp.gdb", "an earlier copy"));
    auto file = hold(dir.filePath("EMPRESA.GDB"), HeldFile::Use::Finish);
    REQUIRE(file);
    const platform::FileIdentity identity = file->identity();
    CHECK(platform::kindOf(file->moveNoReplace(dir.filePath("Temp.gdb"))) ==
          ErrorKind::AlreadyExists);
    CHECK(dir.read("Temp.gdb") == "an earlier copy");
    CHECK_FALSE(file->moveNoReplace(dir.filePath("Outro.gdb")));
    CHECK(file->path() == dir.filePath("Outro.gdb"));
    CHECK_FALSE(dir.exists("EMPRESA.GDB"));
    CHECK(file->identity().file == identity.file);
    CHECK_FALSE(file->flush());
    file.reset();
    CHECK(dir.read("Outro.gdb") == "the database");

    file = hold(dir.filePath("Outro.gdb"), HeldFile::Use::MoveOrRemove);
    REQUIRE(file);
    CHECK_FALSE(file->remove());
    file.reset();
    CHECK_FALSE(dir.exists("Outro.gdb"));
    CHECK(dir.read("Temp.gdb") == "an earlier copy");
}

TEST_CASE("a held file is copied whole into a new file, never over another") {
    TempFolder dir;
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    REQUIRE(dir.write("EMPRESA.GDB", bytes));
    REQUIRE(dir.write("taken", "someone's file"));
    const auto file = hold(dir.filePath("EMPRESA.GDB"), HeldFile::Use::Read);
    REQUIRE(file);
    CHECK(file->readStart(4) == bytes.substr(0, 4));
    CHECK_FALSE(file->copyInto(dir.filePath("cópia.gdb")));
    CHECK(dir.read("cópia.gdb") == bytes);
    CHECK(platform::kindOf(file->copyInto(dir.filePath("taken"))) == ErrorKind::AlreadyExists);
    CHECK(dir.read("taken") == "someone's file");
}

TEST_CASE("free space, and whether files can be made in a folder") {
    TempFolder dir;
    const auto free = platform::freeSpaceIn(dir.path());
    REQUIRE(free);
    CHECK(*free > 0);
    CHECK_FALSE(platform::freeSpaceIn(dir.filePath("falta")));
    CHECK(platform::canCreateFilesIn(dir.path()));
    CHECK_FALSE(platform::canCreateFilesIn(dir.filePath("falta")));
    CHECK(std::filesystem::is_empty(std::filesystem::u8path(dir.path())));
}

// Windows: its DACL and attributes; see test_win32_file_system.
#ifndef _WIN32
TEST_CASE("a held file takes another's owner, group and permissions through its descriptor") {
    TempFolder dir;
    REQUIRE(dir.write("Temp.gdb", "the original"));
    REQUIRE(dir.write("EMPRESA.GDB", "the restored database"));
    REQUIRE(dir.write("root-only", "a file only root may read"));
    const std::string original = dir.filePath("Temp.gdb");
    const std::string restored = dir.filePath("EMPRESA.GDB");
    const std::string rootOnly = dir.filePath("root-only");
    REQUIRE(::chmod(original.c_str(), 0640) == 0);
    REQUIRE(::chmod(rootOnly.c_str(), 0600) == 0);
    // Another owner can be given only by root; anyone can give a file their own.
    const bool root = ::geteuid() == 0;
    if (root)
        REQUIRE(::chown(original.c_str(), 65534, 65534) == 0);
    auto file = hold(restored, HeldFile::Use::Finish);
    REQUIRE(file);
    // What is at the path once the file was held is never touched.
    REQUIRE(::rename(restored.c_str(), dir.filePath("moved").c_str()) == 0);
    REQUIRE(::symlink(rootOnly.c_str(), restored.c_str()) == 0);
    CHECK_FALSE(file->takeOwnerAndPermissionsOf(original));

    struct stat st {};
    REQUIRE(::stat(dir.filePath("moved").c_str(), &st) == 0);
    CHECK((st.st_mode & 07777) == 0640);
    CHECK(st.st_uid == (root ? 65534u : ::geteuid()));
    CHECK(st.st_gid == (root ? 65534u : ::getegid()));
    REQUIRE(::stat(rootOnly.c_str(), &st) == 0);
    CHECK((st.st_mode & 07777) == 0600);
    CHECK(st.st_uid == ::geteuid());
    // Nor is a file removed or moved that is no longer the one at the path.
    CHECK(file->remove());
    CHECK(file->moveNoReplace(dir.filePath("elsewhere")));
    CHECK(dir.exists("moved"));
    CHECK(file->takeOwnerAndPermissionsOf(dir.filePath("FALTA.GDB")));
}
#endif
