/*
 * Owns one kernel handle and closes it when replaced or destroyed; copying is deleted so the
 * handle is never closed twice.
 */
#pragma once

#include <windows.h>

namespace platform {

// A kernel handle closed when the object goes; INVALID_HANDLE_VALUE or null is none.
class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    // Both markers count as none, because CreateFileW signals failure with INVALID_HANDLE_VALUE
    // and CreateJobObjectW with null.
    bool isValid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Hands the handle to the caller, who must close it, and leaves this object empty.
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes the current handle before taking the next one; with no argument the object is left
    // empty.
    void reset(HANDLE next = INVALID_HANDLE_VALUE) {
        if (isValid())
            CloseHandle(handle_);
        handle_ = next;
    }

private:
    HANDLE handle_;
};

} // namespace platform
