#pragma once

// Starts the companion backup program "Salvix.exe" from the parent of the current folder, with
// that folder as its working folder, and does not wait for it. Failures are not reported.
void startBackupProgram();
