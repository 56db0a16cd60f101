#pragma once

#include "ConsoleContract.h"

#include <array>
#include <string>

// The files the steps share with the tools in the working folder.
namespace working_files {

inline const std::string backup = "Backup.gbk";
inline const std::string log = "ARQUIVO.LOG";
inline const std::string& script = console_contract::scriptName;

inline const std::array<std::string, 3> all = {backup, log, console_contract::scriptName};

} // namespace working_files
