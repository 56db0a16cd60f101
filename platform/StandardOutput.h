#pragma once

#include <string>

namespace platform {

// Writes UTF-8 text to this process's standard output at once, unbuffered. Windows: shown
// through the console's wide calls when the output is a console, else in the console's code
// page (the OEM one without a console), as cmd's own output is.
bool writeToStandardOutput(const std::string& text);

} // namespace platform
