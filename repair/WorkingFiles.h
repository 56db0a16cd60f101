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
// What gfix said of the transactions in limbo at the start of Passo 1.
inline const std::string limbo = "LIMBO.LOG";
// What the pages of the database say of the transactions that wrote their rows, at the end of
// Passo 1.
inline const std::string transactionsOnPages = "INVENTARIO.TXT";
inline const std::string& script = console_contract::scriptName;
// What the second chance of Passo 3 and of Passo 4 brought back, table by table, when gbak
// could not finish.
inline const std::string backupSalvageReport = "RESGATE3.TXT";
inline const std::string restoreSalvageReport = "RESGATE4.TXT";
// What a script writes at the end of its success path, and only there.
inline const std::string successMark = "comand.ok";
// What Passo 3's and Passo 4's scripts write after each tool that may write the database.
inline const std::string toolsEndMark = "comand.fim";
// The exact copy of Passo 1 under way: the database's path and the copy's temporary name, one a
// line, while it is made; one left behind says at the next start that the copy never ended.
inline const std::string copyUnderWay = "COPIA.TXT";

inline const std::array<std::string, 11> all = {backup,
                                                log,
                                                analysis,
                                                limbo,
                                                transactionsOnPages,
                                                console_contract::scriptName,
                                                successMark,
                                                toolsEndMark,
                                                backupSalvageReport,
                                                restoreSalvageReport,
                                                copyUnderWay};

} // namespace working_files
