#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace follow {

// A file another program is writing, read a little at a time from where the last read ended.
// A file that is missing (not made yet) reads as nothing; one that shrank is read again from
// its start.
class LogTail {
public:
    explicit LogTail(std::string path) : path_(std::move(path)) {}
    // What was added since the last call, at most `limit` bytes.
    std::string added(std::size_t limit = 1 << 20);

private:
    std::string path_;
    std::uint64_t offset_ = 0;
};

} // namespace follow
