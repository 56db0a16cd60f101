#include "ProgressMeasure.h"

#include <algorithm>

namespace follow {

namespace {

// A database's header read once at its opening moves a descriptor's offset by a page at most
// (32 KiB at the largest); the engine reads the rest with pread, which leaves the offset. A
// file read through, as gbak reads a backup, moves it past that.
constexpr std::uint64_t largestPage = 32 * 1024;

std::optional<int> shareOf(std::uint64_t done, std::optional<std::uint64_t> total) {
    if (!total || *total == 0)
        return std::nullopt;
    const std::uint64_t percent = std::min(done, *total) * 100 / *total;
    return static_cast<int>(std::min<std::uint64_t>(percent, 99));
}

} // namespace

Progress measureProgress(Measure measure, const Sample& sample) {
    Progress progress;
    progress.measure = measure;
    // A process that ran at all has read its configuration: nothing counted means nothing known.
    const bool counted = sample.bytesRead.value_or(0) > 0 || sample.bytesWritten.value_or(0) > 0;
    if (measure == Measure::Read) {
        progress.total = sample.measuredSize;
        if (sample.readOffset && *sample.readOffset > largestPage)
            progress.done = sample.readOffset;
        else if (counted)
            progress.done = sample.bytesRead;
        if (progress.done)
            progress.percent = shareOf(*progress.done, progress.total);
        return progress;
    }
    progress.total = sample.totalSize;
    progress.fileSize = sample.measuredSize;
    if (counted)
        progress.done = sample.bytesWritten;
    if (progress.fileSize)
        progress.percent = shareOf(*progress.fileSize, progress.total);
    return progress;
}

} // namespace follow
