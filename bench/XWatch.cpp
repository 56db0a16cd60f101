/*
 * Connects to the X server and subscribes to substructure events on the root window, so maps of
 * top-level windows arrive as events. A window is matched to a process through its _NET_WM_PID
 * property. If the connection fails, connection_ stays null and ok() reports false.
 */
#include "XWatch.h"

#include "Measure.h"
#include "XcbWindows.h"

#include <cstdlib>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bench {

XWatch::XWatch() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (const int error = xcb_connection_has_error(connection)) {
        progress(QStringLiteral("cannot connect to the X display (xcb error %1)").arg(error));
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    // The root window of the first screen.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    netWmPid_ = testsupport::internAtom(connection_, "_NET_WM_PID");
    discardEvents();
}

XWatch::~XWatch() {
    if (connection_)
        xcb_disconnect(connection_);
}

void XWatch::discardEvents() {
    // The reply to this request arrives only after every event the server sent before it, so the
    // drain that follows clears all of them.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
        std::free(event);
}

// Reads one 32-bit CARDINAL from _NET_WM_PID and returns 0 when the property is missing or has
// another shape.
pid_t XWatch::pidOf(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, netWmPid_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    pid_t pid = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
    std::free(reply);
    return pid;
}

xcb_window_t XWatch::waitForMap(pid_t pid, int pidfd, int timeoutMs, double* mappedAtMs) {
    const double deadline = nowMs() + timeoutMs;
    const int xfd = xcb_get_file_descriptor(connection_);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The time is taken as the event is read, before the round trip in pidOf.
            const double seen = nowMs();
            xcb_window_t mapped = 0;
            // Masking with 0x7f drops the bit that marks a sent event. Override-redirect windows,
            // such as menus and tooltips, are skipped.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root_ && !map->override_redirect)
                    mapped = map->window;
            }
            std::free(event);
            if (mapped != 0 && pidOf(mapped) == pid) {
                *mappedAtMs = seen;
                return mapped;
            }
        }
        if (xcb_connection_has_error(connection_))
            return 0;
        const int remaining = static_cast<int>(deadline - nowMs());
        if (remaining <= 0)
            return 0;
        struct pollfd fds[2] = {{xfd, POLLIN, 0}, {pidfd, POLLIN, 0}};
        ::poll(fds, pidfd >= 0 ? 2 : 1, remaining);
        // If the process has ended, no window will come, so the wait stops.
        if (pidfd >= 0 && (fds[1].revents & POLLIN))
            return 0;
    }
}

// Only direct children of the root are checked, and only those that are viewable and not
// override-redirect.
xcb_window_t XWatch::windowOf(pid_t pid) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree)
        return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                              !attributes->override_redirect;
        std::free(attributes);
        if (viewable && pidOf(children[i]) == pid)
            found = children[i];
    }
    std::free(tree);
    return found;
}

bool XWatch::close(xcb_window_t window) {
    return testsupport::sendDeleteWindow(connection_, window);
}

int openPidfd(pid_t pid) {
    // Calls the system call directly and returns -1 when it fails.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool waitForExit(int pidfd, int timeoutMs) {
    struct pollfd fd = {pidfd, POLLIN, 0};
    // A pidfd becomes readable once its process has ended.
    return ::poll(&fd, 1, timeoutMs) > 0;
}

} // namespace bench
