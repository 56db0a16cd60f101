#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Several errno values share one kind: ENOTEMPTY counts as already existing, ENOTDIR as not found,
// and a lock's EWOULDBLOCK as in use. Any errno not listed here maps to Other.
ErrorKind kindOf(SystemError error) {
    switch (error.code) {
    case 0:
        return ErrorKind::None;
    case EEXIST:
    case ENOTEMPTY:
        return ErrorKind::AlreadyExists;
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::NotFound;
    case ENOSPC:
        return ErrorKind::NoSpace;
    case EACCES:
    case EPERM:
        return ErrorKind::PermissionDenied;
    case EROFS:
        return ErrorKind::ReadOnlyFileSystem;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return ErrorKind::InUse;
    case ENAMETOOLONG:
        return ErrorKind::NameTooLong;
    case EMLINK:
        return ErrorKind::TooManyLinks;
    case EIO:
        return ErrorKind::InputOutput;
    case EDQUOT:
        return ErrorKind::QuotaExceeded;
    case ELOOP:
        return ErrorKind::Link;
    default:
        return ErrorKind::Other;
    }
}

// The result is built from the returned pointer, not from buffer.
std::string systemErrorText(SystemError error) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    return ::strerror_r(error.code, buffer, sizeof buffer);
}

} // namespace platform
