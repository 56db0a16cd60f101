#pragma once

#include <optional>
#include <string>

namespace platform {

// A UTF-8 text in the bytes the command interpreter reads scripts in; none when one of its
// characters has no place in that encoding.
std::optional<std::string> inScriptEncoding(const std::string& text);

} // namespace platform
