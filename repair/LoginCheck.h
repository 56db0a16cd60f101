#pragma once

#include "ToolSettings.h"

#include <string>

// Whether Firebird takes the tools' user and password for this database.
enum class LoginVerdict {
    Accepted,     // also when it cannot be told: the step's console shows what the tool says
    Refused,      // an unknown user, or a wrong password
    NotPermitted, // a user the tools may not repair this database with (not SYSDBA nor owner)
};

// From what a tool printed.
LoginVerdict loginVerdictOf(const std::string& toolOutput);

// Asks gfix, as the first line of Passo 1 does (-L lists limbo transactions and changes
// nothing), with the user and password in ISC_USER and ISC_PASSWORD, never on its command line.
LoginVerdict checkLogin(const ToolSettings& settings, const std::string& databasePath,
                        const std::string& workingFolder);
