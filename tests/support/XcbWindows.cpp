/*
 * Makes two X requests by hand through XCB: looking up an atom by name, and sending a window the
 * WM_DELETE_WINDOW client message. sendDeleteWindow calls internAtom for both atoms it needs.
 */
#include "XcbWindows.h"

#include <cstdlib>
#include <cstring>

namespace testsupport {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    // A null reply gives XCB_ATOM_NONE; free on null does nothing, so the reply is freed either
    // way.
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool sendDeleteWindow(xcb_connection_t* connection, xcb_window_t window) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the data 32-bit words: the first holds the protocol atom, the second the
    // time.
    event.format = 32;
    event.window = window;
    event.type = internAtom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = internAtom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The checked send followed by xcb_request_check waits for the server, so an error for this
    // request comes back here. An empty event mask with propagate 0 delivers the event to the
    // client that created the window.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char*>(&event)));
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

} // namespace testsupport
