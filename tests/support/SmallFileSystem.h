#pragma once

#include "Files.h"

#include <string>

namespace testsupport {

// A file system of its own, `bytes` in size (a tmpfs, so the tests must run as root), mounted on
// a temporary folder for the life of the object: where a disk fills for real.
class SmallFileSystem {
public:
    explicit SmallFileSystem(long long bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return mounted_; }
    const Folder& folder() const { return folder_; }
    // Fills it up to the last byte with a file of that name.
    bool fill(const std::string& name) const;

private:
    TempFolder mountPoint_;
    Folder folder_;
    bool mounted_ = false;
};

} // namespace testsupport
