#pragma once

#include "Files.h"

#include <memory>
#include <string>

namespace testsupport {

// An ext4 file system in an image file, loop-mounted on a temporary folder for the life of the
// object (root only), its journal committed every second. powerCut() takes the disk as the power
// cut would leave it: a copy of the image as it stands, with only what the kernel has written to
// it, not what still waits in the page cache; mounted, the copy's journal is replayed.
class PowerCutDisk {
public:
    explicit PowerCutDisk(long long bytes);
    ~PowerCutDisk();
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    bool isMounted() const { return mounted_; }
    const Folder& folder() const { return folder_; }

    // The disk after a power cut now, mounted elsewhere; an invalid Folder when that fails.
    const Folder& powerCut();

private:
    TempFolder work_;
    Folder folder_;
    Folder afterCut_;
    bool mounted_ = false;
    bool cutMounted_ = false;
};

} // namespace testsupport
