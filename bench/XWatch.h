#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

namespace bench {

// The X server of DISPLAY, watched for top-level windows being mapped.
class XWatch {
public:
    XWatch();
    ~XWatch();
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    bool ok() const { return connection_ != nullptr; }

    // Waits for a top-level window of pid to be mapped. Returns it with the time the map was
    // seen, or 0 on timeout or when pidfd says the process ended.
    xcb_window_t waitForMap(pid_t pid, int pidfd, int timeoutMs, double* mappedAtMs);
    // A mapped top-level window of pid, 0 when there is none.
    xcb_window_t windowOf(pid_t pid);
    // What a window manager's close button sends.
    bool close(xcb_window_t window);
    // Drops events seen so far, so a later wait sees only new maps.
    void discardEvents();

private:
    pid_t pidOf(xcb_window_t window);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t netWmPid_ = 0;
};

// A pidfd for the process, -1 when the kernel has none.
int openPidfd(pid_t pid);
// Waits until the process of pidfd ends; false on timeout.
bool waitForExit(int pidfd, int timeoutMs);

} // namespace bench
