#include "wayland_session.h"

#include <QByteArray>
#include <QtGlobal>

#include <wayland-client.h>

#include <cstring>

namespace vhost {

namespace {

void onGlobal(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0)
        *static_cast<bool *>(data) = true;
}

void onGlobalRemoved(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

/// Whether Qt will pick its Wayland platform: none named, or one of the names is Wayland's.
bool waylandPlatformLikely()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.contains("wayland"))
        return false;
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

bool waylandDisplayHasSeat()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool seat = false;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &seat);
    // One round trip brings every global the compositor offers at connection.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat;
}

void chooseInputContextForSeatlessWayland()
{
    // A socket handed over by the parent (WAYLAND_SOCKET) can be connected only once: it is
    // Qt's.
    if (!qEnvironmentVariableIsEmpty("QT_IM_MODULE") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET") || !waylandPlatformLikely())
        return;
    if (!waylandDisplayHasSeat())
        qputenv("QT_IM_MODULE", "compose");
}

} // namespace vhost
