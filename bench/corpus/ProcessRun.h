#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corpus {

// What a program run on a corpus copy may take: a damaged database can make gfix write its file
// toward terabytes of apparent size, or loop for ever. A write beyond the file size fails with
// EFBIG (the program ignores SIGXFSZ), so the tool reports "File too large" as it would a full
// disk.
struct RunLimits {
    std::uint64_t maxFileBytes = 0; // RLIMIT_FSIZE of the program; 0 for none
    int timeoutSeconds = 0;         // 0 for none
};

struct ProcessRequest {
    std::string program; // a path, or a name looked up on the PATH
    std::vector<std::string> arguments;
    std::string workingFolder;                                    // empty: this process's
    std::vector<std::pair<std::string, std::string>> environment; // added to this one's
    // (folder, path): the program sees the folder at the path, in a mount namespace of its own
    // where the system allows one (root); elsewhere it sees the path as it is.
    std::vector<std::pair<std::string, std::string>> folderBinds;
    RunLimits limits;
    // Output and errors go, merged, into this file when it is set, else into the result.
    std::string outputPath;
    std::size_t keptOutputBytes = 1 << 20; // the head and the tail are kept, the middle dropped
};

struct ProcessResult {
    RunLimits limits; // those it ran with
    bool started = false;
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
    bool timedOut = false;
    double seconds = 0;
    std::string output;

    bool succeeded() const { return started && !timedOut && signal == 0 && exitCode == 0; }
    // "exit 1", "SIGXFSZ (file size limit of 200 MiB)", "timed out after 60 s", ...
    std::string status() const;
};

// Runs the program in a process group of its own, with no input, and waits for its end; on a
// timeout the whole group is killed. Safe to call from several threads at once.
ProcessResult runProcess(const ProcessRequest& request);

// The program's absolute path through the PATH; the name itself when not found.
std::string findOnPath(const std::string& name);

} // namespace corpus
