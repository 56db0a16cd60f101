/*
 * Reads the bytes of a log file past offset_, at most limit per call, opening the file anew each
 * time and moving offset_ on by what was read.
 */
#include "LogTail.h"

#include "ReadOnlyFile.h"

#include <algorithm>

namespace follow {

std::string LogTail::added(std::size_t limit) {
    const auto file = platform::ReadOnlyFile::open(path_);
    if (!file)
        return {};
    const std::int64_t size = file->size();
    if (size < 0)
        return {};
    // A file now shorter than offset_ has been truncated or replaced, so reading restarts at 0.
    if (static_cast<std::uint64_t>(size) < offset_)
        offset_ = 0;
    std::string text(std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(size) - offset_),
                     '\0');
    const std::int64_t got = text.empty() ? 0 : file->readAt(offset_, text.data(), text.size());
    if (got <= 0)
        return {};
    text.resize(static_cast<std::size_t>(got));
    offset_ += static_cast<std::uint64_t>(got);
    return text;
}

} // namespace follow
