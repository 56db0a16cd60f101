#pragma once

#include "DatabaseHeader.h"
#include "HelperPrograms.h"

#include <string>
#include <vector>

// The text that starts a helper at that path with that switch (none when empty), or empty when
// the path cannot be quoted in a script.
std::string helperCommand(const std::string& programPath, const std::string& programSwitch);

// What varies in a step's script besides the step, the user and the path.
struct ScriptDetails {
    // The restore of Passo 4 makes pages of this many bytes.
    int restorePageSize = defaultRestorePageSize;
    // Written into the success mark at the end of the success path, and nowhere else: only the
    // console run that wrote this script can leave it there. Letters, digits and '-', ending in
    // a letter (cmd would take a digit before '>' for a handle).
    std::string successToken = "ok";
    // Passo 3 and Passo 4: the tool runs through the follower, and where gbak fails the salvage
    // program tries again before the step counts as failed.
    // A backup gbak calls complete is counted, table by table, against the rows on the
    // database's pages; one that lacks rows goes to the salvage program as a failed one.
    HelperPrograms helpers;
};

// The lines of the command script of a step (1 to 4), each ended with CR LF, in the bytes the
// command interpreter reads. The password is referred to as "%ToolPassword%", never written.
// Every tool line is followed by the test of its status, negative ones included; the restore of
// Passo 4 is followed by a tool that opens the restored file.
std::vector<std::string> commandScriptLines(int step, const std::string& toolUser,
                                            const std::string& databasePath,
                                            const ScriptDetails& details = ScriptDetails());

// A path holding a double quote or a control character cannot be quoted safely in a script,
// nor one with a character the script's encoding or the tools' arguments cannot hold.
bool canQuoteInScript(const std::string& databasePath);
