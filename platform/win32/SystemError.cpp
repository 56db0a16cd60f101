/*
 * Turns Windows error codes into the program's ErrorKind categories and into message text.
 */
#include "SystemError.h"

#include "WideText.h"

#include <windows.h>

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L // missing from mingw-w64's winerror.h
#endif

namespace platform {

// Several codes can share one kind, and any code not listed here is Other.
ErrorKind kindOf(SystemError error) {
    switch (static_cast<DWORD>(error.code)) {
    case ERROR_SUCCESS:
        return ErrorKind::None;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return ErrorKind::AlreadyExists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ErrorKind::NotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ErrorKind::NoSpace;
    case ERROR_ACCESS_DENIED:
        return ErrorKind::PermissionDenied;
    case ERROR_WRITE_PROTECT:
        return ErrorKind::ReadOnlyFileSystem;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return ErrorKind::InUse;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ErrorKind::NameTooLong;
    case ERROR_TOO_MANY_LINKS:
        return ErrorKind::TooManyLinks;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
        return ErrorKind::InputOutput;
    case ERROR_DISK_QUOTA_EXCEEDED:
        return ErrorKind::QuotaExceeded;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ErrorKind::Link;
    default:
        return ErrorKind::Other;
    }
}

std::string systemErrorText(SystemError error) {
    wchar_t* message = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its pointer through message,
    // freed with LocalFree. IGNORE_INSERTS keeps messages with %1 from needing arguments, and
    // language 0 lets the system choose.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<wchar_t*>(&message), 0,
        nullptr);
    std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
    LocalFree(message);
    // The callers end the sentence themselves.
    while (!text.empty() && (text.back() == L'.' || text.back() == L'\r' || text.back() == L'\n' ||
                             text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "erro " + std::to_string(static_cast<DWORD>(error.code)) + " do Windows";
    return wide::toUtf8(text);
}

} // namespace platform
