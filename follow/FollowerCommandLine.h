#pragma once

#include <string>

// How a step's script runs a tool through the follower, which prints the tool's progress every
// two seconds beside the tool's own output and exits with the tool's exit status:
//   Linux:   corrigex-acompanhar --lidos "<file>" [--log <gbak's -Y log>] -- gbak.exe <arguments>
//   Windows: CorrigexBase.exe /acompanhar --lidos "<file>" [--log <log>] -- gbak.exe <arguments>
// --gravados "<file>" [--total-de "<file>"] measures what the tool writes instead.
namespace follow::command_line {

inline const std::string linuxProgram = "corrigex-acompanhar";
// The Windows program's first argument that makes it the follower instead of the window.
inline const std::string windowsSwitch = "/acompanhar";

// The file the tool reads: the share is what the tool has read against the file's size.
inline const std::string readFile = "--lidos";
// The file the tool writes: how much it has written and how large the file has grown.
inline const std::string writtenFile = "--gravados";
// With --gravados, a file whose size stands for the total the written file should reach.
inline const std::string totalFile = "--total-de";
// The log gbak writes with -Y: the table being copied is read from it.
inline const std::string logFile = "--log";
// What follows is the tool and its arguments, none of which the follower ever prints.
inline const std::string toolFollows = "--";

// What a followed line of a step's script starts with, on the system this is built for.
#ifdef _WIN32
inline const std::string scriptCommand = "CorrigexBase.exe " + windowsSwitch;
#else
inline const std::string scriptCommand = linuxProgram;
#endif

} // namespace follow::command_line
