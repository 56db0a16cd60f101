/*
 * Gives the fuzzers one temporary folder per process. The folder is made once under /dev/shm when
 * that is writable, otherwise under /tmp, and the same input file there is rewritten on each call.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzz {
namespace {

std::string folder() {
    static const std::string made = [] {
        const char* shm = "/dev/shm";
        std::string pattern =
            std::string(access(shm, W_OK) == 0 ? shm : "/tmp") + "/corrigex-fuzz-XXXXXX";
        return mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    return made;
}

} // namespace

std::string scratchPath(const std::string& name) {
    return folder() + "/" + name;
}

const std::string& asDatabaseFile(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchPath("input.fdb");
    static const std::string none;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return none;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // A short write or a failed close gives the empty string, which the fuzzers treat as an input
    // to skip.
    return std::fclose(file) == 0 && written ? path : none;
}

} // namespace fuzz
