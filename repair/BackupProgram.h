#pragma once

#include <string>

// Starts the companion backup program "Salvix.exe" from the parent of the working folder, with
// that folder as its working folder, and does not wait for it. Failures are not reported.
void startBackupProgram(const std::string& workingFolder);
