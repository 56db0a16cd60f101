/*
 * Checks commandScriptLines, which builds the batch-file lines of repair steps 1 to 4, against
 * expected text byte for byte with CRLF endings. The expected scripts are assembled from shared
 * pieces: errorlevel checks, a success block that writes the mark file and reads it back, and a
 * failure tail with the falha_marca, falha and falha_fim labels. Further cases cover the
 * ScriptDetails options (page size, success token and helper commands) and how the database path
 * is quoted and encoded. helperCommand and canQuoteInScript are checked on their own as well.
 */
#include "CommandScript.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <numeric>

namespace {

// Each line already ends in "\r\n", so joining with no separator yields the script's exact text.
std::string joined(const std::vector<std::string>& lines) {
    return std::accumulate(lines.begin(), lines.end(), std::string());
}

// The line shown when the success mark could not be written, in the script's encoding.
#ifdef _WIN32
const std::string markNotWritten =
    "N\xc6o foi poss\xa1vel gravar comand.ok na pasta de trabalho. Verifique se h\xa0 espa\x87o "
    "livre no disco e execute este passo novamente.";
#else
// The expected text on POSIX is UTF-8, as the console's encoding, while the Windows branch holds
// the same line in the script's code page.
const std::string markNotWritten =
    "Não foi possível gravar comand.ok na pasta de trabalho. Verifique se há espaço livre no "
    "disco e execute este passo novamente.";
#endif

// Builds the tail common to every step. "exit /b 0" ends the success path so that control never
// falls into the labels below it. capturedShown holds extra labels that show a log and then jump
// to falha. shownFirst is echoed after falha's blank line and before the shared error message that
// names the step.
std::string failureBlock(int step, const std::string& shownFirst = std::string(),
                         const std::string& capturedShown = std::string()) {
    return "exit /b 0\r\n"
           ":falha_marca\r\n"
           "Echo.\r\n"
           "Echo " +
           markNotWritten +
           "\r\n"
           "goto falha_fim\r\n" +
           capturedShown +
           ":falha\r\n"
           "Echo.\r\n" +
           shownFirst + ":falha_fim\r\nEcho Ocorreu um erro no \"PASSO " + std::to_string(step) +
           "\". Verifique as mensagens acima.\r\n"
           "Echo.\r\n"
           "pause\r\n"
           "exit /b 1\r\n";
}

// The mark is read back before the success line is shown.
const std::string successBlock = "Echo ok>comand.ok\r\n"
                                 "set CorrigexMarca=\r\n"
                                 "set /p CorrigexMarca=<comand.ok\r\n"
                                 "if not \"%CorrigexMarca%\"==\"ok\" goto falha_marca\r\n"
                                 "Echo.\r\n"
                                 "Echo Concluido com sucesso.\r\n"
                                 "Echo.\r\n";
// "if errorlevel 1" catches codes of 1 and up, and "if not errorlevel 0" catches negative codes,
// so any nonzero exit reaches falha.
const std::string check = "if errorlevel 1 goto falha\r\nif not errorlevel 0 goto falha\r\n";
// Written after each tool that succeeds; the token test shows its text becomes the success token
// when one is given.
const std::string toolsEnd = "Echo ok>comand.fim\r\n";
// cmd expands ToolPassword from the environment when the script runs, so the password itself never
// appears in the script text; the user comes from the argument.
const std::string cred = " -user root -password \"%ToolPassword%\" ";

} // namespace

TEST_CASE("the script of each step, byte for byte") {
    // The database path appears in every command quoted as a single argument.
    const std::string db = "\"/dados/EMPRESA.GDB\"";
    // In step 1, each tool whose output goes to a log jumps to its own label (falha_saida1,
    // falha_saida3), which types that log before reaching falha. Step 2's failure still suggests
    // step 3, step 3's failure shows ARQUIVO.LOG, and step 4 restores with the default page size
    // of 4096.
    const std::string expected[] = {
        "@Echo off\r\n"
        "Echo Aguarde... Executanto \"PASSO 1\"\r\n"
        "gfix.exe -L" +
            cred + db + " > LIMBO.LOG 2>&1\r\n" +
            "if errorlevel 1 goto falha_saida1\r\nif not errorlevel 0 goto falha_saida1\r\n" +
            "type LIMBO.LOG\r\n" + "gfix.exe -commit all" + cred + db + "\r\n" + check +
            "gfix.exe -V -full" + cred + db + " > ANALISE.LOG 2>&1\r\n" +
            "if errorlevel 1 goto falha_saida3\r\nif not errorlevel 0 goto falha_saida3\r\n" +
            "type ANALISE.LOG\r\n" + successBlock + "Echo Execute \"PASSO 2\"\r\npause\r\n" +
            failureBlock(1, "",
                         ":falha_saida1\r\ntype LIMBO.LOG\r\ngoto falha\r\n"
                         ":falha_saida3\r\ntype ANALISE.LOG\r\ngoto falha\r\n"),
        "@Echo off\r\n"
        "Echo Aguarde... Executanto \"PASSO 2\"\r\n"
        "gfix.exe -mend -I" +
            cred + db + "\r\n" + check + successBlock +
            "Echo Execute \"PASSO 3\" ou execute \"PASSO 1\" novamente\r\npause\r\n" +
            failureBlock(
                2,
                "Echo Mesmo assim, execute \"PASSO 3\": ele copia o que ainda puder ser lido.\r\n"),
        "@Echo off\r\n"
        "Echo Aguarde... Executanto \"PASSO 3\"\r\n"
        "gbak.exe -G -V -Y ARQUIVO.LOG -B" +
            cred + db + " Backup.gbk\r\n" + check + toolsEnd + successBlock +
            "Echo Execute \"PASSO 4\"\r\npause\r\n" +
            failureBlock(3, "type ARQUIVO.LOG\r\nEcho.\r\n"),
        "@Echo off\r\n"
        "Echo Aguarde... Executanto \"PASSO 4\"\r\n"
        "gbak.exe -R -V -P 4096" +
            cred + "Backup.gbk " + db + "\r\n" + check + toolsEnd + "gfix.exe -L" + cred + db +
            "\r\n" + check + toolsEnd + successBlock + "Echo Execute \"PASSO 5\"\r\npause\r\n" +
            failureBlock(4),
    };
    for (int step = 1; step <= 4; ++step) {
        CAPTURE(step);
        // Steps are numbered from 1, while expected is indexed from 0.
        CHECK(joined(commandScriptLines(step, "root", "/dados/EMPRESA.GDB")) == expected[step - 1]);
    }
}

// The index-based checks in the next case depend on these counts; for example, step 4's 31 lines
// put the gbak line at index 2 and the success block's mark compare at index 13.
TEST_CASE("line counts") {
    CHECK(commandScriptLines(1, "root", "x").size() == 40);
    CHECK(commandScriptLines(2, "root", "x").size() == 27);
    CHECK(commandScriptLines(3, "root", "x").size() == 29);
    CHECK(commandScriptLines(4, "root", "x").size() == 31);
}

TEST_CASE("the restore's page size and the success token are all that vary") {
    ScriptDetails details;
    details.restorePageSize = 16384;
    details.successToken = "passo4-0123abcd-ok";
    // Step 4's lines run: 0 "@Echo off", 1 "Echo Aguarde", 2 the gbak line, 3 and 4 its check, 5
    // toolsEnd, 6 gfix, 7 and 8 its check, 9 toolsEnd, then 10 to 13 the success block's mark
    // write and read-back.
    std::vector<std::string> lines = commandScriptLines(4, "root", "/dados/EMPRESA.GDB", details);
    CHECK(lines.at(2) ==
          "gbak.exe -R -V -P 16384" + cred + "Backup.gbk \"/dados/EMPRESA.GDB\"\r\n");
    CHECK(lines.at(5) == "Echo passo4-0123abcd-ok>comand.fim\r\n");
    CHECK(lines.at(9) == "Echo passo4-0123abcd-ok>comand.fim\r\n");
    CHECK(lines.at(10) == "Echo passo4-0123abcd-ok>comand.ok\r\n");
    CHECK(lines.at(13) ==
          "if not \"%CorrigexMarca%\"==\"passo4-0123abcd-ok\" goto falha_marca\r\n");
    const std::vector<std::string> plain = commandScriptLines(4, "root", "/dados/EMPRESA.GDB");
    // Putting the plain text back into the five varying lines must give the plain script, which
    // proves nothing else changed.
    for (const std::size_t varying : {2, 5, 9, 10, 13})
        lines.at(varying) = plain.at(varying);
    CHECK(lines == plain);
}

// The follower runs the tool, and the salvage runs only where gbak failed; it is the step's
// failure from 2 up and when negative, and the success path is the same for both.
TEST_CASE("Passo 3 and Passo 4 with the helpers") {
    ScriptDetails details;
    // The first helper is the follower and the second the salvage; with empty arguments,
    // helperCommand yields only the quoted path.
    details.helpers = {helperCommand("/p/acompanhar", ""), helperCommand("/p/x.exe", "/resgate")};
    const std::string db = "\"/dados/EMPRESA.GDB\"";
    // Unlike check, an exit of 1 from the salvage still goes on to toolsEnd.
    const std::string salvageCheck =
        "if errorlevel 2 goto falha\r\nif not errorlevel 0 goto falha\r\n";
    // A failing gbak jumps to segunda_chance instead of falha, while a successful one skips past
    // the salvage to depois_da_segunda_chance.
    const std::string toSalvage = "if errorlevel 1 goto segunda_chance\r\n"
                                  "if not errorlevel 0 goto segunda_chance\r\n"
                                  "goto depois_da_segunda_chance\r\n"
                                  ":segunda_chance\r\n";
    // The follower wraps gbak: it gets the database to follow and the log, then "--" and gbak's
    // own command line.
    const std::string gbak3 = "@Echo off\r\n"
                              "Echo Aguarde... Executanto \"PASSO 3\"\r\n"
                              "\"/p/acompanhar\" --lidos " +
                              db + " --log ARQUIVO.LOG -- gbak.exe -G -V -Y ARQUIVO.LOG -B" + cred +
                              db + " Backup.gbk\r\n";
    // After gbak stops, its log is shown and the partial Backup.gbk is deleted before the salvage
    // writes a new one.
    const std::string gbakStopped3 =
        "type ARQUIVO.LOG\r\nEcho.\r\n"
        "Echo O gbak parou antes do fim do backup. Copiando, tabela por tabela, o que ainda "
        "pode ser lido...\r\n"
        "if exist Backup.gbk del Backup.gbk\r\n";
    // The salvage's backup writes its report to RESGATE3.TXT, and both paths then meet at
    // depois_da_segunda_chance before the shared success and failure tail.
    const std::string salvage3 =
        "\"/p/x.exe\" /resgate backup -user root -relatorio RESGATE3.TXT " + db +
        " Backup.gbk\r\n" + salvageCheck + toolsEnd + ":depois_da_segunda_chance\r\n" +
        successBlock + "Echo Execute \"PASSO 4\"\r\npause\r\n" + failureBlock(3);
    // A backup gbak calls complete is counted against the pages; one lacking rows goes, after
    // gbak's file, to the salvage, as a failed one does.
    const std::string expected3 =
        gbak3 +
        "if errorlevel 1 goto segunda_chance\r\nif not errorlevel 0 goto segunda_chance\r\n" +
        toolsEnd + "\"/p/x.exe\" /resgate conferir " + db +
        " ARQUIVO.LOG\r\n"
        "if errorlevel 1 goto trabalho_incompleto\r\n"
        "if not errorlevel 0 goto trabalho_incompleto\r\n"
        "goto depois_da_segunda_chance\r\n:segunda_chance\r\n" +
        gbakStopped3 +
        "goto resgate\r\n:trabalho_incompleto\r\ndel Backup.gbk\r\nEcho.\r\n"
        "Echo O backup do gbak deixou de fora linhas que as paginas do banco ainda tem. "
        "Copiando, tabela por tabela, o que ainda pode ser lido...\r\n:resgate\r\n" +
        salvage3;
    CHECK(joined(commandScriptLines(3, "root", "/dados/EMPRESA.GDB", details)) == expected3);
    // In step 4, toolsEnd sits between gbak's jumps and the skip, so it runs only when gbak
    // succeeds. The salvage restore reuses page size 4096, and the gfix -L after
    // depois_da_segunda_chance runs on both paths.
    const std::string expected4 =
        "@Echo off\r\n"
        "Echo Aguarde... Executanto \"PASSO 4\"\r\n"
        "\"/p/acompanhar\" --lidos Backup.gbk -- gbak.exe -R -V -P 4096" +
        cred + "Backup.gbk " + db + "\r\n" + toSalvage.substr(0, toSalvage.find("goto depois")) +
        toolsEnd + toSalvage.substr(toSalvage.find("goto depois")) +
        "Echo.\r\n"
        "Echo O gbak nao conseguiu restaurar a base inteira. Restaurando de novo: as linhas que "
        "a base recusar ficam guardadas a parte...\r\n"
        "\"/p/x.exe\" /resgate restaurar -user root -pagesize 4096 -afasta-existente -relatorio "
        "RESGATE4.TXT Backup.gbk " +
        db + "\r\n" + salvageCheck + toolsEnd + ":depois_da_segunda_chance\r\n" + "gfix.exe -L" +
        cred + db + "\r\n" + check + toolsEnd + successBlock +
        "Echo Execute \"PASSO 5\"\r\npause\r\n" + failureBlock(4);
    CHECK(joined(commandScriptLines(4, "root", "/dados/EMPRESA.GDB", details)) == expected4);
    // Passo 1 ends with a count of the rows of transactions that did not commit, whose outcome
    // does not decide the step's; Passo 2 has nothing for them.
    std::vector<std::string> passo1 = commandScriptLines(1, "root", "x", details);
    // The inventory line is followed directly by the success block's mark write, with no
    // errorlevel check, so its exit code cannot fail the step.
    const auto counted = std::find(passo1.begin(), passo1.end(),
                                   "\"/p/x.exe\" /resgate inventario \"x\" INVENTARIO.TXT\r\n");
    REQUIRE(counted != passo1.end());
    CHECK(*(counted + 1) == "Echo ok>comand.ok\r\n");
    // Without that one line, step 1 must match the plain script exactly.
    passo1.erase(counted);
    CHECK(passo1 == commandScriptLines(1, "root", "x"));
    // Step 2 takes no helper lines at all.
    CHECK(commandScriptLines(2, "root", "x", details) == commandScriptLines(2, "root", "x"));
}

TEST_CASE("a helper's path in the script") {
    // '%' is doubled so cmd does not expand it when the script runs.
    CHECK(helperCommand("/p/50%x/corrigex", "") == "\"/p/50%%x/corrigex\"");
    // "{database}" in a helper's path is kept literally; it is not replaced by the database path.
    CHECK(helperCommand("/p/{database}/corrigex", "/a") == "\"/p/{database}/corrigex\" /a");
    // A path containing a double quote cannot be quoted, and the result is empty, as it is for an
    // empty path.
    CHECK(helperCommand("/p/a\"b", "/a").empty());
    CHECK(helperCommand("", "/a").empty());
    ScriptDetails details;
    details.helpers.follower = helperCommand("/p/{database}/f", "");
    // rfind with a start position of 0 matches only at the beginning, so this is a prefix check on
    // the gbak line.
    CHECK(commandScriptLines(3, "root", "/d/x.gdb", details)
              .at(2)
              .rfind("\"/p/{database}/f\" --lidos \"/d/x.gdb\"", 0) == 0);
}

// The path is quoted as one argument, in the script's bytes, and '%' cannot expand. The bytes
// are UTF-8 for our console and code page 850 for cmd.exe on a Brazilian Windows (as under
// with-wine, whose wine runs in pt_BR).
TEST_CASE("the path in the script") {
#ifdef _WIN32
    const char* const accented = "\"/dados/A\x87\xc6o.gdb\"";
#else
    const char* const accented = "\"/dados/A\xc3\xa7\xc3\xa3o.gdb\"";
#endif
    // Spaces stay inside one quoted argument. Every '%' is doubled, which also keeps a name like
    // ToolPassword from expanding. An empty path still appears as a quoted "" at the end of its
    // line.
    const std::pair<const char*, const char*> cases[] = {
        {"/meus dados/EMPRESA 2.GDB", "\"/meus dados/EMPRESA 2.GDB\""},
        {"/dados/Ação.gdb", accented},
        {"/d/50%ToolPassword%.gdb", "\"/d/50%%ToolPassword%%.gdb\""},
        {"", " \"\"\r\n"},
    };
    for (const auto& [path, inScript] : cases) {
        CAPTURE(path);
        CHECK(commandScriptLines(2, "root", path).at(2).find(inScript) != std::string::npos);
    }
}

TEST_CASE("paths that can be quoted") {
    // Inside quotes '&' is literal and '%' gets doubled, so both are accepted. A double quote,
    // newline or tab cannot appear inside one quoted argument, so those paths are rejected; the
    // empty path is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"/dados/EMPRESA.GDB", true}, {"/d/a&b%c.gdb", true}, {"/d/a\"b.gdb", false},
        {"/d/a\nb.gdb", false},       {"/d/a\tb.gdb", false}, {"", true},
    };
    for (const auto& [path, quotable] : cases) {
        CAPTURE(path);
        CHECK(canQuoteInScript(path) == quotable);
    }
}
