#pragma once

#include "SystemError.h"

#include <windows.h>

namespace platform {

// Why the call just made failed; never "no error", even where the call set no code (wine 8's
// RemoveDirectoryW on a Linux symbolic link to a folder fails with 0).
inline SystemError lastError() {
    const DWORD code = GetLastError();
    return {static_cast<int>(code != ERROR_SUCCESS ? code : ERROR_CANT_ACCESS_FILE)};
}

} // namespace platform
