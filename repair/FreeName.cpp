/*
 * Tries base, then base.2 up to base.100, and returns the first result that is not AlreadyExists.
 * After 100 taken names it returns AlreadyExists, with *name at base.100.
 */
#include "FreeName.h"

platform::SystemError
underFreeName(const std::string& base,
              const std::function<platform::SystemError(const std::string&)>& attempt,
              std::string* name) {
    platform::SystemError error;
    for (int number = 1; number <= 100; ++number) {
        *name = number == 1 ? base : base + '.' + std::to_string(number);
        error = attempt(*name);
        if (platform::kindOf(error) != platform::ErrorKind::AlreadyExists)
            return error;
    }
    return error;
}
