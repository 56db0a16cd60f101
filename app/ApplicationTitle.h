#pragma once

#include <string>

// The program file's name after its last separator, cut at its first dot, with every character
// after the first in lower case: "CorrigexBase" gives "Corrigexbase". The title of the program's
// message boxes.
std::string applicationTitleFor(const std::string& programPath, char separator);
