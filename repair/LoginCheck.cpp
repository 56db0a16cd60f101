#include "LoginCheck.h"

#include "ToolRun.h"

namespace {

// Long enough for an engine to attach a database it must first recover.
constexpr int checkTimeoutMs = 60000;

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool says(const std::string& text, const char* words) {
    return text.find(words) != std::string::npos;
}

} // namespace

// The texts of Firebird 2.5 to 5: 2.5 checks the name and password even embedded, 3.0 and later
// check the user's right to the utility.
LoginVerdict loginVerdictOf(const std::string& toolOutput) {
    const std::string text = lowered(toolOutput);
    if (says(text, "user name and password are not defined") ||
        says(text, "error occurred during login"))
        return LoginVerdict::Refused;
    if (says(text, "system privilege use_") || says(text, "must be either sysdba or owner") ||
        says(text, "no permission for"))
        return LoginVerdict::NotPermitted;
    return LoginVerdict::Accepted;
}

LoginVerdict checkLogin(const ToolSettings& settings, const std::string& databasePath,
                        const std::string& workingFolder) {
    const std::optional<std::string> gfix = platform::findTool("gfix.exe", workingFolder);
    if (!gfix)
        return LoginVerdict::Accepted;
    platform::StartRequest request;
    request.program = *gfix;
    request.arguments = {"-L", databasePath};
    request.workingFolder = workingFolder;
    request.addedEnvironment = {{"ISC_USER", settings.user}, {"ISC_PASSWORD", settings.password}};
    const platform::ToolRunResult run = platform::runTool(request, checkTimeoutMs);
    if (!run.started || run.timedOut || run.status == 0)
        return LoginVerdict::Accepted;
    return loginVerdictOf(run.output);
}
