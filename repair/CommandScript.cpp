#include "CommandScript.h"

#include "ConsoleContract.h"
#include "ScriptEncoding.h"
#include "WorkingFiles.h"

namespace {

struct ScriptOfStep {
    std::vector<std::string> toolLines; // {user}, {database} and {pageSize} are filled in
    std::string nextStepLine;
    std::vector<std::string> failureLines; // shown before the failure line
    // The last tool's output goes into this file, for the program to read, and is shown from
    // there once the tool ended, on the success path and the failure path alike.
    std::string capturedOutput;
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
                working_files::analysis};
    case 2:
        return {{"gfix.exe -mend -I " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 3\" ou execute \"PASSO 1\" novamente",
                {},
                {}};
    case 3:
        // gbak sends its errors to the log alone; the console shows them from there.
        return {{"gbak.exe -G -V -Y " + working_files::log + " -B " + credentials +
                 " \"{database}\" " + working_files::backup},
                "Echo Execute \"PASSO 4\"",
                {"type " + working_files::log, "Echo."},
                {}};
    default:
        // gbak can end with 0 leaving no database behind; the tool that opens it cannot.
        return {{"gbak.exe -R -V -P {pageSize} " + credentials + " " + working_files::backup +
                     " \"{database}\"",
                 "gfix.exe -L " + credentials + " \"{database}\""},
                "Echo Execute \"PASSO 5\"",
                {},
                {}};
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
                                            const std::string& databasePath,
                                            const ScriptDetails& details) {
    const ScriptOfStep script = scriptOfStep(step);
    const std::string path = scriptBytesOfPath(databasePath);

    std::vector<std::string> lines{"@Echo off", "Echo Aguarde... Executanto " +
                                                    console_contract::stepName(step)};
    const std::string captured = "type " + script.capturedOutput;
    for (std::size_t i = 0; i < script.toolLines.size(); ++i) {
        std::string line = script.toolLines[i];
        replaceAll(line, "{user}", toolUser);
        replaceAll(line, "{pageSize}", std::to_string(details.restorePageSize));
        replaceAll(line, "{database}", path);
        const bool capturing = !script.capturedOutput.empty() && i + 1 == script.toolLines.size();
        if (capturing)
            line += " > " + script.capturedOutput + " 2>&1";
        lines.push_back(line);
        // A crash on Windows ends with a negative status, which "errorlevel 1" does not catch.
        const std::string failure = capturing ? "falha_saida" : "falha";
        lines.push_back("if errorlevel 1 goto " + failure);
        lines.push_back("if not errorlevel 0 goto " + failure);
        if (capturing)
            lines.push_back(captured);
    }
    const std::vector<std::string> success = {"Echo " + details.successToken + ">" +
                                                  working_files::successMark,
                                              "Echo.",
                                              "Echo " + console_contract::successLine,
                                              "Echo.",
                                              script.nextStepLine,
                                              "pause",
                                              "exit /b 0"};
    lines.insert(lines.end(), success.begin(), success.end());
    if (!script.capturedOutput.empty()) {
        lines.push_back(":falha_saida");
        lines.push_back(captured);
    }
    lines.push_back(":falha");
    lines.push_back("Echo.");
    lines.insert(lines.end(), script.failureLines.begin(), script.failureLines.end());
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
