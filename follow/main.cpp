// corrigex-acompanhar: runs a step's tool and reports its progress, see FollowerCommandLine.h.
#include "Follower.h"
#include "FollowerCommandLine.h"
#include "StandardOutput.h"

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // The tool's arguments may hold its password: others read them in /proc/PID/cmdline, so
    // they are blanked there once copied, as gbak blanks its own.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != follow::command_line::toolFollows)
            continue;
        for (int j = i + 2; j < argc; ++j)
            std::memset(argv[j], '*', std::strlen(argv[j]));
        break;
    }
    int endingSignal = 0;
    const std::uint32_t status = follow::runFollower(
        follow::command_line::linuxProgram, arguments,
        [](const std::string& text) { platform::writeToStandardOutput(text); }, &endingSignal);
    // The tool's end as if the script had run it itself: the console tells a tool stopped at
    // the file size limit by that signal.
    if (endingSignal != 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(endingSignal, SIG_DFL);
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, endingSignal);
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        std::raise(endingSignal);
    }
    return static_cast<int>(status & 0xFF);
}
