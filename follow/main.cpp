// corrigex-acompanhar: runs a step's tool and reports its progress, see FollowerCommandLine.h.
#include "Follower.h"
#include "FollowerCommandLine.h"
#include "StandardOutput.h"

#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::uint32_t status =
        follow::runFollower(follow::command_line::linuxProgram, arguments,
                            [](const std::string& text) { platform::writeToStandardOutput(text); });
    return static_cast<int>(status & 0xFF);
}
