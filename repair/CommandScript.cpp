#include "CommandScript.h"

#include "ConsoleContract.h"
#include "ScriptEncoding.h"
#include "WorkingFiles.h"

namespace {

struct ScriptOfStep {
    std::vector<std::string> toolLines; // {user}, {database} and {pageSize} are filled in
    std::string nextStepLine;
    std::vector<std::string> failureLines; // shown before the failure line
    // By tool line, the file its output goes into, for the program to read (none where empty);
    // it is shown from there once the tool ended, on the success path and the failure path alike.
    std::vector<std::string> capturedOutputs;
    // The follower's arguments before the first tool line, which it then runs.
    std::string followerArguments;
    // When the first tool line fails: what the salvage program is given ({salvage} starts it),
    // after the lines shown before it. A salvage that ends with 1 made the database, with
    // rows it could not take; 2 and above, or a negative status, is the step's failure.
    std::vector<std::string> salvageLines;
    // After a first tool line that succeeded, when asked: the line that checks its work, and
    // the lines shown, after it found the work lacking, before the salvage program's line.
    std::string checkLine;
    std::vector<std::string> checkFailedLines;
    // After every line that may write the database and succeeded, the run's token goes into
    // the mark of the tools' end: the database must not change after the last such mark.
    bool marksToolsEnd = false;
    // After the last tool line, when the salvage program is there: a check of the database's
    // pages whose outcome does not decide the step's.
    std::string pagesCheckLine;
};

ScriptOfStep scriptOfStep(int step) {
    // Quoted, so that no character of the password means anything to cmd.exe; cmd still puts
    // the value in, and the tool gets it as one argument.
    const std::string credentials =
        "-user {user} -password \"%" + console_contract::passwordVariable + "%\"";
    switch (step) {
    case 1:
        return {{"gfix.exe -L " + credentials + " \"{database}\"",
                 "gfix.exe -commit all " + credentials + " \"{database}\"",
                 "gfix.exe -V -full " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 2\"",
                {},
                {working_files::limbo, "", working_files::analysis},
                {},
                {},
                {},
                {},
                false,
                "{salvage} inventario \"{database}\" " + working_files::transactionsOnPages};
    case 2:
        return {{"gfix.exe -mend -I " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 3\" ou execute \"PASSO 1\" novamente",
                {"Echo Mesmo assim, execute \"PASSO 3\": ele copia o que ainda puder ser lido."},
                {},
                {},
                {},
                {},
                {},
                false,
                {}};
    case 3:
        // gbak sends its errors to the log alone; the console shows them from there.
        return {{"gbak.exe -G -V -Y " + working_files::log + " -B " + credentials +
                 " \"{database}\" " + working_files::backup},
                "Echo Execute \"PASSO 4\"",
                {"type " + working_files::log, "Echo."},
                {},
                "--lidos \"{database}\" --log " + working_files::log + " --",
                // What a gbak that stopped (a crash included) left of the backup is the step's
                // own, and never a backup: it goes, as the salvage makes its file new.
                {"type " + working_files::log, "Echo.",
                 "Echo O gbak parou antes do fim do backup. Copiando, tabela por tabela, o que "
                 "ainda pode ser lido...",
                 "if exist " + working_files::backup + " del " + working_files::backup,
                 "{salvage} backup -user {user} -relatorio " + working_files::backupSalvageReport +
                     " \"{database}\" " + working_files::backup},
                "{salvage} conferir \"{database}\" " + working_files::log,
                {"del " + working_files::backup, "Echo.",
                 "Echo O backup do gbak deixou de fora linhas que as paginas do banco ainda tem. "
                 "Copiando, tabela por tabela, o que ainda pode ser lido..."},
                true,
                {}};
    default:
        // gbak can end with 0 leaving no database behind; the tool that opens it cannot.
        return {{"gbak.exe -R -V -P {pageSize} " + credentials + " " + working_files::backup +
                     " \"{database}\"",
                 "gfix.exe -L " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 5\"",
                {},
                {},
                "--lidos " + working_files::backup + " --",
                {"Echo.",
                 "Echo O gbak nao conseguiu restaurar a base inteira. Restaurando de novo: as "
                 "linhas que a base recusar ficam guardadas a parte...",
                 "{salvage} restaurar -user {user} -pagesize {pageSize} -afasta-existente "
                 "-relatorio " +
                     working_files::restoreSalvageReport + " " + working_files::backup +
                     " \"{database}\""},
                {},
                {},
                true,
                {}};
    }
}

// What the script reads its success mark back into.
const std::string markVariable = "CorrigexMarca";

// The tools did their work; the step still did not end well, for the program cannot tell it.
std::string markNotWrittenLine() {
    return platform::inScriptEncoding("Não foi possível gravar " + working_files::successMark +
                                      " na pasta de trabalho. Verifique se há espaço livre no "
                                      "disco e execute este passo novamente.")
        .value_or(std::string());
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// %% keeps the interpreter from expanding anything inside the path.
std::string scriptBytesOfPath(const std::string& databasePath) {
    std::string bytes = platform::inScriptEncoding(databasePath).value_or(std::string());
    replaceAll(bytes, "%", "%%");
    return bytes;
}

} // namespace

std::string helperCommand(const std::string& programPath, const std::string& programSwitch) {
    if (programPath.empty() || !canQuoteInScript(programPath))
        return {};
    return '"' + scriptBytesOfPath(programPath) + '"' +
           (programSwitch.empty() ? "" : " " + programSwitch);
}

std::vector<std::string> commandScriptLines(int step, const std::string& toolUser,
                                            const std::string& databasePath,
                                            const ScriptDetails& details) {
    const ScriptOfStep script = scriptOfStep(step);
    const std::string path = scriptBytesOfPath(databasePath);
    // The helpers' text goes in after the placeholders are filled: a path may hold "{user}".
    const auto filled = [&](std::string line) {
        replaceAll(line, "{user}", toolUser);
        replaceAll(line, "{pageSize}", std::to_string(details.restorePageSize));
        replaceAll(line, "{database}", path);
        const std::string salvage = "{salvage}";
        if (line.rfind(salvage, 0) == 0)
            line = details.helpers.salvage + line.substr(salvage.size());
        return line;
    };
    const bool following = !script.followerArguments.empty() && !details.helpers.follower.empty();
    const bool salvaging = !script.salvageLines.empty() && !details.helpers.salvage.empty();

    std::vector<std::string> lines{"@Echo off", "Echo Aguarde... Executanto " +
                                                    console_contract::stepName(step)};
    const std::string toolsEnd = "Echo " + details.successToken + ">" + working_files::toolsEndMark;
    const auto captureLabel = [](std::size_t i) { return "falha_saida" + std::to_string(i + 1); };
    const auto captured = [&](std::size_t i) {
        return i < script.capturedOutputs.size() ? script.capturedOutputs[i] : std::string();
    };
    for (std::size_t i = 0; i < script.toolLines.size(); ++i) {
        std::string line = filled(script.toolLines[i]);
        if (i == 0 && following)
            line = details.helpers.follower + ' ' + filled(script.followerArguments) + ' ' + line;
        const bool capturing = !captured(i).empty();
        if (capturing)
            line += " > " + captured(i) + " 2>&1";
        lines.push_back(line);
        // A crash on Windows ends with a negative status, which "errorlevel 1" does not catch.
        const std::string failure =
            capturing ? captureLabel(i) : (i == 0 && salvaging ? "segunda_chance" : "falha");
        lines.push_back("if errorlevel 1 goto " + failure);
        lines.push_back("if not errorlevel 0 goto " + failure);
        if (capturing)
            lines.push_back("type " + captured(i));
        if (script.marksToolsEnd)
            lines.push_back(toolsEnd);
        if (i == 0 && salvaging) {
            const bool checking = !script.checkLine.empty();
            if (checking) {
                lines.push_back(filled(script.checkLine));
                lines.push_back("if errorlevel 1 goto trabalho_incompleto");
                lines.push_back("if not errorlevel 0 goto trabalho_incompleto");
            }
            lines.push_back("goto depois_da_segunda_chance");
            lines.push_back(":segunda_chance");
            for (std::size_t s = 0; s + 1 < script.salvageLines.size(); ++s)
                lines.push_back(filled(script.salvageLines[s]));
            if (checking) {
                lines.push_back("goto resgate");
                lines.push_back(":trabalho_incompleto");
                for (const std::string& shown : script.checkFailedLines)
                    lines.push_back(filled(shown));
                lines.push_back(":resgate");
            }
            lines.push_back(filled(script.salvageLines.back()));
            lines.push_back("if errorlevel 2 goto falha");
            lines.push_back("if not errorlevel 0 goto falha");
            if (script.marksToolsEnd)
                lines.push_back(toolsEnd);
            lines.push_back(":depois_da_segunda_chance");
        }
    }
    if (!script.pagesCheckLine.empty() && !details.helpers.salvage.empty())
        lines.push_back(filled(script.pagesCheckLine));
    // The mark is read back before the success line: a full disk lets the echo make an empty
    // file and go on, and cmd sets no error level for it. The variable is emptied first, as
    // "set /p" leaves it as it was when it reads nothing.
    const std::string& mark = working_files::successMark;
    const std::vector<std::string> success = {"Echo " + details.successToken + ">" + mark,
                                              "set " + markVariable + "=",
                                              "set /p " + markVariable + "=<" + mark,
                                              "if not \"%" + markVariable + "%\"==\"" +
                                                  details.successToken + "\" goto falha_marca",
                                              "Echo.",
                                              "Echo " + console_contract::successLine,
                                              "Echo.",
                                              script.nextStepLine,
                                              "pause",
                                              "exit /b 0"};
    lines.insert(lines.end(), success.begin(), success.end());
    const std::vector<std::string> markNotWritten = {
        ":falha_marca", "Echo.", "Echo " + markNotWrittenLine(), "goto falha_fim"};
    lines.insert(lines.end(), markNotWritten.begin(), markNotWritten.end());
    for (std::size_t i = 0; i < script.toolLines.size(); ++i)
        if (!captured(i).empty()) {
            lines.push_back(":" + captureLabel(i));
            lines.push_back("type " + captured(i));
            lines.push_back("goto falha");
        }
    lines.push_back(":falha");
    lines.push_back("Echo.");
    // The second chance showed what the tool said before it began.
    if (!salvaging)
        lines.insert(lines.end(), script.failureLines.begin(), script.failureLines.end());
    lines.push_back(":falha_fim");
    const std::vector<std::string> failure = {"Echo " + console_contract::failureLine(step),
                                              "Echo.", "pause", "exit /b 1"};
    lines.insert(lines.end(), failure.begin(), failure.end());
    for (std::string& line : lines)
        line += "\r\n";
    return lines;
}

bool canQuoteInScript(const std::string& databasePath) {
    for (const char c : databasePath) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return platform::inScriptEncoding(databasePath).has_value() &&
           platform::reachesToolsUnchanged(databasePath);
}
