#include "map_request_retry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vhost {

namespace {

/// The first look comes after a working window manager has long mapped the window; each
/// pause after it is twice the one before, up to a second, and the requests stop after the
/// last (some 15 s after the window was shown: a window manager slower than that to start is
/// not waited for).
constexpr int firstPauseMs = 250;
constexpr int longestPauseMs = 1000;
constexpr int maxRetries = 16;

/// ICCCM's WM_STATE values.
constexpr std::uint32_t withdrawnState = 0;

struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

MapRequestRetry::MapRequestRetry(QWindow *window)
    : QObject(window), _window(window), _connection(x11Connection())
{
    if (!_window || !_connection)
        return;
    static const char name[] = "WM_STATE";
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        _connection, xcb_intern_atom(_connection, 0, std::strlen(name), name), nullptr));
    _wmStateAtom = atom ? atom->atom : 0;
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &MapRequestRetry::_check);
    connect(_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            _start();
        else
            _stop();
    });
    _window->installEventFilter(this);
    if (_window->isVisible())
        _start();
}

bool MapRequestRetry::eventFilter(QObject *watched, QEvent *event)
{
    // Drawn on the screen: the window manager has it.
    if (watched == _window && event->type() == QEvent::Expose && _window->isExposed())
        _stop();
    return QObject::eventFilter(watched, event);
}

void MapRequestRetry::_start()
{
    _retries = 0;
    _timer.start(firstPauseMs);
}

void MapRequestRetry::_stop()
{
    _timer.stop();
}

void MapRequestRetry::_check()
{
    if (!_window || !_window->isVisible() || _window->isExposed() ||
        (_window->windowStates() & Qt::WindowMinimized) || !_withdrawn())
        return;
    xcb_map_window(_connection, static_cast<xcb_window_t>(_window->winId()));
    xcb_flush(_connection);
    ++_retries;
    if (_retries < maxRetries)
        _timer.start(std::min(firstPauseMs << std::min(_retries, 8), longestPauseMs));
}

bool MapRequestRetry::_withdrawn() const
{
    const auto window = static_cast<xcb_window_t>(_window->winId());
    const auto attributesCookie = xcb_get_window_attributes(_connection, window);
    const auto stateCookie =
        xcb_get_property(_connection, 0, window, _wmStateAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(_connection, attributesCookie, nullptr));
    const Reply<xcb_get_property_reply_t> state(
        xcb_get_property_reply(_connection, stateCookie, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED)
        return false;
    // No WM_STATE at all, or one saying withdrawn: no window manager has taken the window.
    return !state || xcb_get_property_value_length(state.get()) < 4 ||
           *static_cast<const std::uint32_t *>(xcb_get_property_value(state.get())) ==
               withdrawnState;
}

} // namespace vhost
