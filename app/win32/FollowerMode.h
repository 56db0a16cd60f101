#pragma once

#include <windows.h>

#include <optional>

// "CorrigexBase.exe /acompanhar ...": the program is the follower of a step's tool in the
// console of the script that runs it, not the window. The follower's exit status, or none
// when the program was started otherwise.
std::optional<DWORD> runAsFollower();

// A windowed program has no console of its own: it takes the script's for its standard output
// and errors, unless the script redirected them.
void useParentConsole();
