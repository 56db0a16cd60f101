#pragma once

#include <memory>
#include <string>

namespace platform {

// A library loaded into this process, for a program installed beside us (Firebird's client
// library) whose functions are looked up by name. It stays loaded until the process ends: the
// libraries it serves may still have threads running when its user is done.
class SharedLibrary {
public:
    // None, with why in *error, when it cannot be loaded. A bare file name is searched for
    // where the system searches libraries.
    static std::unique_ptr<SharedLibrary> load(const std::string& path, std::string* error);

    // Null when the library has no such function.
    void* function(const char* name) const;

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace platform
