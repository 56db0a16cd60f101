#pragma once

#include <string>

// This program's helpers as a step's script starts them: a quoted program path and, where one
// program is all of them, its switch. Empty: the tools run alone.
struct HelperPrograms {
    std::string follower; // shows how far a long tool has got
    std::string salvage;  // the second chance when gbak cannot finish
};
