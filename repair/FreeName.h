#pragma once

#include "SystemError.h"

#include <functional>
#include <string>

// `attempt` tried on `base`, then on base.2, base.3…, until it finds a name not taken (it fails
// with AlreadyExists for a taken one); *name is the last tried. Used inside repair/ only.
platform::SystemError
underFreeName(const std::string& base,
              const std::function<platform::SystemError(const std::string&)>& attempt,
              std::string* name);
