#pragma once

#include <xcb/xcb.h>

// The few X requests the test drivers and the benchmarks make by hand.
namespace testsupport {

// XCB_ATOM_NONE when the server has no answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);
// What a window manager's close button sends; true when the server took it.
bool sendDeleteWindow(xcb_connection_t* connection, xcb_window_t window);

} // namespace testsupport
