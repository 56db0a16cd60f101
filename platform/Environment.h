#pragma once

#include <optional>
#include <string>

namespace platform {

// A variable of this process's environment, as UTF-8; none when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);

} // namespace platform
