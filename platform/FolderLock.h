#pragma once

#include "SystemError.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A lock on a file in a folder, held for as long as the object lives and released by the
// system when the process ends in any way, a crash included.
class FolderLock {
public:
    enum class Outcome { Taken, HeldElsewhere, Failed };

    // Takes the lock on `name` in `folder`, creating that file when missing (Windows: the file
    // goes when the lock is released).
    static std::unique_ptr<FolderLock> take(const std::string& folder, const std::string& name,
                                            Outcome* outcome, SystemError* error = nullptr);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

} // namespace platform
