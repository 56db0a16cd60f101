/*
 * Tests platform::ToolProcess on a POSIX system. start returns 0 or the errno that kept the
 * program from running, and readAvailable gathers the tool's output and errors as one stream.
 * atEnd reports that the stream has ended, wait gives the exit code or 128 plus the signal number,
 * and terminate ends the tool's whole process group. The tools are small shell scripts written by
 * TempFolder::writeProgram.
 */
#include "Files.h"
#include "ToolProcess.h"

#include <doctest/doctest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

using platform::ToolProcess;
using testsupport::TempFolder;

namespace {

// Reads until the stream ends or the time limit passes, so a tool that never closes its output
// cannot hang the test.
std::string readAll(ToolProcess& tool, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string output;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!tool.atEnd() && std::chrono::steady_clock::now() < end)
        output += tool.readAvailable(100);
    return output;
}

} // namespace

TEST_CASE("a tool runs to its end") {
    struct Case {
        const char* name;
        const char* body;
        std::string output;
        int code;
    };
    // Every case gets the same three arguments; the last case prints each one in brackets, so the
    // empty argument shows as [] and the others arrive byte for byte, with no shell reading them.
    const Case cases[] = {
        {"output and errors in one stream", "echo out; echo err >&2; echo more; exit 3",
         "out\nerr\nmore\n", 3},
        {"no input", "cat; echo read-nothing", "read-nothing\n", 0},
        {"signalled", "echo x; kill -KILL $$", "x\n", 128 + SIGKILL},
        {"raw arguments", "printf '[%s]' \"$@\"", "[a b][\xff\"%&|>][]", 0},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        REQUIRE(dir.writeProgram("tool", c.body));
        ToolProcess tool;
        REQUIRE(tool.start(dir.filePath("tool"), {"a b", "\xff\"%&|>", ""}) == 0);
        CHECK(readAll(tool) == c.output);
        CHECK(tool.atEnd());
        CHECK(tool.wait() == c.code);
    }
}

TEST_CASE("a tool that cannot start says why") {
    struct Case {
        const char* name;
        std::string contents; // empty: no file at all
        bool executable;
        int error;
    };
    // Each case names the errno start must return: no file, a file without execute rights, a
    // script whose interpreter is missing, and contents no loader accepts.
    const Case cases[] = {
        {"missing", "", false, ENOENT},
        {"not-executable", "#!/bin/sh\n", false, EACCES},
        {"interpreter-missing", "#!/nonexistent/sh\n", true, ENOENT},
        {"no-known-format", "\x7f\x45\x4c\x46garbage", true, ENOEXEC},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string program = dir.filePath(c.name);
        // Empty contents write no file at all, which is the missing case.
        if (!c.contents.empty())
            REQUIRE(testsupport::writeFile(program, c.contents));
        if (c.executable)
            std::filesystem::permissions(program, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_exec);
        ToolProcess tool;
        CHECK(tool.start(program, {}) == c.error);
        // A tool that never started is already at its end, so a read loop on it stops at once.
        CHECK(tool.atEnd());
    }
}

TEST_CASE("the tool's end is not held up by a child that keeps its output") {
    TempFolder dir;
    // The background sleep keeps the output open for 20 seconds after the script exits.
    REQUIRE(dir.writeProgram("leaves-child", "sleep 20 & echo started"));
    ToolProcess tool;
    REQUIRE(tool.start(dir.filePath("leaves-child"), {}) == 0);
    const auto start = std::chrono::steady_clock::now();
    CHECK(readAll(tool) == "started\n");
    // wait returns when the script exits, and the 5-second check shows it did not wait for the
    // sleep.
    CHECK(tool.wait() == 0);
    CHECK_MESSAGE(std::chrono::steady_clock::now() - start < std::chrono::seconds(5),
                  "waited for the child instead of the tool");
    ::kill(-tool.pid(), SIGKILL);
}

TEST_CASE("terminate ends the whole process group") {
    TempFolder dir;
    const std::string childPid = dir.filePath("child.pid");
    // The script writes its child's pid to the file named by its first argument, prints ready,
    // then waits on the child.
    REQUIRE(dir.writeProgram("waits", "sleep 30 & echo $! > \"$1\"; echo ready; wait"));
    ToolProcess tool;
    REQUIRE(tool.start(dir.filePath("waits"), {childPid}) == 0);
    std::string output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output.find("ready") == std::string::npos && std::chrono::steady_clock::now() < end)
        output += tool.readAvailable(100);
    REQUIRE(output.find("ready") != std::string::npos);
    // Putting "0" in front keeps stol from throwing on an empty file; the REQUIRE below then fails
    // instead.
    const long child = std::stol("0" + testsupport::readFile(childPid));
    REQUIRE(child > 0);

    tool.terminate();
    // The script itself ends by SIGTERM.
    CHECK(tool.wait() == 128 + SIGTERM);
    bool gone = false;
    // The child is polled up to 100 times, 50 ms apart (about 5 seconds), since its end need not
    // come at once.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = testsupport::hasEnded(child);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    CHECK(gone);
}
