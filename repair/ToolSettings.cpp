/*
 * Reads the tools' credentials from the environment and checks a user name and a password before
 * either reaches a script.
 */
#include "ToolSettings.h"

#include "ConsoleContract.h"
#include "Environment.h"
#include "ScriptEncoding.h"

ToolSettings ToolSettings::fromEnvironment() {
    ToolSettings settings;
    if (const auto user = platform::environmentVariable("ToolUser"))
        settings.user = *user;
    if (const auto password = platform::environmentVariable(console_contract::passwordVariable))
        settings.password = *password;
    return settings;
}

bool isValidToolUser(const std::string& user) {
    if (user.empty() || user.size() > 63)
        return false;
    // Letters are tested by ASCII ranges rather than by a locale's classification, so any accented
    // or other non-ASCII byte is refused.
    for (const char c : user) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok)
            return false;
    }
    return true;
}

bool isValidToolPassword(const std::string& password) {
    return platform::canPassThroughScriptVariable(password);
}
