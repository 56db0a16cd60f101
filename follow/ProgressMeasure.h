#pragma once

#include "FollowerArguments.h"

#include <cstdint>
#include <optional>

namespace follow {

// What was sampled of the tool and its files at one moment; none where nothing could be read.
struct Sample {
    std::optional<std::uint64_t> bytesRead;    // everything the tool has read
    std::optional<std::uint64_t> bytesWritten; // everything the tool has written
    std::optional<std::uint64_t> readOffset;   // how far it has read through the measured file
    std::optional<std::uint64_t> measuredSize; // the measured file's size now
    std::optional<std::uint64_t> totalSize;    // the --total-de file's size
};

struct Progress {
    Measure measure = Measure::Read;
    std::optional<std::uint64_t> done;     // bytes read or written
    std::optional<std::uint64_t> total;    // what `done` (or the file's size) goes towards
    std::optional<std::uint64_t> fileSize; // written: the file's size now
    std::optional<int> percent;
};

// While the tool runs its share never shows 100%: only its end says it is done.
Progress measureProgress(Measure measure, const Sample& sample);

} // namespace follow
