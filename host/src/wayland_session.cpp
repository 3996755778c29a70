#include "wayland_session.h"

#include <QByteArray>
#include <QtGlobal>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

#include <poll.h>

#include <chrono>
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

/// What the probe of waylandMaximizedSize binds and hears.
struct Probe
{
    wl_compositor *compositor = nullptr;
    xdg_wm_base *shell = nullptr;
    QSize size;
    bool configured = false;
};

void onProbeGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t)
{
    auto *probe = static_cast<Probe *>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !probe->compositor)
        probe->compositor = static_cast<wl_compositor *>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !probe->shell)
        probe->shell =
            static_cast<xdg_wm_base *>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}

const wl_registry_listener probeRegistryListener{onProbeGlobal, onGlobalRemoved};

void onPing(void *, xdg_wm_base *shell, uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}

const xdg_wm_base_listener shellListener{onPing};

void onToplevelConfigure(void *data, xdg_toplevel *, int32_t width, int32_t height, wl_array *)
{
    static_cast<Probe *>(data)->size = QSize(width, height);
}

void onToplevelClose(void *, xdg_toplevel *) {}

xdg_toplevel_listener makeToplevelListener()
{
    // (the events of later versions of the protocol never come: version 1 is bound)
    xdg_toplevel_listener listener{};
    listener.configure = onToplevelConfigure;
    listener.close = onToplevelClose;
    return listener;
}

const xdg_toplevel_listener toplevelListener = makeToplevelListener();

void onSurfaceConfigure(void *data, xdg_surface *, uint32_t)
{
    // The toplevel's configure comes before this one, which ends the sequence.
    static_cast<Probe *>(data)->configured = true;
}

const xdg_surface_listener surfaceListener{onSurfaceConfigure};

/// Reads and dispatches the compositor's events until `done` or the deadline.
template <typename Done>
void dispatchUntil(wl_display *display, std::chrono::steady_clock::time_point deadline, Done done)
{
    using namespace std::chrono;
    while (!done()) {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return;
        if (done()) {
            wl_display_cancel_read(display);
            return;
        }
        wl_display_flush(display);
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd events{wl_display_get_fd(display), POLLIN, 0};
        if (left <= 0 || ::poll(&events, 1, int(left)) <= 0) {
            wl_display_cancel_read(display);
            return;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return;
    }
}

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

std::optional<QSize> waylandMaximizedSize()
{
    // A socket handed over by the parent can be connected only once: it is Qt's.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return std::nullopt;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    Probe probe;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &probeRegistryListener, &probe);
    wl_display_roundtrip(display);
    if (probe.compositor && probe.shell) {
        xdg_wm_base_add_listener(probe.shell, &shellListener, nullptr);
        wl_surface *surface = wl_compositor_create_surface(probe.compositor);
        xdg_surface *shellSurface = xdg_wm_base_get_xdg_surface(probe.shell, surface);
        xdg_surface_add_listener(shellSurface, &surfaceListener, &probe);
        xdg_toplevel *toplevel = xdg_surface_get_toplevel(shellSurface);
        xdg_toplevel_add_listener(toplevel, &toplevelListener, &probe);
        // Maximised before its first commit, the window is told the size it would fill; with
        // no buffer ever attached it is never mapped.
        xdg_toplevel_set_maximized(toplevel);
        wl_surface_commit(surface);
        dispatchUntil(display, deadline, [&] { return probe.configured; });
        xdg_toplevel_destroy(toplevel);
        xdg_surface_destroy(shellSurface);
        wl_surface_destroy(surface);
    }
    if (probe.shell)
        xdg_wm_base_destroy(probe.shell);
    if (probe.compositor)
        wl_compositor_destroy(probe.compositor);
    wl_registry_destroy(registry);
    wl_display_flush(display);
    wl_display_disconnect(display);
    if (!probe.configured || probe.size.isEmpty())
        return std::nullopt;
    return probe.size;
}

} // namespace vhost
