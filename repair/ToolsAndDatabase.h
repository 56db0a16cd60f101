#pragma once

#include <optional>
#include <string>

// Which Firebird wrote a database file and which one the tools found are, for telling before
// Passo 1 that those tools cannot open it.
struct FirebirdRelease {
    int major = 0;
    int minor = 0;
};

// The release gfix prints of itself with -z ("gfix version LI-V3.0.11.33637 Firebird 3.0").
std::optional<FirebirdRelease> releaseOfToolOutput(const std::string& output);

// Whether tools of that release open files of that on-disk structure: 2.5 the structures 10 and
// 11, 3.0 only 12, 4.0 only 13.0, 5.0 13.0 and 13.1. Unknown releases are taken to open it.
bool releaseOpens(const FirebirdRelease& tools, int odsMajor, int odsMinor);

// The Firebird whose structure it is, for the operator: "Firebird 2.5 (estrutura 11.2)".
std::string structureText(int odsMajor, int odsMinor);

// What to tell when the gfix the consoles would run cannot open the database, read from its
// header (or, the header lost, from its pages); none when it can, or when either cannot be told.
std::optional<std::string> toolsCannotOpen(const std::string& databasePath,
                                           const std::string& workingFolder);
