#pragma once

#include <optional>
#include <string>

namespace platform {

// A UTF-8 text in the bytes the command interpreter reads scripts in; none when one of its
// characters has no place in that encoding.
std::optional<std::string> inScriptEncoding(const std::string& text);

// The text reaches a tool's arguments as it is: Windows' tools read them in the ANSI code page,
// which may hold other characters than the OEM one cmd reads the script in ("ı" becomes "i").
bool reachesToolsUnchanged(const std::string& text);

// A value the script's command interpreter can hand to a tool as one argument, byte for byte,
// when the script names it as "%VARIABLE%".
bool canPassThroughScriptVariable(const std::string& value);

} // namespace platform
