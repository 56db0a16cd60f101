#pragma once

#include "SystemError.h"

#include <string>

// The operator's text for why a call to the system failed. Used inside repair/ only.
std::string reasonText(platform::SystemError error);
