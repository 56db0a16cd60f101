#include "ScriptEncoding.h"

namespace platform {

// Our console reads scripts as UTF-8, the encoding of every path here.
std::optional<std::string> inScriptEncoding(const std::string& text) {
    return text;
}

// Our console hands the words of a line to the tool as they are.
bool reachesToolsUnchanged(const std::string&) {
    return true;
}

// Our console puts a variable's value into its word after the line is split, so any value an
// environment can hold reaches the tool whole.
bool canPassThroughScriptVariable(const std::string&) {
    return true;
}

} // namespace platform
