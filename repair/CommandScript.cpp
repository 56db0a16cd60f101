#include "CommandScript.h"

#include "ConsoleContract.h"
#include "ScriptEncoding.h"

namespace {

struct ScriptOfStep {
    std::vector<std::string> toolLines; // {user} and {database} are filled in
    std::string nextStepLine;
};

ScriptOfStep scriptOfStep(int step) {
    const std::string credentials =
        "-user {user} -password %" + console_contract::passwordVariable + '%';
    switch (step) {
    case 1:
        return {{"gfix.exe -L " + credentials + " \"{database}\"",
                 "gfix.exe -commit all " + credentials + " \"{database}\"",
                 "gfix.exe -V -full " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 2\""};
    case 2:
        return {{"gfix.exe -mend -I " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 3\" ou execute \"PASSO 1\" novamente"};
    case 3:
        return {{"gbak.exe -G -V -Y ARQUIVO.LOG -B " + credentials + " \"{database}\" Backup.gbk"},
                "Echo Execute \"PASSO 4\""};
    default:
        return {{"gbak.exe -R -V -P 4096 " + credentials + " Backup.gbk \"{database}\""},
                "Echo Execute \"PASSO 5\""};
    }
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

std::vector<std::string> commandScriptLines(int step, const std::string& toolUser,
                                            const std::string& databasePath) {
    const ScriptOfStep script = scriptOfStep(step);
    const std::string path = scriptBytesOfPath(databasePath);

    std::vector<std::string> lines{"@Echo off", "Echo Aguarde... Executanto " +
                                                    console_contract::stepName(step)};
    for (std::string line : script.toolLines) {
        replaceAll(line, "{user}", toolUser);
        replaceAll(line, "{database}", path);
        lines.push_back(line);
        lines.push_back("if errorlevel 1 goto falha");
    }
    const std::vector<std::string> closing = {"Echo.",
                                              "Echo " + console_contract::successLine,
                                              "Echo.",
                                              script.nextStepLine,
                                              "pause",
                                              "exit /b 0",
                                              ":falha",
                                              "Echo.",
                                              "Echo " + console_contract::failureLine(step),
                                              "Echo.",
                                              "pause",
                                              "exit /b 1"};
    lines.insert(lines.end(), closing.begin(), closing.end());
    for (std::string& line : lines)
        line += "\r\n";
    return lines;
}

bool canQuoteInScript(const std::string& databasePath) {
    for (const char c : databasePath) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return platform::inScriptEncoding(databasePath).has_value();
}
