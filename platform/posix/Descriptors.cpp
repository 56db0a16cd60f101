/*
 * Helpers the POSIX file code shares: errno as a SystemError, complete writes, a file's identity
 * from stat, a copy into a new file that is synced before it counts, a rename that never
 * overwrites, and a child's exec result read from a pipe.
 */
#include "Descriptors.h"

#include "HeldFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform::posix {

SystemError lastError() {
    return {errno};
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes with bytes still left would loop forever, so it fails with EIO for
        // lastError to report.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

FileIdentity identityOfStat(const struct stat& st) {
    FileIdentity identity;
    identity.device = st.st_dev;
    identity.file = st.st_ino;
    identity.size = static_cast<std::uint64_t>(st.st_size);
    // The modification time in nanoseconds: 2 s and 5 ns give 2000000005.
    identity.modified =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return identity;
}

SystemError copyIntoNewFile(int in, mode_t mode, const std::string& to) {
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (out < 0)
        return lastError();
    SystemError error;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        // pread at its own offset leaves `in`'s file position untouched; a read of 0 is the end of
        // the copy.
        const ssize_t n = ::pread(in, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = lastError();
        if (n <= 0)
            break;
        if (!writeAll(out, buffer, static_cast<std::size_t>(n))) {
            error = lastError();
            break;
        }
        at += n;
    }
    if (!error && ::fsync(out) != 0)
        error = lastError();
    if (::close(out) != 0 && !error)
        error = lastError();
    if (!error)
        error = flushFolderOf(to);
    if (error)
        ::unlink(to.c_str());
    return error;
}

SystemError renameNoReplace(const std::string& from, const std::string& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
        0)
        return {};
    // Only EINVAL or ENOSYS, a kernel or file system without the flag, falls back to the link;
    // EEXIST and every other error is returned as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
    // File systems without RENAME_NOREPLACE: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return lastError();
    // If the old name cannot go, the new link is removed again, so the file is left only at
    // `from`.
    if (::unlink(from.c_str()) != 0) {
        const SystemError error = lastError();
        ::unlink(to.c_str());
        return error;
    }
    return {};
}

int execErrorFrom(int readEnd) {
    int error = 0;
    ssize_t n;
    do {
        n = ::read(readEnd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    // Nothing read means the write end closed at a successful exec; a short read or a code of zero
    // counts as EIO.
    if (n == 0)
        return 0;
    return n == static_cast<ssize_t>(sizeof error) && error != 0 ? error : EIO;
}

} // namespace platform::posix
