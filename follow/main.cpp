// corrigex-acompanhar: runs a step's tool and reports its progress, see FollowerCommandLine.h.
#include "Follower.h"
#include "FollowerCommandLine.h"
#include "StandardOutput.h"

#include <cstring>
#include <string>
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
    const std::uint32_t status =
        follow::runFollower(follow::command_line::linuxProgram, arguments,
                            [](const std::string& text) { platform::writeToStandardOutput(text); });
    return static_cast<int>(status & 0xFF);
}
