#pragma once

#include <string>

// What the program and the console that runs its scripts agree on: the script's name, where the
// password comes from, and the lines a script shows. Tests and benchmarks read consoles by them.
namespace console_contract {

inline const std::string scriptName = "comand.bat";
// The environment variable the script's command lines read the tool password from.
inline const std::string passwordVariable = "ToolPassword";
// The companion backup program's old setting, never handed on to a console.
inline const std::string retiredBackupPasswordVariable = "BackupPassword";
// What our console shows at a pause, as cmd.exe does in Brazilian Portuguese.
inline const std::string pausePrompt = "Pressione qualquer tecla para continuar. . .";
inline const std::string successLine = "Concluido com sucesso.";

inline std::string stepName(int step) {
    return "\"PASSO " + std::to_string(step) + '"';
}

inline std::string failureLine(int step) {
    return "Ocorreu um erro no " + stepName(step) + ". Verifique as mensagens acima.";
}

} // namespace console_contract
