#pragma once

#include <string>

namespace platform {

// Why a call to the operating system failed: an errno on POSIX, a GetLastError code on
// Windows. A code of 0 is no failure.
struct SystemError {
    int code = 0;
    explicit operator bool() const { return code != 0; }
};

// The failures the program tells apart, whatever system reported them.
enum class ErrorKind {
    None,
    AlreadyExists,
    NotFound,
    NoSpace,
    PermissionDenied,
    ReadOnlyFileSystem,
    InUse,
    NameTooLong,
    TooManyLinks,
    InputOutput,
    QuotaExceeded,
    Link, // a symbolic link where a file was expected
    Other,
};

ErrorKind kindOf(SystemError error);

// The system's own text for the failure, as UTF-8.
std::string systemErrorText(SystemError error);

} // namespace platform
