/*
 * Tests HeldFile, a handle that keeps a database file locked from the moment it is held and works
 * on that file, not on whatever the path names later. It refuses a second hold, links and moves
 * onto an existing file; it moves, removes, copies, flushes and takes another file's owner and
 * permissions. On POSIX a forked child, EngineLike, takes flock or fcntl record locks the way an
 * engine does, on the database or on its lock manager's file, so both directions are checked: an
 * engine's lock makes the file in use, and a held file keeps every engine out. LockFolder points
 * FIREBIRD_LOCK at a folder of the test's own while it lives.
 */
#include "FileSystem.h"
#include "Files.h"
#include "HeldFile.h"
#include "SymbolicLinks.h"

#include <doctest/doctest.h>

#include <filesystem>
#ifndef _WIN32
#include "WithoutCapability.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using platform::ErrorKind;
using platform::HeldFile;
using testsupport::TempFolder;

namespace {

// Returns the handle and, when asked, the kind of the error, which is stored whether or not the
// hold succeeded.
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
    // The first hold blocks a second one, even for reading and from the same process, with InUse.
    CHECK_FALSE(hold(path, HeldFile::Use::Read, &kind));
    CHECK(kind == ErrorKind::InUse);
    first.reset();
    CHECK(hold(path, HeldFile::Use::Read));
    // A missing file gives NotFound.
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
    // The link is refused as a link instead of being followed to its target.
    CHECK(kind == ErrorKind::Link);
}

TEST_CASE("a held file moves, never over another, and is removed") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    REQUIRE(dir.write("Temp.gdb", "an earlier copy"));
    auto file = hold(dir.filePath("EMPRESA.GDB"), HeldFile::Use::Finish);
    REQUIRE(file);
    // Taken before the move, to show that moving keeps the same file.
    const platform::FileIdentity identity = file->identity();
    // The refused move leaves the earlier copy untouched.
    CHECK(platform::kindOf(file->moveNoReplace(dir.filePath("Temp.gdb"))) ==
          ErrorKind::AlreadyExists);
    CHECK(dir.read("Temp.gdb") == "an earlier copy");
    CHECK_FALSE(file->moveNoReplace(dir.filePath("Outro.gdb")));
    // path() follows the held file to where it was moved.
    CHECK(file->path() == dir.filePath("Outro.gdb"));
    CHECK_FALSE(dir.exists("EMPRESA.GDB"));
    CHECK(file->identity().file == identity.file);
    // A false result is success here too.
    CHECK_FALSE(file->flush());
    file.reset();
    CHECK(dir.read("Outro.gdb") == "the database");

    file = hold(dir.filePath("Outro.gdb"), HeldFile::Use::MoveOrRemove);
    REQUIRE(file);
    CHECK_FALSE(file->remove());
    file.reset();
    // Checked after release: the removed file is gone from the folder.
    CHECK_FALSE(dir.exists("Outro.gdb"));
    CHECK(dir.read("Temp.gdb") == "an earlier copy");
}

TEST_CASE("a held file is copied whole into a new file, never over another") {
    TempFolder dir;
    // 3 << 20 is 3145728 bytes; i * 7 % 251 (e.g. i = 40 gives 280 % 251 = 29) makes a pattern
    // whose period, 251, is not a power of two, so a chunk copied twice, skipped or cut short
    // changes the result.
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    REQUIRE(dir.write("EMPRESA.GDB", bytes));
    REQUIRE(dir.write("taken", "someone's file"));
    const auto file = hold(dir.filePath("EMPRESA.GDB"), HeldFile::Use::Read);
    REQUIRE(file);
    CHECK(file->readStart(4) == bytes.substr(0, 4));
    // The copy must match byte for byte and is made under a non-ASCII name.
    CHECK_FALSE(file->copyInto(dir.filePath("cópia.gdb")));
    CHECK(dir.read("cópia.gdb") == bytes);
    // Copying onto an existing file gives AlreadyExists and leaves that file as it was.
    CHECK(platform::kindOf(file->copyInto(dir.filePath("taken"))) == ErrorKind::AlreadyExists);
    CHECK(dir.read("taken") == "someone's file");
}

TEST_CASE("free space, and whether files can be made in a folder") {
    TempFolder dir;
    const auto free = platform::freeSpaceIn(dir.path());
    REQUIRE(free);
    CHECK(*free > 0);
    // A missing folder gives no free-space figure and cannot take files.
    CHECK_FALSE(platform::freeSpaceIn(dir.filePath("falta")));
    CHECK(platform::canCreateFilesIn(dir.path()));
    CHECK_FALSE(platform::canCreateFilesIn(dir.filePath("falta")));
    // Checking whether files can be made leaves nothing behind in the folder.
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
    // Distinct modes for the source and for the file the link will point at, so a change to either
    // would show.
    REQUIRE(::chmod(original.c_str(), 0640) == 0);
    REQUIRE(::chmod(rootOnly.c_str(), 0600) == 0);
    // Another owner can be given only by root; anyone can give a file their own.
    const bool root = ::geteuid() == 0;
    // As root the source gets an owner other than this user; otherwise the owner copied is this
    // user's own.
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
    // The held file, now at "moved", got the source's mode and owner.
    CHECK((st.st_mode & 07777) == 0640);
    CHECK(st.st_uid == (root ? 65534u : ::geteuid()));
    CHECK(st.st_gid == (root ? 65534u : ::getegid()));
    // The link's target kept its mode and owner.
    REQUIRE(::stat(rootOnly.c_str(), &st) == 0);
    CHECK((st.st_mode & 07777) == 0600);
    CHECK(st.st_uid == ::geteuid());
    // Nor is a file removed or moved that is no longer the one at the path.
    CHECK(file->remove());
    CHECK(file->moveNoReplace(dir.filePath("elsewhere")));
    CHECK(dir.exists("moved"));
    // A missing source to copy from gives a failure.
    CHECK(file->takeOwnerAndPermissionsOf(dir.filePath("FALTA.GDB")));
}
#endif

#ifndef _WIN32
namespace {

// Firebird's lock manager file of a database in a lock folder: fb_lock_ and the bytes of the
// file's device and inode in hex, as the engines name it.
std::string lockTableIn(const std::string& folder, const std::string& database) {
    // REQUIRE works here too: a failed stat ends the calling test case.
    struct stat st {};
    REQUIRE(::stat(database.c_str(), &st) == 0);
    std::string name = folder + "/fb_lock_";
    // Appends each byte of the value in memory order as two lowercase hex digits; an 8-byte inode
    // 0x1234 on a little-endian machine adds "3412000000000000".
    const auto append = [&name](const void* value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            char hex[3];
            // Size 3 holds the two digits and the terminating null.
            std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(value)[i]);
            name += hex;
        }
    };
    // Device first, then inode, each with its own type's size.
    append(&st.st_dev, sizeof st.st_dev);
    append(&st.st_ino, sizeof st.st_ino);
    return name;
}

// FIREBIRD_LOCK set to a folder of the test's for its life, as the engines of the tests run.
struct LockFolder {
    TempFolder folder;
    // setenv overwrites any value; the destructor removes the variable.
    LockFolder() { ::setenv("FIREBIRD_LOCK", folder.path().c_str(), 1); }
    ~LockFolder() { ::unsetenv("FIREBIRD_LOCK"); }
};

// Two flock kinds, fcntl read and write locks on the whole file, and a read lock on its first byte
// only.
enum class Lock { FlockShared, FlockExclusive, RecordRead, RecordWrite, RecordOfOneByte };

// Another process, holding a lock on the file as an engine does until the object goes; or, for
// `tryOnly`, trying to take it and saying whether it got it.
class EngineLike {
public:
    // Forks a child that takes the lock, writes 'y' or 'n' to the ready pipe, then blocks reading
    // the done pipe until the parent closes it; the constructor waits for that byte, so gotIt is
    // known when it returns.
    EngineLike(const std::string& path, Lock lock) {
        int ready[2], done[2];
        REQUIRE(::pipe(ready) == 0);
        REQUIRE(::pipe(done) == 0);
        pid_ = ::fork();
        REQUIRE(pid_ >= 0);
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const char got = take(path, lock) ? 'y' : 'n';
            // _exit keeps the child from running the test process's exit handlers.
            if (::write(ready[1], &got, 1) != 1)
                ::_exit(1);
            char ignored;
            while (::read(done[0], &ignored, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char got = 'n';
        // A child that died before writing makes this read return 0, and the test fails here
        // instead of hanging.
        REQUIRE(::read(ready[0], &got, 1) == 1);
        ::close(ready[0]);
        got_ = got == 'y';
    }
    // Closing done_ lets the child's read return 0, so it exits and its locks go with it; waitpid
    // then reaps it, so the lock is gone when the destructor returns.
    ~EngineLike() {
        ::close(done_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool gotIt() const { return got_; }

private:
    static bool take(const std::string& path, Lock lock) {
        // Read-write first, as a write lock needs it; read-only for a file this user may not
        // write, where a RecordWrite lock then fails and counts as not got.
        int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0)
            fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        // Zeroed: l_start and l_len of 0 cover the whole file from its start.
        struct flock record {};
        record.l_whence = SEEK_SET;
        switch (lock) {
        case Lock::FlockShared:
            // LOCK_NB reports a conflict at once instead of waiting for it.
            return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        case Lock::FlockExclusive:
            return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        case Lock::RecordRead:
            record.l_type = F_RDLCK;
            break;
        case Lock::RecordWrite:
            record.l_type = F_WRLCK;
            break;
        case Lock::RecordOfOneByte:
            record.l_type = F_RDLCK;
            // Only the first byte: a hold must conflict even with the smallest record lock.
            record.l_len = 1;
            break;
        }
        // F_SETLK does not wait either; a conflicting lock makes it fail.
        return ::fcntl(fd, F_SETLK, &record) == 0;
    }

    pid_t pid_ = -1;
    int done_ = -1;
    bool got_ = false;
};

} // namespace

// Firebird 3 to 5 lock the database file, with flock or, built without it, a record lock;
// Firebird 2.5 locks only its lock manager's file for the database, in its lock folder.
TEST_CASE("a database is in use while any engine's lock is held on it") {
    // Each case is a lock kind and whether it is taken on the lock manager's file instead of the
    // database.
    const std::pair<Lock, bool> cases[] = {
        {Lock::FlockShared, false},    {Lock::FlockExclusive, false}, {Lock::RecordRead, false},
        {Lock::RecordWrite, false},    {Lock::FlockShared, true},     {Lock::RecordWrite, true},
        {Lock::RecordOfOneByte, true},
    };
    for (const auto& [lock, onLockTable] : cases) {
        CAPTURE(static_cast<int>(lock));
        CAPTURE(onLockTable);
        // A fresh lock folder per case, so the lock manager's file of one case never meets the
        // next.
        LockFolder locks;
        TempFolder dir;
        REQUIRE(dir.write("EMPRESA.GDB", "the database"));
        const std::string database = dir.filePath("EMPRESA.GDB");
        const std::string table = lockTableIn(locks.folder.path(), database);
        if (onLockTable)
            REQUIRE(testsupport::writeFile(table, ""));
        {
            // The engine's lock lasts to the end of the block.
            const EngineLike engine(onLockTable ? table : database, lock);
            REQUIRE(engine.gotIt());
            CHECK(platform::isInUse(database));
            ErrorKind kind = ErrorKind::None;
            CHECK_FALSE(hold(database, HeldFile::Use::MoveOrRemove, &kind));
            CHECK(kind == ErrorKind::InUse);
            // When the engine locked the database itself, the failed hold leaves no lock manager's
            // file behind.
            CHECK(testsupport::exists(table) == onLockTable);
        }
        CHECK_FALSE(platform::isInUse(database));
        // After the engine's process ended, the database is free and can be held.
        CHECK(hold(database, HeldFile::Use::MoveOrRemove));
    }
}

TEST_CASE("while a database is held, no engine of any version can take its lock") {
    LockFolder locks;
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    const std::string database = dir.filePath("EMPRESA.GDB");
    const std::string table = lockTableIn(locks.folder.path(), database);
    // Shares the name as a prefix only, and must survive every hold.
    REQUIRE(testsupport::writeFile(table + "-other", "")); // another database's, untouched
    // Both a Read and a Finish hold must keep every engine out.
    for (const HeldFile::Use use : {HeldFile::Use::Read, HeldFile::Use::Finish}) {
        CAPTURE(static_cast<int>(use));
        auto held = hold(database, use);
        REQUIRE(held);
        for (const Lock lock : {Lock::FlockShared, Lock::RecordRead, Lock::RecordOfOneByte}) {
            CAPTURE(static_cast<int>(lock));
            // Each temporary EngineLike is destroyed at the end of its statement, so every child
            // has exited before the next one starts.
            CHECK_FALSE(EngineLike(database, lock).gotIt());
            CHECK_FALSE(EngineLike(table, lock).gotIt());
        }
        // Made as an engine makes it, and gone again with the hold.
        struct stat st {};
        REQUIRE(::stat(table.c_str(), &st) == 0);
        // The hold made the lock manager's file, with mode 0660.
        CHECK((st.st_mode & 07777) == 0660);
        held.reset();
        // Released, the hold removes the file it made, and an engine can lock the database again.
        CHECK_FALSE(testsupport::exists(table));
        CHECK(EngineLike(database, Lock::FlockShared).gotIt());
    }
    // A lock manager's file an engine left is locked as it is, and stays.
    REQUIRE(testsupport::writeFile(table, ""));
    auto held = hold(database, HeldFile::Use::Read);
    REQUIRE(held);
    CHECK_FALSE(EngineLike(table, Lock::FlockShared).gotIt());
    held.reset();
    // A file the hold did not make is kept after release, like the other database's file.
    CHECK(testsupport::exists(table));
    CHECK(testsupport::exists(table + "-other"));
}

// A database this user may not write: held all the same, with a read lock.
TEST_CASE("a database this user may only read is held too") {
    TempFolder dir;
    REQUIRE(dir.write("EMPRESA.GDB", "the database"));
    const std::string database = dir.filePath("EMPRESA.GDB");
    // Read-only for everyone, so without file-access override the open below must fail.
    REQUIRE(::chmod(database.c_str(), 0440) == 0);
    const WithoutFileAccessOverride asAnyUser;
    const int writable = ::open(database.c_str(), O_RDWR);
    if (writable >= 0)
        ::close(writable);
    // Confirms the file truly cannot be opened for writing.
    REQUIRE(writable < 0);
    const auto held = hold(database, HeldFile::Use::Read);
    REQUIRE(held);
    // The read-only hold still shows the file in use and keeps out both a shared flock and a write
    // record lock.
    CHECK(platform::isInUse(database));
    CHECK_FALSE(EngineLike(database, Lock::FlockShared).gotIt());
    CHECK_FALSE(EngineLike(database, Lock::RecordWrite).gotIt());
}
#endif
