#include "FolderLock.h"

#include "FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<FolderLock> FolderLock::take(const std::string& folder, const std::string& name,
                                             Outcome* outcome, SystemError* error) {
    const std::string path = pathInFolder(folder, name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        *outcome = Outcome::Taken;
        return std::unique_ptr<FolderLock>(new FolderLock(fd));
    }
    const int reason = errno;
    if (fd >= 0)
        ::close(fd);
    *outcome = reason == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Failed;
    if (error)
        *error = {reason};
    return nullptr;
}

// The file stays: removing a lock file lets a third program lock a new file of that name while
// a second one still waits on the old.
FolderLock::~FolderLock() {
    ::close(static_cast<int>(handle_));
}

} // namespace platform
