#include "ToolSettings.h"

#include <QtGlobal>

ToolSettings ToolSettings::fromEnvironment() {
    ToolSettings settings;
    if (qEnvironmentVariableIsSet("ToolUser"))
        settings.user = qEnvironmentVariable("ToolUser");
    if (qEnvironmentVariableIsSet("ToolPassword"))
        settings.password = qgetenv("ToolPassword");
    return settings;
}

bool isValidToolUser(const QString& user) {
    if (user.isEmpty() || user.size() > 63)
        return false;
    for (const QChar c : user) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == '$';
        if (!ok)
            return false;
    }
    return true;
}
