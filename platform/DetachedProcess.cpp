#include "Process.h"

// What both systems share; poll() is each system's own.
namespace platform {

bool DetachedProcess::isRunning() {
    poll();
    return id_ > 0 && !ended_;
}

std::optional<int> DetachedProcess::exitStatus() {
    poll();
    return status_;
}

} // namespace platform
