#pragma once

#include <optional>

// "CorrigexBase.exe /resgate restaurar|backup ...": the program is the second chance of a step
// whose gbak failed, in the console of the script that runs it, not the window. Its exit
// status, or none when the program was started otherwise.
std::optional<int> runAsSalvage();
