#include "EngineLocks.h"

#include "Descriptors.h"
#include "Environment.h"
#include "FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::posix {

namespace {

// The engines' own name: the bytes of st_dev then of st_ino, as they lie in memory, in hex.
std::string lockTableName(const struct stat& database) {
    std::string name = "fb_lock_";
    const auto append = [&name](const void* value, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(value);
        for (std::size_t i = 0; i < size; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
            name += hex;
        }
    };
    append(&database.st_dev, sizeof database.st_dev);
    append(&database.st_ino, sizeof database.st_ino);
    return name;
}

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

// An open file description's own lock, which no other descriptor of this program closes; the
// process's lock where the system has none of those.
int recordLock(int fd, int command, struct flock* lock) {
    const int ofd = command == F_GETLK ? F_OFD_GETLK : F_OFD_SETLK;
    int result;
    do {
        result = ::fcntl(fd, ofd, lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno != EINVAL)
        return result;
    do {
        result = ::fcntl(fd, command, lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool isConflict(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

// What an engine's own lock manager file gets (os_utils::openCreateSharedFile): the firebird
// user when made by root, the firebird group, mode 0660.
void giveAsAnEngineWould(int fd) {
    const struct passwd* user = ::geteuid() == 0 ? ::getpwnam("firebird") : nullptr;
    const struct group* group = ::getgrnam("firebird");
    if (user || group) {
        const int ignored =
            ::fchown(fd, user ? user->pw_uid : uid_t(-1), group ? group->gr_gid : gid_t(-1));
        (void)ignored;
    }
    ::fchmod(fd, 0660);
}

} // namespace

std::vector<std::string> lockTableFilesOf(const struct stat& database) {
    const std::string name = lockTableName(database);
    std::vector<std::string> files;
    const std::optional<std::string> folder = environmentVariable("FIREBIRD_LOCK");
    if (folder && !folder->empty())
        files.push_back(pathInFolder(*folder, name));
    const std::string standard = pathInFolder("/tmp/firebird", name);
    if (files.empty() || files.front() != standard)
        files.push_back(standard);
    return files;
}

bool lockedByAnotherOpen(int fd) {
    struct flock lock = wholeFile(F_WRLCK);
    if (recordLock(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK)
        return true;
    // A flock can only be tested by asking for it; had nobody one, it goes with the descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

SystemError lockExclusively(int fd, bool openForWriting) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return lastError();
    struct flock lock = wholeFile(openForWriting ? F_WRLCK : F_RDLCK);
    if (recordLock(fd, F_SETLK, &lock) != 0) {
        const int error = errno;
        ::flock(fd, LOCK_UN);
        return {isConflict(error) ? EWOULDBLOCK : error};
    }
    return {};
}

SystemError LockTableHold::take(const struct stat& database) {
    for (const std::string& file : lockTableFilesOf(database)) {
        constexpr int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
        bool made = true;
        int fd = ::open(file.c_str(), flags | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(file.c_str(), flags);
        }
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue;
        }
        if (made)
            giveAsAnEngineWould(fd);
        const SystemError locked = lockExclusively(fd, true);
        if (locked) {
            if (made)
                ::unlink(file.c_str());
            ::close(fd);
            if (kindOf(locked) == ErrorKind::InUse)
                return locked;
            continue;
        }
        held_.push_back({fd, made ? file : std::string()});
    }
    return {};
}

// A file made here goes while it is still locked: an engine that opened it meanwhile could
// only have failed to lock it, and one that comes later makes a new one.
LockTableHold::~LockTableHold() {
    for (const Held& held : held_) {
        struct stat mine {
        }, there{};
        if (!held.path.empty() && ::fstat(held.fd, &mine) == 0 &&
            ::lstat(held.path.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
            mine.st_ino == there.st_ino)
            ::unlink(held.path.c_str());
        ::close(held.fd);
    }
}

} // namespace platform::posix
