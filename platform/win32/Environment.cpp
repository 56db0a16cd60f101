#include "Environment.h"

#include "WideText.h"

#include <windows.h>

namespace platform {

std::optional<std::string> environmentVariable(const std::string& name) {
    const std::optional<std::wstring> wideName = wide::fromUtf8(name);
    if (!wideName || wideName->empty())
        return std::nullopt;
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName->c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        // A variable set to an empty text also gives 0, but without an error.
        if (length == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                            : std::optional<std::string>("");
        if (length < value.size()) {
            value.resize(length);
            return wide::toUtf8(value);
        }
        value.resize(length); // the size it needs, its terminating null included
    }
}

} // namespace platform
