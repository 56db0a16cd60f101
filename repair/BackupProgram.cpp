#include "BackupProgram.h"

#include "FileSystem.h"
#include "Process.h"

void startBackupProgram() {
    platform::StartRequest request;
    request.workingFolder = platform::parentOfCurrentFolder();
    request.program = request.workingFolder + QStringLiteral("/Salvix.exe");
    platform::startAndForget(request);
}
