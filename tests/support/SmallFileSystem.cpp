/*
 * Mounts a tmpfs of a fixed size on a temporary folder with mount(2), and fills it with one file
 * written until the system refuses more. The destructor detaches the mount only when the
 * constructor's mount succeeded.
 */
#include "SmallFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/mount.h>

namespace testsupport {

SmallFileSystem::SmallFileSystem(long long bytes) : folder_(mountPoint_.path()) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    // The size option caps the tmpfs, so new SmallFileSystem(1048576) gives size=1048576; the
    // first argument is only the source label the mount shows.
    mounted_ = mountPoint_.isValid() && ::mount("corrigex-test", mountPoint_.path().c_str(),
                                                "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_)
        ::umount2(mountPoint_.path().c_str(), MNT_DETACH);
}

bool SmallFileSystem::fill(const std::string& name) const {
    std::FILE* file = std::fopen(folder_.filePath(name).c_str(), "wb");
    if (!file)
        return false;
    // Unbuffered, so each fwrite reaches the file system at once and a short write marks the exact
    // point where space ran out.
    std::setvbuf(file, nullptr, _IONBF, 0);
    static const char block[4096] = {};
    while (std::fwrite(block, 1, sizeof block, file) == sizeof block) {
    }
    // What is left is smaller than a block.
    while (std::fwrite(block, 1, 1, file) == 1) {
    }
    std::fclose(file);
    return true;
}

} // namespace testsupport
