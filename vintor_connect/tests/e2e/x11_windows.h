#pragma once
// The real program's windows on an X display, found and closed as a window manager would.
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vintor_e2e {

/// The atom `name` on `connection`, XCB_ATOM_NONE when the server gives none.
inline xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

/// Asks `window` to close as a window manager's close button does: a WM_PROTOCOLS client
/// message with WM_DELETE_WINDOW.
inline void requestClose(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so that the server has taken the request in before the connection goes: a
    // connection closed right after its last request can lose it on a busy server.
    std::free(xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&event))));
}

/// The viewable top-level window of process `pid` on `display` (a tray icon's window lies
/// inside the tray, not at the top level); with `close`, it is asked to close as a window
/// manager's close button does. XCB_WINDOW_NONE when there is none.
inline xcb_window_t topLevelWindowOf(const QString &display, qint64 pid, bool close = false)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    xcb_window_t target = XCB_WINDOW_NONE;
    if (xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !target; ++i) {
            const xcb_window_t window = children[i];
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, window), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            xcb_get_property_reply_t *owner = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            if (owner && xcb_get_property_value_length(owner) == 4 &&
                *static_cast<const uint32_t *>(xcb_get_property_value(owner)) == pid)
                target = window;
            std::free(owner);
        }
        std::free(tree);
    }
    if (target && close)
        requestClose(connection, target);
    xcb_disconnect(connection);
    return target;
}

/// Asks the window with X id `window` on `display` to close as a window manager's close
/// button does.
inline void askToClose(const QString &display, xcb_window_t window)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (!xcb_connection_has_error(connection))
        requestClose(connection, window);
    xcb_disconnect(connection);
}

} // namespace vintor_e2e
