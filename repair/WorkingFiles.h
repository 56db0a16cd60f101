#pragma once

#include "ConsoleContract.h"

#include <array>
#include <string>

// The files the steps share with the tools in the working folder.
namespace working_files {

inline const std::string backup = "Backup.gbk";
inline const std::string log = "ARQUIVO.LOG";
// What gfix's validation of Passo 1 said, for the program to tell in Portuguese.
inline const std::string analysis = "ANALISE.LOG";
inline const std::string& script = console_contract::scriptName;
// What the second chance of Passo 3 and of Passo 4 brought back, table by table, when gbak
// could not finish.
inline const std::string backupSalvageReport = "RESGATE3.TXT";
inline const std::string restoreSalvageReport = "RESGATE4.TXT";
// What a script writes at the end of its success path, and only there.
inline const std::string successMark = "comand.ok";

inline const std::array<std::string, 7> all = {backup,
                                               log,
                                               analysis,
                                               console_contract::scriptName,
                                               successMark,
                                               backupSalvageReport,
                                               restoreSalvageReport};

} // namespace working_files
