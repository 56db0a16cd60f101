#include "FolderLock.h"

#include "FileSystem.h"
#include "LastError.h"
#include "WideText.h"

#include <windows.h>

namespace platform {

// Share mode 0 makes the open itself the lock: no second open of the file succeeds while the
// handle lives, and the system closes it when the process ends, however it ends. The file goes
// with the handle; nobody can be waiting on it, as opens fail at once instead of waiting.
std::unique_ptr<FolderLock> FolderLock::take(const std::string& folder, const std::string& name,
                                             Outcome* outcome, SystemError* error) {
    const std::wstring path = wide::windowsPath(pathInFolder(folder, name));
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        *outcome = Outcome::Taken;
        return std::unique_ptr<FolderLock>(new FolderLock(reinterpret_cast<std::intptr_t>(handle)));
    }
    const SystemError reason = lastError();
    *outcome = reason.code == ERROR_SHARING_VIOLATION ? Outcome::HeldElsewhere : Outcome::Failed;
    if (error)
        *error = reason;
    return nullptr;
}

FolderLock::~FolderLock() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

} // namespace platform
