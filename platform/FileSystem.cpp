/*
 * POSIX file operations on Qt paths, each turned into the system's byte form through encodePath.
 * moveFileNoReplace first tries renameNoReplace, which uses renameat2 with RENAME_NOREPLACE and
 * falls back to link and unlink. Only when that fails with EXDEV does it copy through
 * copyIntoNewFile and then remove the source. writeAll is the write loop shared by the copy and by
 * writeLines, which returns an errno value, 0 on success, where the other calls return booleans.
 */
#include "FileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// Passed straight to the renameat2 system call through syscall, so only the flag's value is needed
// when the headers lack it.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {

QByteArray encodePath(const QString& path) {
    return QFile::encodeName(path);
}

bool fileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(encodePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool deleteFile(const QString& path) {
    return !path.isEmpty() && ::unlink(encodePath(path).constData()) == 0;
}

namespace {

// Retries after EINTR and continues after short writes: of 65,536 bytes with 40,000 written, the
// next call writes the other 25,536. A write of 0 is set to EIO so that callers reading errno see
// a failure.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool copyIntoNewFile(const QByteArray& from, const QByteArray& to) {
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const int out =
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!writeAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // fsync and close run even after a read or write failure, and ok stays false from that earlier
    // failure; a failed copy is unlinked so that no partial file stays.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok)
        ::unlink(to.constData());
    return ok;
}

bool renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                  RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the kernel or file system lacks the flag; any other errno, EEXIST
    // included, is the answer given to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link cannot replace either.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    // When the source cannot be removed, the new link is removed again, so only the source's name
    // remains.
    if (::unlink(from.constData()) != 0) {
        ::unlink(to.constData());
        return false;
    }
    return true;
}

} // namespace

bool moveFileNoReplace(const QString& from, const QString& to) {
    if (from.isEmpty() || to.isEmpty() || !fileExists(from))
        return false;
    const QByteArray source = encodePath(from);
    const QByteArray target = encodePath(to);
    if (renameNoReplace(source, target))
        return true;
    // errno here is the one renameNoReplace left; only a move across file systems goes on to
    // copying.
    if (errno != EXDEV)
        return false;
    if (!copyIntoNewFile(source, target))
        return false;
    // The copy is removed when the source cannot be, so the file never ends up under both names.
    if (::unlink(source.constData()) != 0) {
        ::unlink(target.constData());
        return false;
    }
    return true;
}

bool isSameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    // Same device and inode means one file, even when the two paths differ or go through links.
    return !a.isEmpty() && !b.isEmpty() && ::stat(encodePath(a).constData(), &sa) == 0 &&
           ::stat(encodePath(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool isExecutableFile(const QString& path) {
    const QByteArray native = encodePath(path);
    struct stat st {};
    return !path.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

QString currentFolder() {
    QByteArray buffer(4096, '\0');
    // The buffer doubles while getcwd answers ERANGE; any other error gives an empty QString.
    while (::getcwd(buffer.data(), static_cast<size_t>(buffer.size())) == nullptr) {
        if (errno != ERANGE)
            return QString();
        buffer.resize(buffer.size() * 2);
    }
    return QFile::decodeName(buffer.constData());
}

bool setCurrentFolder(const QString& path) {
    return !path.isEmpty() && ::chdir(encodePath(path).constData()) == 0;
}

QString parentOfCurrentFolder() {
    // cleanPath resolves the "..": a current folder of "/home/x" gives "/home".
    return QDir::cleanPath(currentFolder() + QStringLiteral("/.."));
}

int writeLines(const QString& path, const QList<QByteArray>& lines) {
    // O_TRUNC empties an existing file; 0644 applies only to a newly created one. The errno of the
    // first failing write is returned, and that of close only when every write succeeded.
    const int fd =
        ::open(encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int error = 0;
    for (const QByteArray& line : lines) {
        if (!writeAll(fd, line.constData(), static_cast<size_t>(line.size()))) {
            error = errno;
            break;
        }
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace platform
