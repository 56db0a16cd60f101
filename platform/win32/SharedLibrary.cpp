/*
 * Loads a library by path and looks up its exported functions by name.
 */
#include "SharedLibrary.h"

#include "SystemError.h"
#include "WideText.h"

#include <windows.h>

namespace platform {

std::unique_ptr<SharedLibrary> SharedLibrary::load(const std::string& path, std::string* error) {
    // A library given with its folder takes the libraries it needs from that folder too.
    const bool inFolder = path.find_first_of("\\/") != std::string::npos;
    const std::optional<std::wstring> name = wide::fromUtf8(path);
    HMODULE handle =
        name ? LoadLibraryExW(name->c_str(), nullptr, inFolder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0)
             : nullptr;
    if (!handle) {
        if (error)
            *error = systemErrorText(SystemError{int(GetLastError())});
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

void* SharedLibrary::function(const char* name) const {
    // Null when the library exports no function of that name.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

} // namespace platform
