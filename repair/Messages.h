/*
 * Holds the Portuguese texts the repair shows, as fixed strings and as builders that put paths,
 * user names, counts and system reasons into them by plain concatenation. Paths are shown in
 * double quotes as given. Counts use std::to_string, except for groupedNumber and the megabyte
 * figures of noSpaceForCopy and toolStoppedAtSizeLimit. The reasons namespace words system errors
 * in the same style.
 */
#pragma once

#include <cstdint>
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
inline const std::string backupNotCompleted =
    "O backup do PASSO 3 não foi concluído com sucesso. Execute o PASSO 3 novamente.";
inline const std::string invalidToolUser =
    "A configuração ToolUser contém caracteres inválidos: use apenas letras, dígitos, _ e $.";

inline const std::string invalidToolPassword =
    "A configuração ToolPassword contém caracteres que o interpretador de comandos não passa às "
    "ferramentas com segurança: não use aspas (\"), %, caracteres de controle nem \\ no final.";
inline const std::string databaseOrBackupChangedAfterBackup =
    "A base de dados ou o Backup.gbk foi alterado depois do PASSO 3. Execute o PASSO 3 novamente.";
inline const std::string programAlreadyOpen = "O CorrigexBase já está aberto nesta pasta.";
inline const std::string windowCannotBeCreated = "Não foi possível criar a janela do CorrigexBase";
inline const std::string unexpectedError = "Erro inesperado";
// The same 255-byte ceiling of the Firebird tools appears for the database path in pathTooLong.
inline const std::string toolPasswordTooLong =
    "A configuração ToolPassword é longa demais: as ferramentas do Firebird aceitam senhas de até "
    "255 bytes.";
// Temp.gdb is the name this text says the repair keeps the original under, so a database already
// called that must be renamed first.
inline const std::string databaseNamedLikeTemporaryCopy =
    "A base de dados não pode se chamar \"Temp.gdb\": o reparo guarda a original com esse nome. "
    "Renomeie o arquivo, com os programas que o usam fechados, e digite o novo caminho.";

// 0 warnings adds nothing, 1 adds the singular sentence and more add the plural; for example, 3
// gives " Encontrou 3 avisos menores, ...". The closing sentence, that the next steps rebuild the
// base from a special backup, is always added.
inline std::string analysisFoundNoDamage(std::uint64_t warnings) {
    std::string text = "A análise do PASSO 1 não encontrou danos na base de dados.";
    if (warnings > 0)
        text += " Encontrou " + std::to_string(warnings) +
                (warnings == 1 ? " aviso menor, que os próximos passos também resolvem."
                               : " avisos menores, que os próximos passos também resolvem.");
    return text + " Os próximos passos refazem a base a partir de um backup especial, o que "
                  "reorganiza seus dados e índices.";
}

// gfix -mend stops at the first table it cannot scan; the backup of Passo 3 still copies
// whatever can be read, and goes around what cannot.
inline const std::string mendFailedGoOn =
    "O PASSO 2 não conseguiu corrigir toda a base. Isso não encerra o reparo: execute o PASSO 3, "
    "que copia tudo o que ainda puder ser lido da base.";

// With gfix output, the first sentence ends ". O gfix disse:\n" followed by the output and a
// newline, so a damage sentence that follows starts its own line. Empty output just ends the first
// sentence with a period. Empty damage adds nothing, and the advice to run Passos 2 and 3 always
// closes the text.
inline std::string analysisNotFinished(const std::string& toolOutput, const std::string& damage) {
    std::string text = "A análise do PASSO 1 não terminou";
    text += toolOutput.empty() ? "." : ". O gfix disse:\n" + toolOutput + "\n";
    if (!damage.empty())
        text += " Antes de parar, encontrou: " + damage + ".";
    return text + " Isso não prova que a base está boa: execute o PASSO 2 e o PASSO 3, que "
                  "copia tudo o que ainda puder ser lido da base.";
}

// The damage text gets a period after it here, and then the text tells what Passos 2 to 5 each do
// with the base.
inline std::string analysisFoundDamage(const std::string& damage) {
    return "A análise do PASSO 1 encontrou danos na base de dados: " + damage +
           ". O PASSO 2 corrige o que puder na própria base; o PASSO 3 faz um backup especial, "
           "que deixa de fora o que não puder ser lido; os PASSOS 4 e 5 refazem a base a partir "
           "desse backup e dizem se algo se perdeu.";
}

// The user is quoted exactly as typed. The text asks again for Firebird's user and password,
// naming SYSDBA as the usual user.
inline std::string loginRefused(const std::string& user) {
    return "O Firebird recusou o usuário \"" + user +
           "\" com essa senha. Digite o usuário e a senha do Firebird (na maioria das "
           "instalações, o usuário SYSDBA).";
}

// Tells the operator the user may not repair this base, since Firebird wants SYSDBA or the base's
// owner.
inline std::string loginNotPermitted(const std::string& user) {
    return "O usuário \"" + user +
           "\" não tem permissão para reparar esta base de dados: o Firebird pede o SYSDBA ou o "
           "dono da base. Digite o usuário e a senha de um deles.";
}

// A yes/no question: No puts the original back at its path and leaves the restored file beside it.
inline const std::string keepRestoredAnyway =
    "Deseja ficar com a base restaurada mesmo assim? Se responder Não, a original volta para o "
    "seu caminho e a restaurada fica ao lado dela.";

// tables goes after the colon as given, and the parenthesis tells the operator its figures read as
// rows found out of rows on the original's pages. This text and the next two close by naming where
// the original is kept.
inline std::string restoredLacksRows(const std::string& tables, const std::string& original) {
    return "Nem todas as linhas que as páginas da original guardam estão, exatamente iguais, na "
           "base restaurada ou entre as linhas guardadas à parte (linhas encontradas de linhas "
           "na original): " +
           tables + ". A original continua guardada em \"" + original + "\".";
}

// For tables whose rows could not be read on the original's pages because damage lost their name
// or record format.
inline std::string tablesNotCounted(const std::string& tables, const std::string& original) {
    return "Não foi possível ler nas páginas da original as linhas destas tabelas, porque o nome "
           "ou o formato dos seus registros se perdeu com o dano: " +
           tables + ". A original continua guardada em \"" + original + "\".";
}

inline std::string rowsCouldNotBeAccountedFor(const std::string& why, const std::string& original) {
    return "Não foi possível conferir se a base restaurada tem todas as linhas da original: " +
           why + ". A original continua guardada em \"" + original + "\".";
}

// structure names the base's on-disk structure, toolsRelease the Firebird release of the tools
// found, and gfix the path of that gfix. The text asks for tools that open the structure and
// states that nothing was done to the base.
inline std::string toolsOfAnotherRelease(const std::string& structure,
                                         const std::string& toolsRelease, const std::string& gfix) {
    return "A base de dados é do " + structure +
           ", e as ferramentas que o CorrigexBase encontrou são do Firebird " + toolsRelease +
           " (\"" + gfix +
           "\"), que não abrem bases dessa estrutura. Copie para a pasta do CorrigexBase o gfix, o "
           "gbak, o isql e a biblioteca do cliente de um Firebird que a abra (ou ponha a pasta "
           "deles antes no PATH) e execute o PASSO 1 de novo. Nada foi feito na base.";
}

inline const std::string stillCountingRows =
    "Aguarde: o PASSO 5 ainda está conferindo as linhas da base restaurada com as da original.";

// 1234567 as "1.234.567".
inline std::string groupedNumber(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Inserting from the right leaves the positions still to visit unshifted: "1234567" gets a dot
    // at 4, then at 1, giving "1.234.567". 1000 gives "1.000", and 999 gets no dot.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ".");
    return digits;
}

inline std::string countingRows(const std::string& table, std::uint64_t rows) {
    // An empty table name gives the generic progress text, with no count.
    return table.empty()
               ? "Conferindo as linhas..."
               : "Conferindo as linhas de " + table + ": " + groupedNumber(rows) + " lidas...";
}

inline std::string restoredReplacedByAnotherProgram(const std::string& database) {
    return "O arquivo em \"" + database +
           "\" não é mais o que o PASSO 4 restaurou: outro programa o trocou depois que o PASSO 4 "
           "terminou. Ele fica guardado com o nome que a próxima mensagem diz; confira o que há "
           "nele antes de apagá-lo.";
}

inline std::string restoredChangedByAnotherProgram(const std::string& database) {
    return "Outro programa alterou a base restaurada \"" + database +
           "\" depois que o PASSO 4 terminou. Essas alterações só existem nela, e a original "
           "só na cópia guardada: o CorrigexBase não apaga nenhuma das duas. Feche os programas "
           "que usam a base antes de continuar.";
}

// The kinds of metadata by recovery::MetadataKind, in its order.
inline std::string metadataKindName(int kind) {
    // Ten names, indexed 0 to 9 in order: 0 is "índices" and 9 is "geradores".
    static const char* const names[] = {"índices",       "índices ativos",      "chaves primárias",
                                        "chaves únicas", "chaves estrangeiras", "restrições CHECK",
                                        "gatilhos",      "procedimentos",       "visões",
                                        "geradores"};
    // A negative or too large kind gives "?" rather than reading outside the array.
    return kind >= 0 && kind < int(sizeof names / sizeof *names) ? names[kind] : "?";
}

// kinds carries the figures the parenthesis explains: how many the restored base has out of how
// many the original has.
inline std::string restoredHasLessMetadata(const std::string& kinds, const std::string& original) {
    return "A base restaurada tem menos índices, restrições, gatilhos, procedimentos, visões ou "
           "geradores do que a original (quantos há na restaurada de quantos há na original): " +
           kinds + ". A original continua guardada em \"" + original + "\".";
}

// The note of where the report was saved starts a new line.
inline std::string repairReportKeptAt(const std::string& report, const std::string& file) {
    return report + "\nEste relatório foi guardado em \"" + file + "\".";
}

inline std::string repairReportNotKept(const std::string& report, const std::string& reason) {
    return report + "\nEste relatório não pôde ser guardado ao lado da base: " + reason + ".";
}

// The text adds that this file is never deleted.
inline std::string originalKeptAt(const std::string& path) {
    return "A base de dados original foi guardada em \"" + path +
           "\". O CorrigexBase não apaga esse arquivo.";
}

// The count is shown in bytes, against the 255-byte maximum of the Firebird tools.
inline std::string pathTooLong(std::size_t bytes) {
    return "O caminho da base de dados é longo demais para as ferramentas do Firebird: tem " +
           std::to_string(bytes) + " bytes, e o máximo é 255.";
}

// Suggests removing a folder or link that holds the lock file's name, and then opening the program
// again.
inline std::string lockNotPossible(const std::string& reason) {
    return "Não foi possível criar a trava CorrigexBase.lock nesta pasta: " + reason +
           ". Se existe uma pasta ou um atalho com esse nome, remova-o e abra o CorrigexBase de "
           "novo.";
}

// backedUp is the path Passo 3 ran for. The operator must type it, or start a new repair with
// Passo 1.
inline std::string backupWasOfAnotherPath(const std::string& backedUp) {
    return "O PASSO 3 foi executado para \"" + backedUp +
           "\". Digite esse caminho para continuar o reparo, ou execute o PASSO 1 para reparar "
           "outra base de dados.";
}

// Names both the database under repair and where its original lies, and sends the operator to
// Passo 5.
inline std::string repairUnderWayIsOf(const std::string& databasePath,
                                      const std::string& tempDbPath) {
    return "O reparo em andamento é o de \"" + databasePath + "\", cuja original está em \"" +
           tempDbPath + "\". Digite esse caminho e execute o PASSO 5.";
}

// Promises that the copy is never deleted nor replaced, and that it is what goes back to the
// database's path if the repair fails.
inline std::string copyKeptAt(const std::string& copy) {
    return "Antes de qualquer correção, uma cópia exata da base de dados foi guardada em \"" +
           copy +
           "\". O CorrigexBase nunca apaga nem substitui essa cópia; se o reparo falhar, é ela "
           "que volta para o caminho da base de dados.";
}

// A copy begun and never finished, the program stopped meanwhile: told at the next start.
inline std::string halfCopyLeft(const std::string& databasePath, const std::string& partial) {
    return "O CorrigexBase foi interrompido enquanto guardava a cópia exata de \"" + databasePath +
           "\": o arquivo \"" + partial +
           "\" ficou incompleto e não serve para recolocar a base de dados. Ao executar o PASSO "
           "1 sem backup, uma cópia completa é feita. O CorrigexBase não apaga o arquivo "
           "incompleto: apague-o quando quiser.";
}

// The half copy is left in place, and the text says the full copy is now made under another name.
inline std::string halfCopyFound(const std::string& partial) {
    return "\"" + partial +
           "\" é uma cópia exata que não chegou ao fim, de um PASSO 1 interrompido: ela não serve "
           "para recolocar a base de dados. O CorrigexBase não a apaga; a cópia completa é feita "
           "agora, com outro nome.";
}

inline std::string noSpaceForCopy(std::uint64_t neededBytes, std::uint64_t freeBytes,
                                  const std::string& folder) {
    const auto megabytes = [](std::uint64_t bytes) {
        // Rounds up to whole megabytes, so a needed byte is never shown as 0: 1 byte gives 1,
        // 1048576 gives 1, and 1048577 gives 2.
        return std::to_string((bytes + (1u << 20) - 1) >> 20);
    };
    return "Não há espaço para guardar uma cópia da base de dados antes do reparo: são "
           "necessários " +
           megabytes(neededBytes) + " MB livres em \"" + folder + "\", e há " +
           megabytes(freeBytes) +
           " MB. Libere espaço ou tire um BACKUP da base de dados e execute o PASSO 1 novamente.";
}

inline std::string cannotKeepCopy(const std::string& reason) {
    return "Não foi possível guardar uma cópia da base de dados antes do reparo: " + reason +
           ". O PASSO 1 não foi executado.";
}

// The exact copy went back, so the base at the path is byte for byte the one from before the
// repair.
inline std::string originalBytesBack(const std::string& databasePath, const std::string& copy) {
    return "A base de dados foi recolocada em \"" + databasePath +
           "\" exatamente como estava antes do reparo: a cópia exata \"" + copy +
           "\" voltou para esse caminho.";
}

// The exact copy could not go back: what is at the path is the database as the tools left it.
inline std::string mendedBackCopyKeptAt(const std::string& databasePath, const std::string& copy,
                                        const std::string& reason) {
    // reason, in parentheses, says why the exact copy could not return; what stays at the path is
    // the base after Passos 1 and 2.
    return "A base de dados em \"" + databasePath +
           "\" é a que ficou depois dos PASSOS 1 e 2, não exatamente a de antes do reparo: a cópia "
           "exata \"" +
           copy + "\" não pôde voltar para esse caminho (" + reason + ").";
}

// For the base that was put back, not the restored one; compare cannotKeepOwnerAndPermissions.
inline std::string cannotGiveBackOwnerAndPermissions(const std::string& reason) {
    return "Não foi possível dar à base de dados recolocada o dono e as permissões que ela "
           "tinha: " +
           reason + ".";
}

inline std::string mendedKeptAt(const std::string& mended) {
    return "A base de dados como ficou depois dos PASSOS 1 e 2 está em \"" + mended + "\".";
}

inline std::string failedRestoreKeptAt(const std::string& failedRestore) {
    return "O arquivo da restauração que falhou está em \"" + failedRestore + "\".";
}

// Tells that the restored base could not be written to the disk, and gives the reason.
inline std::string cannotMakeDurable(const std::string& reason) {
    return "Não foi possível gravar no disco a base de dados restaurada: " + reason + ".";
}

// Asks the operator to close the programs using the original, and the Firebird server if need be,
// then rerun Passo 5.
inline std::string originalAsideInUse(const std::string& tempDbPath) {
    return "A base de dados original, em \"" + tempDbPath +
           "\", está em uso por outro programa. Feche os programas que a usam (e o servidor "
           "Firebird, se for o caso) e execute o PASSO 5 novamente.";
}

inline std::string toolStoppedAtSizeLimit(int step, std::uint64_t limitBytes) {
    // >> 20 rounds down to whole MiB: a 3 GiB limit reads 3072 MB, and a limit under 1 MiB reads
    // 0.
    return "O PASSO " + std::to_string(step) +
           " foi interrompido: uma ferramenta do Firebird fez a base de dados passar de " +
           std::to_string(limitBytes >> 20) +
           " MB, muito além do que o reparo precisa. Verifique o espaço em disco; a base de "
           "dados está danificada de um jeito que essa ferramenta não consegue tratar.";
}

// step names the Passo to run again once the base is free.
inline std::string databaseInUse(int step) {
    return "A base de dados está em uso por outro programa. Feche os programas que a usam (e o "
           "servidor Firebird, se for o caso) e execute o PASSO " +
           std::to_string(step) + " novamente.";
}

inline std::string pathIsLink(const std::string& realPath) {
    return "O caminho indica um atalho para \"" + realPath + "\". Use o caminho do arquivo real.";
}

inline std::string databaseNamedLikeWorkingFile(const std::string& name) {
    return "A base de dados não pode ficar na pasta de trabalho com o nome \"" + name + "\".";
}

// Warns that a file left by an earlier repair may be the original, and should be checked before
// going on.
inline std::string previousRepairCopy(const std::string& tempDbPath) {
    return "Existe \"" + tempDbPath +
           "\" de um reparo anterior. Ele pode ser a base de dados original: verifique-o antes de "
           "continuar.";
}

// A yes/no question about leaving before Passo 5 has run.
inline std::string leaveWithOriginalAside(const std::string& tempDbPath) {
    return "A base de dados original está em \"" + tempDbPath +
           "\". O PASSO 5 ainda não foi executado. Deseja sair mesmo assim?";
}

inline std::string finishRepairBeforeBackup(const std::string& databasePath,
                                            const std::string& tempDbPath) {
    return "A base de dados original do reparo em andamento está em \"" + tempDbPath +
           "\". Digite o caminho \"" + databasePath +
           "\" e execute o PASSO 5 antes de um novo PASSO 3.";
}

// Both paths are quoted: the original back at the database's path, and the failed restore's file.
inline std::string originalPutBack(const std::string& databasePath,
                                   const std::string& failedRestorePath) {
    return "A base de dados original foi recolocada em \"" + databasePath +
           "\". O arquivo da restauração que falhou está em \"" + failedRestorePath + "\".";
}

inline std::string cannotKeepOwnerAndPermissions(const std::string& reason) {
    return "Não foi possível dar à base de dados restaurada o dono e as permissões da original: " +
           reason + ".";
}

// reason ends the text as given, with no period added.
inline std::string cannotStartConsole(const std::string& program, const std::string& reason) {
    return "Não foi possível iniciar o console \"" + program + "\": " + reason;
}

// Why a call to the system failed, for the reasons the steps can meet; any other is told in the
// system's own words.
namespace reasons {
// Phrases with no final period, which the builders place after a colon or in parentheses, as
// cannotMoveAsideBecause does.
inline const std::string alreadyExists = "O arquivo já existe";
inline const std::string notFound = "Arquivo ou pasta não encontrado";
inline const std::string noSpace = "Não há espaço livre no disco";
inline const std::string permissionDenied = "Permissão negada";
inline const std::string readOnlyFileSystem = "O disco só permite leitura";
inline const std::string inUse = "O arquivo está em uso por outro programa";
inline const std::string nameTooLong = "Nome de arquivo longo demais";
inline const std::string tooManyLinks = "Vínculos demais para o arquivo";
inline const std::string inputOutput = "Erro de leitura ou gravação no disco";
inline const std::string quotaExceeded = "A cota de disco foi excedida";
inline const std::string link = "O caminho indica um atalho (link simbólico)";
} // namespace reasons

// The form without a reason asks the operator to check whether the target file already exists;
// cannotMoveAsideBecause gives the system's reason instead.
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

// fileName goes in bare, without quotes, unlike the paths in most texts.
inline std::string cannotRemove(const std::string& fileName) {
    return "Não foi possível apagar " + fileName + " da pasta de trabalho.";
}

// Names the file bare, then gives the reason after a colon, with no period.
inline std::string cannotWriteScript(const std::string& fileName, const std::string& reason) {
    return "Não foi possível gravar " + fileName + ": " + reason;
}

} // namespace messages
