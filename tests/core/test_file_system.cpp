/*
 * Runs the platform file helpers against real files in temporary folders: existence, moves that
 * must never replace a file, same-file comparison, parent folders and joined paths, writes that
 * refuse symbolic links, file identity, folder locks, reading a file's start and link targets.
 * Each test makes its own TempFolder, so its files go with it, and a test that needs links returns
 * early when testsupport::skippedWithoutLink says none could be made. The preprocessor picks the
 * Windows path cases or the POSIX ones, and keeps the advisory-lock test off Windows.
 */
#include "FileSystem.h"
#include "Files.h"
#include "FolderLock.h"
#include "SymbolicLinks.h"

#include <doctest/doctest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using testsupport::TempFolder;

namespace {

// Used to build paths by hand, such as dir + separator + '.' + separator + name, which differ as
// text but name the same file.
constexpr char separator = platform::pathSeparator;

// The path as std::filesystem takes it: the tests' paths are UTF-8 on every system.
std::filesystem::path fsPath(const std::string& path) {
    // u8path reads the bytes as UTF-8, so a name such as "Ação 2.gdb" reaches the system with the
    // same letters on Windows too.
    return std::filesystem::u8path(path);
}

// Another file system than the temporary folder's, where this machine has one (under wine,
// Linux's /dev/shm is one too).
std::string otherFileSystem() {
#ifdef _WIN32
    const std::string shared = "Z:\\dev\\shm";
#else
    const std::string shared = "/dev/shm";
#endif
    std::error_code error;
    // The error_code overload keeps is_directory from throwing; a missing or unreadable folder
    // gives the empty string, and callers skip the cross-file-system case on empty.
    return std::filesystem::is_directory(fsPath(shared), error) ? shared : std::string();
}

} // namespace

TEST_CASE("a file exists when something that is not a folder is at the path") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "db"));
    REQUIRE(dir.write("Ação 2.gdb", "db"));
    std::filesystem::create_directory(fsPath(dir.filePath("pasta")));
    CHECK(platform::fileExists(dir.filePath("EMPRESA.GDB")));
    CHECK(platform::fileExists(dir.filePath("Ação 2.gdb")));
    // Something exists at "pasta", but a folder is not a file.
    CHECK_FALSE(platform::fileExists(dir.filePath("pasta")));
    CHECK_FALSE(platform::fileExists(dir.filePath("FALTA.GDB")));
    // The empty path gives false, not an error.
    CHECK_FALSE(platform::fileExists(""));
}

TEST_CASE("a move never replaces a file") {
    TempFolder dir;
    const std::string shared = otherFileSystem();
    // across false moves inside one file system; across true moves into the other one, so the
    // no-replace rule is checked for a move that crosses file systems too.
    for (const bool across : {false, true}) {
        if (across && shared.empty())
            continue;
        CAPTURE(across);
        TempFolder target;
        const std::string from = dir.filePath("EMPRESA.GDB");
        const std::string to =
            across ? shared + separator + "corrigex-test-Temp.gdb" : target.filePath("Temp.gdb");
        REQUIRE(testsupport::writeFile(from, "database"));
        REQUIRE(testsupport::writeFile(to, "earlier copy"));

        // A SystemError tests true when it holds a failure, as the CHECK_FALSE on a successful
        // move below shows.
        const platform::SystemError refused = platform::moveFileNoReplace(from, to);
        // The refused move must leave both files as they were.
        CHECK(platform::kindOf(refused) == platform::ErrorKind::AlreadyExists);
        CHECK(testsupport::readFile(from) == "database");
        CHECK(testsupport::readFile(to) == "earlier copy");

        REQUIRE(platform::deleteFile(to));
        CHECK_FALSE(platform::moveFileNoReplace(from, to));
        CHECK_FALSE(testsupport::exists(from));
        CHECK(testsupport::readFile(to) == "database");
        // Cleanup of the shared folder's file; its result does not matter to the test.
        platform::deleteFile(to);
    }
}

TEST_CASE("a failed move names its reason") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "database"));
    const platform::SystemError missing =
        platform::moveFileNoReplace(dir.filePath("FALTA.GDB"), dir.filePath("Temp.gdb"));
    // A missing source and a missing destination folder both give NotFound.
    CHECK(platform::kindOf(missing) == platform::ErrorKind::NotFound);
    const platform::SystemError noFolder = platform::moveFileNoReplace(
        dir.filePath("EMPRESA.GDB"), dir.filePath(std::string("nada") + separator + "Temp.gdb"));
    CHECK(platform::kindOf(noFolder) == platform::ErrorKind::NotFound);
    // The failure carries readable text, not only a kind.
    CHECK_FALSE(platform::systemErrorText(noFolder).empty());
    CHECK(dir.read("EMPRESA.GDB") == "database");
}

TEST_CASE("a file cannot be moved onto itself") {
    TempFolder dir;
    REQUIRE(dir.write("Temp.gdb", "database"));
    // Moving a file onto its own path fails, since the target exists, and the file keeps its
    // contents.
    CHECK(platform::moveFileNoReplace(dir.filePath("Temp.gdb"), dir.filePath("Temp.gdb")));
    CHECK(dir.read("Temp.gdb") == "database");
}

TEST_CASE("the same file is compared by file, not by text") {
    TempFolder dir;
    REQUIRE(dir.write("Temp.gdb", "database"));
    REQUIRE(dir.write("other.gdb", "database"));
    // The "." path differs as text but names the same file; a file with equal contents is not the
    // same file, and a missing file compares false rather than failing.
    CHECK(platform::isSameFile(dir.filePath("Temp.gdb"),
                               dir.path() + separator + '.' + separator + "Temp.gdb"));
    CHECK_FALSE(platform::isSameFile(dir.filePath("Temp.gdb"), dir.filePath("other.gdb")));
    CHECK_FALSE(platform::isSameFile(dir.filePath("Temp.gdb"), dir.filePath("missing.gdb")));
}

TEST_CASE("the parent folder and names inside a folder") {
#ifdef _WIN32
    // A root is its own parent; a drive's root keeps its backslash ("C:" is another folder).
    const std::pair<const char*, const char*> parents[] = {
        {"C:\\dados\\work", "C:\\dados"},
        {"C:\\dados\\work\\", "C:\\dados"},
        {"C:\\dados", "C:\\"},
        {"C:\\", "C:\\"},
        {"\\\\servidor\\dados\\work", "\\\\servidor\\dados"},
        {"\\\\servidor\\dados", "\\\\servidor\\dados"},
        {"\\\\servidor\\dados\\", "\\\\servidor\\dados"},
        {"\\\\?\\C:\\dados", "\\\\?\\C:\\"},
        {"\\\\?\\UNC\\servidor\\dados\\work", "\\\\?\\UNC\\servidor\\dados"},
        {"\\\\?\\UNC\\servidor\\dados", "\\\\?\\UNC\\servidor\\dados"},
        {"dados", "dados"},
    };
    // A trailing backslash is dropped; a drive root, a share root and a bare relative name are
    // their own parents.
    for (const auto& [folder, parent] : parents) {
        CAPTURE(folder);
        CHECK(platform::parentFolder(folder) == parent);
    }
    // Each row is folder, name, and the expected path: a name that is already absolute, by drive
    // or by share, is returned as it is instead of joined.
    const char* const inFolder[][3] = {
        {"C:\\dados", "comand.bat", "C:\\dados\\comand.bat"},
        {"C:\\", "comand.bat", "C:\\comand.bat"},
        {"\\\\servidor\\dados", "comand.bat", "\\\\servidor\\dados\\comand.bat"},
        {"C:\\dados", "D:\\outra\\Salvix.exe", "D:\\outra\\Salvix.exe"},
        {"C:\\dados", "\\\\servidor\\x\\Salvix.exe", "\\\\servidor\\x\\Salvix.exe"},
    };
    for (const auto& [folder, name, path] : inFolder) {
        CAPTURE(name);
        CHECK(platform::pathInFolder(folder, name) == path);
    }
#else
    // On POSIX the trailing slash is dropped too, "/" is its own parent and an absolute name
    // replaces the folder.
    CHECK(platform::parentFolder("/dados/work") == "/dados");
    CHECK(platform::parentFolder("/dados/work/") == "/dados");
    CHECK(platform::parentFolder("/dados") == "/");
    CHECK(platform::parentFolder("/") == "/");
    CHECK(platform::pathInFolder("/dados", "comand.bat") == "/dados/comand.bat");
    CHECK(platform::pathInFolder("/", "comand.bat") == "/comand.bat");
    CHECK(platform::pathInFolder("/dados", "/outra/Salvix.exe") == "/outra/Salvix.exe");
#endif
}

TEST_CASE("a script is never written through a symbolic link") {
    TempFolder dir;
    TempFolder elsewhere;
    REQUIRE(elsewhere.write("EMPRESA.GDB", "the database"));
    if (testsupport::skippedWithoutLink(testsupport::makeSymbolicLink(
            elsewhere.filePath("EMPRESA.GDB"), dir.filePath("comand.bat"))))
        return;
    // The write succeeds (a false result) by replacing the link with a regular file, so the link's
    // target keeps its contents.
    CHECK_FALSE(platform::writeLines(dir.filePath("comand.bat"), {"@Echo off\r\n"}));
    CHECK(elsewhere.read("EMPRESA.GDB") == "the database");
    CHECK_FALSE(std::filesystem::is_symlink(fsPath(dir.filePath("comand.bat"))));
    CHECK(dir.read("comand.bat") == "@Echo off\r\n");
}

TEST_CASE("a new file is made only where nothing is") {
    TempFolder dir;
    // A false result is success; a second write to the same path gives AlreadyExists and leaves
    // the first contents.
    CHECK_FALSE(platform::writeNewFile(dir.filePath("relatorio.txt"), "novo\r\n"));
    CHECK(dir.read("relatorio.txt") == "novo\r\n");
    const platform::SystemError again = platform::writeNewFile(dir.filePath("relatorio.txt"), "x");
    CHECK(platform::kindOf(again) == platform::ErrorKind::AlreadyExists);
    CHECK(dir.read("relatorio.txt") == "novo\r\n");
    TempFolder elsewhere;
    REQUIRE(elsewhere.write("EMPRESA.GDB", "the database"));
    if (testsupport::skippedWithoutLink(testsupport::makeSymbolicLink(
            elsewhere.filePath("EMPRESA.GDB"), dir.filePath("link.txt"))))
        return;
    // A link at the path counts as something there, even though writeNewFile never opens it, and
    // its target stays as it was.
    CHECK(platform::writeNewFile(dir.filePath("link.txt"), "x"));
    CHECK(elsewhere.read("EMPRESA.GDB") == "the database");
}

TEST_CASE("a file's identity changes with its contents, and names the file") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    // The identity is empty for a missing file; equal identities mean the same file with the same
    // contents.
    const auto before = platform::identityOf(dir.filePath("EMPRESA.GDB"));
    REQUIRE(before);
    // A different spelling of the same path gives the same identity.
    CHECK(platform::identityOf(dir.path() + separator + '.' + separator + "EMPRESA.GDB") == before);
    REQUIRE(dir.write("EMPRESA.GDB", "the database and a row"));
    // New contents give a new identity, and so does another file with equal contents.
    CHECK(platform::identityOf(dir.filePath("EMPRESA.GDB")) != before);
    REQUIRE(dir.write("OUTRA.GDB", "the database"));
    CHECK(platform::identityOf(dir.filePath("OUTRA.GDB")) != before);
    CHECK_FALSE(platform::identityOf(dir.filePath("FALTA.GDB")));
}

// Windows: a file another program opened without sharing; see test_win32_file_system.
#ifndef _WIN32
TEST_CASE("a file another program holds a lock on is in use") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    const std::string path = dir.filePath("EMPRESA.GDB");
    CHECK_FALSE(platform::isInUse(path));
    {
        // A lock of another open file: to the file's lock, as good as another process.
        platform::FolderLock::Outcome outcome;
        // The lock lives only in this block: leaving it releases the lock, so the file is free
        // again afterwards.
        const auto held = platform::FolderLock::take(dir.path(), "EMPRESA.GDB", &outcome);
        REQUIRE(outcome == platform::FolderLock::Outcome::Taken);
        CHECK(platform::isInUse(path));
    }
    CHECK_FALSE(platform::isInUse(path));
    // A missing file is not in use.
    CHECK_FALSE(platform::isInUse(dir.filePath("FALTA.GDB")));
}
#endif

TEST_CASE("a folder lock is held once, until its holder lets go") {
    TempFolder dir;
    using Outcome = platform::FolderLock::Outcome;
    // take reports through its out-parameter whether the lock was Taken, HeldElsewhere or Failed;
    // its returned handle is empty when nothing was taken.
    Outcome first = Outcome::Failed;
    Outcome second = Outcome::Failed;
    auto lock = platform::FolderLock::take(dir.path(), "CorrigexBase.lock", &first);
    CHECK(first == Outcome::Taken);
    // A second take in the same process is refused while the first handle lives.
    CHECK_FALSE(platform::FolderLock::take(dir.path(), "CorrigexBase.lock", &second));
    CHECK(second == Outcome::HeldElsewhere);
    // Releasing the handle lets the next take succeed.
    lock.reset();
    CHECK(platform::FolderLock::take(dir.path(), "CorrigexBase.lock", &second));
    CHECK(second == Outcome::Taken);
    // A missing folder gives Failed, not HeldElsewhere; the returned handle is dropped at once.
    platform::FolderLock::take(dir.filePath("nada"), "CorrigexBase.lock", &second);
    CHECK(second == Outcome::Failed);
}

TEST_CASE("the start of a file") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "0123456789"));
    // At most the asked-for count is read: 4 of 10 bytes gives "0123", 100 gives all 10, and a
    // missing file gives nothing.
    CHECK(platform::readStart(dir.filePath("EMPRESA.GDB"), 4) == std::string("0123"));
    CHECK(platform::readStart(dir.filePath("EMPRESA.GDB"), 100) == std::string("0123456789"));
    CHECK_FALSE(platform::readStart(dir.filePath("FALTA.GDB"), 4));
}

TEST_CASE("the target of a symbolic link, and no target for anything else") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    // The && tries the broken link only after the first link was made.
    if (testsupport::skippedWithoutLink(
            testsupport::makeSymbolicLink(dir.filePath("EMPRESA.GDB"),
                                          dir.filePath("atalho.gdb")) &&
            testsupport::makeSymbolicLink(dir.filePath("FALTA.GDB"), dir.filePath("quebrado.gdb"))))
        return;
    // A link whose target exists gives the target's canonical path; a broken link gives the target
    // as stored; a regular or missing file gives nothing.
    CHECK(platform::linkTarget(dir.filePath("atalho.gdb")) ==
          std::filesystem::canonical(fsPath(dir.filePath("EMPRESA.GDB"))).u8string());
    CHECK(platform::linkTarget(dir.filePath("quebrado.gdb")) == dir.filePath("FALTA.GDB"));
    CHECK_FALSE(platform::linkTarget(dir.filePath("EMPRESA.GDB")));
    CHECK_FALSE(platform::linkTarget(dir.filePath("FALTA.GDB")));
}
