#pragma once

#include <windows.h>

#include <optional>

// "CorrigexBase.exe /acompanhar ...": the program is the follower of a step's tool in the
// console of the script that runs it, not the window. The follower's exit status, or none
// when the program was started otherwise.
std::optional<DWORD> runAsFollower();
