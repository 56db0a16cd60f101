/*
 * Loads a shared library with RTLD_NOW, so unresolved symbols fail at load time, and RTLD_LOCAL,
 * so its symbols do not resolve for other libraries. function returns null for a missing name.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

std::unique_ptr<SharedLibrary> SharedLibrary::load(const std::string& path, std::string* error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error)
            *error = dlerror();
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

void* SharedLibrary::function(const char* name) const {
    return dlsym(handle_, name);
}

} // namespace platform
