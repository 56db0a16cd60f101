#pragma once

#include "DatabaseHeader.h"

#include <string>
#include <vector>

// The lines of the command script of a step (1 to 4), each ended with CR LF, in the bytes the
// command interpreter reads. The password is referred to as "%ToolPassword%", never written. The
// restore of Passo 4 makes pages of restorePageSize bytes.
std::vector<std::string> commandScriptLines(int step, const std::string& toolUser,
                                            const std::string& databasePath,
                                            int restorePageSize = defaultRestorePageSize);

// A path holding a double quote or a control character cannot be quoted safely in a script,
// nor one with a character the script's encoding cannot hold.
bool canQuoteInScript(const std::string& databasePath);
