#pragma once

#include "SystemError.h"

#include <string>
#include <sys/stat.h>
#include <vector>

// The locks by which Firebird's engines keep one another off a database, on Linux. From 3.0 an
// engine locks the database file itself: flock, or a POSIX record lock when it was built without
// flock. Every version also locks its lock manager's file for that database, fb_lock_ and the
// hex of the file's device and inode, in its lock folder; Firebird 2.5 locks nothing else, so a
// 2.5 session is seen there alone.
namespace platform::posix {

// The lock manager's files of the database an engine of this environment uses: in the folder
// FIREBIRD_LOCK names, and in /tmp/firebird, every version's default. Whether or not they exist.
std::vector<std::string> lockTableFilesOf(const struct stat& database);

// Another open of the file holds a lock on it, of either kind. `fd` is an open of this program's
// that holds none.
bool lockedByAnotherOpen(int fd);

// Both kinds of lock, exclusive, taken on `fd` for as long as it stays open: EWOULDBLOCK when
// another open holds one. A POSIX write lock needs a descriptor open for writing; a read-only one
// gets a read lock, which keeps out an engine that locks the file for itself alone.
SystemError lockExclusively(int fd, bool openForWriting);

// The lock manager's files of a database, locked as an engine that initialises them would lock
// them, so that no engine can attach the database meanwhile. A file missing is made, as an engine
// would make it (its owner and mode as the engine gives them, should this program end before it
// lets go), and removed again when let go, so that the lock folder stays as it was.
class LockTableHold {
public:
    LockTableHold() = default;
    ~LockTableHold();
    LockTableHold(LockTableHold&& other) noexcept : held_(std::move(other.held_)) {
        other.held_.clear();
    }
    LockTableHold& operator=(LockTableHold&&) = delete;
    LockTableHold(const LockTableHold&) = delete;
    LockTableHold& operator=(const LockTableHold&) = delete;

    // EWOULDBLOCK when an engine has one of them: the database is attached. A folder where this
    // program can make or lock no file (one of the Firebird server's own) is passed over.
    SystemError take(const struct stat& database);

private:
    struct Held {
        int fd;
        std::string path; // set when this program made the file
    };
    std::vector<Held> held_;
};

} // namespace platform::posix
