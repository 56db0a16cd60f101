#pragma once

#include <string>

// Every text the repair shows to the operator, as UTF-8.
namespace messages {

inline const std::string fileNotFound = "Arquivo não encontrado.";
inline const std::string questionTitle = "ATENÇÃO";
inline const std::string backupTaken =
    "ATENÇÃO: É recomendável que você tire um BACKUP da base antes de tentar consertá-la. Você "
    "já tirou o BACKUP?";
inline const std::string backupNow = "Deseja tirar o BACKUP agora?";
inline const std::string continueWithoutBackup = "Deseja continuar sem tirar BACKUP?";
inline const std::string stepsDone = "Processos concluídos";
inline const std::string lastOperationFailed = "A última operação não foi muito bem sucedida.";
inline const std::string consoleStillOpen =
    "Aguarde o término do passo anterior e feche a janela do console antes de continuar.";
inline const std::string invalidPathCharacters =
    "O caminho da base de dados contém caracteres inválidos.";
inline const std::string databaseChangedAfterBackup =
    "A base de dados foi alterada depois do PASSO 3. Execute o PASSO 3 novamente.";
inline const std::string backupNotCompleted =
    "O backup do PASSO 3 não foi concluído com sucesso. Execute o PASSO 3 novamente.";
inline const std::string invalidToolUser =
    "A configuração ToolUser contém caracteres inválidos: use apenas letras, dígitos, _ e $.";

inline std::string cannotMoveAside(const std::string& tempDbPath) {
    return "Não foi possível mover a base de dados para \"" + tempDbPath +
           "\". Verifique se esse arquivo já existe. O PASSO 4 não foi executado.";
}

inline std::string cannotMoveAsideBecause(const std::string& tempDbPath,
                                          const std::string& reason) {
    return "Não foi possível mover a base de dados para \"" + tempDbPath + "\": " + reason +
           ". O PASSO 4 não foi executado.";
}

inline std::string originalPreservedAt(const std::string& tempDbPath) {
    return "A base de dados original foi preservada em \"" + tempDbPath + "\".";
}

inline std::string cannotWriteScript(const std::string& fileName, const std::string& reason) {
    return "Não foi possível gravar " + fileName + ": " + reason;
}

} // namespace messages
