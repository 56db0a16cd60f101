/*
 * Launches Salvix.exe from the working folder's parent, running it in that parent folder, without
 * waiting or checking for failure.
 */
#include "BackupProgram.h"

#include "FileSystem.h"
#include "Process.h"

void startBackupProgram(const std::string& workingFolder) {
    platform::StartRequest request;
    request.workingFolder = platform::parentFolder(workingFolder);
    request.program = platform::pathInFolder(request.workingFolder, "Salvix.exe");
    platform::startAndForget(request);
}
