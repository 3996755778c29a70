#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>

class QWindow;
struct xcb_connection_t;

namespace vhost {

/// Asks the X server again to map a shown window that no window manager has taken in.
///
/// A window manager starting at the same moment as the program can receive the window's map
/// request while it is still setting itself up and leave it unhandled until some later event
/// reaches it (openbox 3.6 does: it reads the request before its event loop runs, then waits
/// for new events). On a quiet display none comes, and the window stays withdrawn for good.
/// A fresh map request is such an event, and mapping a withdrawn window is how a client asks
/// for it to be shown, so each time the window is shown and still withdrawn a moment later the
/// request is sent again, with growing pauses, for a while. A window the window manager has
/// taken in (mapped, or with a WM_STATE of normal or iconic) is left alone.
///
/// Only on the xcb platform; elsewhere it does nothing.
class MapRequestRetry : public QObject
{
    Q_OBJECT
public:
    explicit MapRequestRetry(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _start();
    void _stop();
    void _check();
    /// Shown by the program but withdrawn on the server: unmapped, and no window manager has
    /// given it a state.
    [[nodiscard]] bool _withdrawn() const;

    QPointer<QWindow> _window;
    xcb_connection_t *_connection = nullptr;
    std::uint32_t _wmStateAtom = 0;
    QTimer _timer;
    int _retries = 0;
};

} // namespace vhost
