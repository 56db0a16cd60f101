/*
 * Wraps a read-only descriptor: open retries on EINTR, readAt reads at an offset without moving
 * the file position, and size asks fstat. Each failure returns null or -1 and writes errno only
 * when an error pointer is given.
 */
#include "ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::open(const std::string& path, SystemError* error) {
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error)
            *error = {errno};
        return nullptr;
    }
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(fd));
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(static_cast<int>(handle_));
}

// Loops until count bytes are read or end of file is reached. Offset 100 and count 50 on a
// 120-byte file return 20. EINTR is retried, and any other error returns -1.
std::int64_t ReadOnlyFile::readAt(std::uint64_t offset, void* buffer, std::size_t count,
                                  SystemError* error) const {
    char* to = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(static_cast<int>(handle_), to + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = {errno};
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// st_size in bytes, or -1 if fstat fails.
std::int64_t ReadOnlyFile::size(SystemError* error) const {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) {
        if (error)
            *error = {errno};
        return -1;
    }
    return st.st_size;
}

} // namespace platform
