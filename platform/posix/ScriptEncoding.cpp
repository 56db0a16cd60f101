#include "ScriptEncoding.h"

namespace platform {

// Our console reads scripts as UTF-8, the encoding of every path here.
std::optional<std::string> inScriptEncoding(const std::string& text) {
    return text;
}

} // namespace platform
