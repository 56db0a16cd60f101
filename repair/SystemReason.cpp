#include "SystemReason.h"

std::string reasonText(platform::SystemError error) {
    return platform::systemErrorText(error);
}
