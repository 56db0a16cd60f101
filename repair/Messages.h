#pragma once

#include <QString>

// Every text the repair shows to the operator.
namespace messages {

inline const QString fileNotFound = QStringLiteral("Arquivo não encontrado.");
inline const QString questionTitle = QStringLiteral("ATENÇÃO");
inline const QString backupTaken =
    QStringLiteral("ATENÇÃO: É recomendável que você tire um BACKUP da base antes de tentar "
                   "consertá-la. Você já tirou o BACKUP?");
inline const QString backupNow = QStringLiteral("Deseja tirar o BACKUP agora?");
inline const QString continueWithoutBackup = QStringLiteral("Deseja continuar sem tirar BACKUP?");
inline const QString stepsDone = QStringLiteral("Processos concluídos");
inline const QString lastOperationFailed =
    QStringLiteral("A última operação não foi muito bem sucedida.");
inline const QString consoleStillOpen = QStringLiteral(
    "Aguarde o término do passo anterior e feche a janela do console antes de continuar.");
inline const QString invalidPathCharacters =
    QStringLiteral("O caminho da base de dados contém caracteres inválidos.");
inline const QString databaseChangedAfterBackup =
    QStringLiteral("A base de dados foi alterada depois do PASSO 3. Execute o PASSO 3 novamente.");
inline const QString backupNotCompleted = QStringLiteral(
    "O backup do PASSO 3 não foi concluído com sucesso. Execute o PASSO 3 novamente.");
inline const QString invalidToolUser =
    QStringLiteral("A configuração ToolUser contém caracteres inválidos: use apenas letras, "
                   "dígitos, _ e $.");

inline QString cannotMoveAside(const QString& tempDbPath) {
    return QStringLiteral("Não foi possível mover a base de dados para \"%1\". Verifique se esse "
                          "arquivo já existe. O PASSO 4 não foi executado.")
        .arg(tempDbPath);
}

inline QString originalPreservedAt(const QString& tempDbPath) {
    return QStringLiteral("A base de dados original foi preservada em \"%1\".").arg(tempDbPath);
}

inline QString cannotWriteScript(const QString& fileName, const QString& reason) {
    return QStringLiteral("Não foi possível gravar %1: %2").arg(fileName, reason);
}

} // namespace messages
