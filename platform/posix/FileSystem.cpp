/*
 * Path and file operations for POSIX: existence and identity checks, a move that never overwrites,
 * whole-file writes, reading a file's start, link resolution, and whether a database file is held
 * by an engine. moveFileNoReplace and isInUse lean on the posix helpers for renames, copies and
 * locks. Each call reports failure through its return value: false, none, or a SystemError holding
 * errno.
 */
#include "FileSystem.h"

#include "Descriptors.h"
#include "EngineLocks.h"
#include "HeldFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool fileExists(const std::string& path) {
    if (path.empty())
        return false;
    struct stat st {};
    // stat follows links, so a link to a file counts, and anything but a folder, a device
    // included, exists.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool deleteFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

namespace {

using posix::lastError;

SystemError copyPathIntoNewFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return lastError();
    struct stat st {};
    SystemError error;
    // Only the permission bits, set-id and sticky ones included, go to the copy; the file type
    // bits are masked off.
    if (::fstat(in, &st) != 0)
        error = lastError();
    else if (!S_ISREG(st.st_mode))
        error = {EINVAL};
    else
        error = posix::copyIntoNewFile(in, st.st_mode & 07777, to);
    ::close(in);
    return error;
}

} // namespace

SystemError moveFileNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty())
        return {ENOENT};
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0)
        return lastError();
    if (S_ISDIR(st.st_mode))
        return {EISDIR};
    const SystemError renamed = posix::renameNoReplace(from, to);
    if (!renamed) {
        flushFoldersOf(from, to);
        return {};
    }
    // EXDEV, the two names on different file systems, is the only rename failure that falls back
    // to copying; any other, EEXIST included, is returned.
    if (renamed.code != EXDEV)
        return renamed;
    if (const SystemError copied = copyPathIntoNewFile(from, to))
        return copied;
    // The copy is complete and synced before the source goes; if the source cannot be removed, the
    // copy is, so the file is found at exactly one name.
    if (::unlink(from.c_str()) != 0) {
        const SystemError error = lastError();
        ::unlink(to.c_str());
        return error;
    }
    flushFoldersOf(from, to);
    return {};
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Both names are resolved through links, so a link and its target are the same file.
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool samePathText(const std::string& a, const std::string& b) {
    // A byte comparison: "a/b" and "a//b" differ.
    return a == b;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string currentFolder() {
    std::string buffer(PATH_MAX, '\0');
    // Starts at PATH_MAX and doubles on ERANGE; any other failure, such as a removed folder, gives
    // an empty string.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

bool setCurrentFolder(const std::string& path) {
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

std::string parentFolder(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Trailing slashes are ignored: "/a/b/" gives "/a", "/a" gives "/", and a name with no slash
    // comes back unchanged.
    const size_t last = path.rfind('/');
    if (last == std::string::npos)
        return folder;
    return last == 0 ? std::string("/") : path.substr(0, last);
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    // An absolute name stands alone; an empty folder gives the name as it is, relative to the
    // current folder.
    if (!name.empty() && name.front() == '/')
        return name;
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

SystemError writeLines(const std::string& path, const std::vector<std::string>& lines) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(path.c_str(), flags | O_TRUNC, 0644);
    if (fd < 0 && errno == ELOOP) {
        // A symbolic link in the file's place: the link goes, its target is never written.
        if (::unlink(path.c_str()) != 0)
            return lastError();
        fd = ::open(path.c_str(), flags | O_EXCL, 0644);
    }
    if (fd < 0)
        return lastError();
    SystemError error;
    // Lines are written as given, with no line ends added; an existing file keeps its permissions,
    // and nothing is synced.
    for (const std::string& line : lines) {
        if (!posix::writeAll(fd, line.data(), line.size())) {
            error = lastError();
            break;
        }
    }
    if (::close(fd) != 0 && !error)
        error = lastError();
    return error;
}

SystemError writeNewFileInPieces(const std::string& path,
                                 const std::function<const std::string*()>& nextPiece) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return lastError();
    SystemError error;
    // A null piece ends the file; on any failure the file is removed, so it exists only whole and
    // synced.
    while (const std::string* piece = nextPiece()) {
        if (!posix::writeAll(fd, piece->data(), piece->size())) {
            error = lastError();
            break;
        }
    }
    if (!error && ::fsync(fd) != 0)
        error = lastError();
    if (::close(fd) != 0 && !error)
        error = lastError();
    if (error)
        ::unlink(path.c_str());
    return error;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return posix::identityOfStat(st);
}

bool isInUse(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A file that cannot be opened is reported as not in use.
    if (fd < 0)
        return false;
    struct stat st {};
    // The database file's own lock shows an engine from 3.0 on; failing that, the lock manager's
    // files show any version, 2.5 included.
    bool locked = posix::lockedByAnotherOpen(fd);
    if (!locked && ::fstat(fd, &st) == 0) {
        for (const std::string& file : posix::lockTableFilesOf(st)) {
            const int table =
                ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
            if (table < 0)
                continue;
            locked = posix::lockedByAnotherOpen(table);
            ::close(table);
            if (locked)
                break;
        }
    }
    ::close(fd);
    return locked;
}

std::optional<std::string> readStart(const std::string& path, std::size_t count) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // The buffer grows with what is read: `count` may be far more than the file holds.
    constexpr std::size_t piece = 1 << 16;
    std::string bytes;
    std::size_t done = 0;
    while (done < count) {
        bytes.resize(done + std::min(piece, count - done));
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error, like the end of the file, stops early and keeps what was read, so fewer
        // bytes than `count` come back rather than none.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> linkTarget(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    // realpath resolves every link into an absolute path; when it cannot, as for a link to
    // nothing, the link's own text is returned, empty if readlink fails.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return target;
}

} // namespace platform
