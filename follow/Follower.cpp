/*
 * Starts the requested tool as a child process and, until it ends, writes one progress line per
 * interval, then a final line with its exit status. Watch gathers the child's I/O counters, the
 * measured file's size and read offset, the total file's size and gbak's log into a Progress and a
 * table name; the loop asks it for both at each tick, and for progress once more at the end. Wrong
 * arguments yield the usage text and usageStatus; a tool that cannot be found or started yields
 * notStartedStatus.
 */
#include "Follower.h"

#include "FileSystem.h"
#include "FollowedProcess.h"
#include "FollowerArguments.h"
#include "GbakLogLines.h"
#include "LogTail.h"
#include "ProgressMeasure.h"
#include "ProgressText.h"
#include "ToolRun.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace follow {

namespace {

using Clock = std::chrono::steady_clock;
// Each line is scheduled from the previous deadline rather than from when the last line was
// written, so the lines do not drift.
constexpr std::chrono::milliseconds interval{2000};

// No path, or a file identityOf cannot identify, both give no size.
std::optional<std::uint64_t> sizeOf(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    if (const auto identity = platform::identityOf(path))
        return identity->size;
    return std::nullopt;
}

// A separator of either kind counts, so Windows and POSIX paths are both used as written.
bool namesFolder(const std::string& tool) {
    return tool.find('/') != std::string::npos || tool.find('\\') != std::string::npos;
}

// What the tool has done so far, read from the system and the files named.
class Watch {
public:
    Watch(const FollowerRequest& request, const platform::FollowedProcess& tool)
        : request_(request), tool_(tool) {
        if (!request.logFile.empty())
            log_ = std::make_unique<LogTail>(request.logFile);
    }

    // Samples afresh on each call. Missing counters or an unidentified measured file leave those
    // Sample fields unset, and measureProgress decides what can be shown from what is there. The
    // read offset is asked only when measuring reads, and only for the identity just taken.
    Progress progress() {
        Sample sample;
        if (const auto counters = tool_.ioCounters()) {
            sample.bytesRead = counters->read;
            sample.bytesWritten = counters->written;
        }
        const auto identity = platform::identityOf(request_.measuredFile);
        if (identity) {
            sample.measuredSize = identity->size;
            if (request_.measure == Measure::Read)
                sample.readOffset = tool_.offsetIn(*identity);
        }
        sample.totalSize = sizeOf(request_.totalFile);
        return measureProgress(request_.measure, sample);
    }

    // Feeds whatever the log gained since the last call into lines_, so the table follows gbak's
    // latest line; without a log it stays empty.
    const std::string& table() {
        if (log_)
            lines_.add(log_->added());
        return lines_.table();
    }

private:
    // References: the request and the tool must outlive the Watch, as they do in runFollower,
    // where all three are locals.
    const FollowerRequest& request_;
    const platform::FollowedProcess& tool_;
    std::unique_ptr<LogTail> log_;
    GbakLogLines lines_;
};

// Rounded: a line due at 2 s may come a little before.
std::int64_t secondsSince(Clock::time_point start) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
    return (elapsed + 500) / 1000;
}

} // namespace

std::uint32_t runFollower(const std::string& program, const std::vector<std::string>& arguments,
                          const Output& output, int* endingSignal) {
    const ParsedArguments parsed = parseFollowerArguments(arguments);
    if (!parsed.request) {
        output(parsed.error + "\n" + usageLines(program));
        return usageStatus;
    }
    const FollowerRequest& request = *parsed.request;
    std::string toolPath = request.tool;
    // A bare name is looked up by findTool from the current folder.
    if (!namesFolder(toolPath)) {
        const auto found = platform::findTool(toolPath, platform::currentFolder());
        if (!found) {
            output(toolNotFoundLine(request.tool));
            return notStartedStatus;
        }
        toolPath = *found;
    }

    platform::FollowedProcess tool;
    const Clock::time_point start = Clock::now();
    // start is taken before the tool starts, so the seconds shown include its start-up. An error
    // here means the tool never ran, and its text is shown.
    if (const platform::SystemError error = tool.start(toolPath, request.toolArguments)) {
        output(toolNotStartedLine(request.tool, platform::systemErrorText(error)));
        return notStartedStatus;
    }
    Watch watch(request, tool);
    // Deadlines fall at 2 s, 4 s, 6 s and so on after start; each wait is the time left to the
    // next deadline, clamped at zero when it has already passed.
    Clock::time_point next = start + interval;
    for (;;) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        if (tool.waitForEnd(static_cast<int>(std::max<long long>(wait.count(), 0))))
            break;
        output(progressLine(watch.progress(), watch.table(), secondsSince(start)));
        next += interval;
        // After a stall (a suspended machine), the next line comes an interval from now.
        if (next < Clock::now())
            next = Clock::now() + interval;
    }
    // The end line uses one more progress sample, taken after the tool ended.
    const ToolEnd end{tool.exitStatus(), tool.endingSignal()};
    output(endLine(watch.progress(), end, secondsSince(start)));
    // Written only when the caller passed a pointer and a signal ended the tool; otherwise
    // *endingSignal is left as it was.
    if (endingSignal && end.signal)
        *endingSignal = *end.signal;
    return end.status;
}

} // namespace follow
