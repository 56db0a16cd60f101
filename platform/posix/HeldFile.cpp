/*
 * Holds a regular file open and locked so that no engine can use it while this program reads its
 * start, copies it, flushes it, renames it or removes it. hold() opens the file read-write where
 * the user may, or else read-only. It then checks that the file is regular, locks the descriptor
 * exclusively and takes a hold in the engine lock tables; if any step fails, it releases both and
 * closes the descriptor. moveNoReplace and remove first confirm by device and inode that the path
 * still names the held file, then change the name and fsync the affected folders so the change is
 * durable. The free helpers flush folders, report free space and test whether a folder accepts new
 * files.
 */
#include "HeldFile.h"

#include "Descriptors.h"
#include "EngineLocks.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

using posix::lastError;

namespace {

// The handle stores the descriptor widened to intptr_t; this narrows it back for system calls.
int fdOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Cuts at the last slash: "a/b/c" gives "a/b", "/x" gives "/", a bare "x" gives ".", and "a/"
// gives "a".
std::string folderOf(const std::string& path) {
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos)
        return ".";
    return last == 0 ? std::string("/") : path.substr(0, last);
}

// The path still names the file held: nothing was renamed into its place meanwhile.
SystemError stillAtPath(int fd, const std::string& path) {
    // held describes the open descriptor and there describes the path's current entry. lstat does
    // not follow links, so a symlink placed at the path counts as a different file.
    struct stat held {
    }, there{};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &there) != 0)
        return lastError();
    // A different device or inode means another file now sits at the path, and this is reported as
    // ENOENT.
    if (held.st_dev != there.st_dev || held.st_ino != there.st_ino)
        return {ENOENT};
    return {};
}

} // namespace

// Kept behind a pointer so that hold() and the destructor can drop it before the descriptor is
// closed.
struct HeldFile::EngineLocks {
    posix::LockTableHold tables;
};

HeldFile::HeldFile(std::string path, std::intptr_t handle)
    : path_(std::move(path)), handle_(handle) {}

// error must not be null and is always written, left empty on success; the returned pointer is
// null exactly when error is set.
std::unique_ptr<HeldFile> HeldFile::hold(const std::string& path, Use, SystemError* error) {
    *error = {};
    if (path.empty()) {
        *error = {ENOENT};
        return nullptr;
    }
    // Open for writing where this user may, so that its record lock keeps out engines that only
    // read too; the file itself is never written through it.
    constexpr int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | flags);
    // Only these errors mean write access is refused, so only they retry read-only; writable then
    // tells lockExclusively which lock mode it can use. O_NOFOLLOW makes a symlink at the path
    // fail, and O_NONBLOCK keeps open from waiting on a FIFO, which the S_ISREG check then
    // refuses.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EISDIR)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | flags);
    }
    if (fd < 0) {
        *error = lastError();
        return nullptr;
    }
    struct stat st {};
    // Created before the checks so that every failure below takes the same cleanup path.
    auto engines = std::make_unique<EngineLocks>();
    if (::fstat(fd, &st) != 0)
        *error = lastError();
    else if (!S_ISREG(st.st_mode))
        *error = {S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
    else if (const SystemError locked = posix::lockExclusively(fd, writable))
        *error = locked; // EWOULDBLOCK: an engine has it
    else
        *error = engines->tables.take(st);
    // The table hold is released before the descriptor closes, in the same order the destructor
    // uses.
    if (*error) {
        engines.reset();
        ::close(fd);
        return nullptr;
    }
    // From here the HeldFile owns the descriptor, and its destructor closes it.
    std::unique_ptr<HeldFile> held(new HeldFile(path, fd));
    held->engineLocks_ = std::move(engines);
    return held;
}

HeldFile::~HeldFile() {
    engineLocks_.reset();
    if (handle_ >= 0)
        ::close(fdOf(handle_));
}

FileIdentity HeldFile::identity() const {
    struct stat st {};
    ::fstat(fdOf(handle_), &st);
    return posix::identityOfStat(st);
}

// Uses pread from offset 0, so the file position is untouched. Reading stops early at end of file:
// count 16 on a 10-byte file returns 10 bytes. EINTR is retried, and any other error gives
// nullopt.
std::optional<std::string> HeldFile::readStart(std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fdOf(handle_), bytes.data() + done, count - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// path_ changes only after the rename and both folder flushes succeed, so on failure it still
// names the old place. The rename never replaces an existing file at `to`.
SystemError HeldFile::moveNoReplace(const std::string& to) {
    if (const SystemError moved = stillAtPath(fdOf(handle_), path_))
        return moved;
    if (const SystemError error = posix::renameNoReplace(path_, to))
        return error;
    flushFoldersOf(path_, to);
    path_ = to;
    return {};
}

// Removes only the name; the descriptor and its locks stay until this object is destroyed.
SystemError HeldFile::remove() {
    if (const SystemError moved = stillAtPath(fdOf(handle_), path_))
        return moved;
    if (::unlink(path_.c_str()) != 0)
        return lastError();
    return flushFolderOf(path_);
}

// Flushes the file's data, then its folder entry.
SystemError HeldFile::flush() {
    if (::fsync(fdOf(handle_)) != 0)
        return lastError();
    return flushFolderOf(path_);
}

// 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
SystemError HeldFile::copyInto(const std::string& to) const {
    struct stat st {};
    if (::fstat(fdOf(handle_), &st) != 0)
        return lastError();
    return posix::copyIntoNewFile(fdOf(handle_), st.st_mode & 07777, to);
}

// stat follows symlinks, so `from` may be a link to the source. The mode is set after the owner
// because changing the owner can clear setuid and setgid bits.
SystemError HeldFile::takeOwnerAndPermissionsOf(const std::string& from) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0)
        return lastError();
    if (::fchown(fdOf(handle_), st.st_uid, st.st_gid) != 0)
        return lastError();
    if (::fchmod(fdOf(handle_), st.st_mode & 07777) != 0)
        return lastError();
    return {};
}

// When both paths share a folder, that folder is flushed only once.
void flushFoldersOf(const std::string& from, const std::string& to) {
    flushFolderOf(to);
    if (folderOf(from) != folderOf(to))
        flushFolderOf(from);
}

// The folder is closed even when fsync fails, and fsync's error is the one returned.
SystemError flushFolderOf(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const SystemError error = ::fsync(fd) == 0 ? SystemError{} : lastError();
    ::close(fd);
    return error;
}

// f_bavail counts the blocks free to unprivileged users, each f_frsize bytes: 1000 blocks of 4096
// give 4096000 bytes.
std::optional<std::uint64_t> freeSpaceIn(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// The probe name combines the process id with a random number, and O_EXCL keeps an existing file
// from ever being opened. Only creation is tested, and a failed unlink is ignored.
bool canCreateFilesIn(const std::string& folder) {
    std::random_device random;
    const std::string probe = pathInFolder(folder, ".CorrigexBase-" + std::to_string(::getpid()) +
                                                       '-' + std::to_string(random()));
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace platform
