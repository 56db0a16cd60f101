/*
 * Builds a loop-mounted ext4 disk in an image file under a temporary work folder by running shell
 * tools, and later mounts a copy of that image while the first mount stays up. The constructor
 * sets mounted_ and folder_, powerCut() sets cutMounted_ and afterCut_, and the destructor
 * detaches whichever of the two mounts succeeded.
 */
#include "PowerCutDisk.h"

#include <cstdlib>
#include <filesystem>
#include <sys/mount.h>

namespace testsupport {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Each tool's output is discarded; success means a zero status from std::system, so a missing tool
// and a failing command both read as false.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

PowerCutDisk::PowerCutDisk(long long bytes) {
    const std::string image = work_.filePath("disk.img");
    const std::string mountPoint = work_.filePath("disk");
    std::filesystem::create_directory(mountPoint);
    // The && chain stops at the first failed step, so mounted_ is true only once the image was
    // sized, formatted and mounted; commit=1 commits the journal every second.
    mounted_ = run("truncate -s " + std::to_string(bytes) + ' ' + quoted(image)) &&
               run("mkfs.ext4 -q -F " + quoted(image)) &&
               run("mount -o loop,commit=1 " + quoted(image) + ' ' + quoted(mountPoint));
    if (mounted_)
        folder_ = Folder(mountPoint);
}

PowerCutDisk::~PowerCutDisk() {
    // MNT_DETACH unmounts even while files in the folder are still open.
    if (cutMounted_)
        ::umount2(afterCut_.path().c_str(), MNT_DETACH);
    if (mounted_)
        ::umount2(folder_.path().c_str(), MNT_DETACH);
}

const Folder& PowerCutDisk::powerCut() {
    // Read through the image file: what the loop device has written, nothing of the mounted
    // file system's own dirty pages.
    const std::string copy = work_.filePath("after-cut.img");
    const std::string mountPoint = work_.filePath("after-cut");
    std::filesystem::create_directory(mountPoint);
    cutMounted_ =
        run("cp --sparse=always " + quoted(work_.filePath("disk.img")) + ' ' + quoted(copy)) &&
        run("mount -o loop " + quoted(copy) + ' ' + quoted(mountPoint));
    // On failure afterCut_ is reset to a default Folder, so the caller never gets a folder from an
    // earlier mount.
    afterCut_ = cutMounted_ ? Folder(mountPoint) : Folder();
    return afterCut_;
}

} // namespace testsupport
