/*
 * Shows one toast at a time per queue and finds the queue registered for an item's window. A toast
 * is displayed, then closing, then gone, driven by two single-shot timers; _current stays set
 * while _closing marks the second phase. Each change of phase emits currentChanged.
 */
#include "morvane_toast.h"

#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>

namespace morvane {

namespace {

Q_LOGGING_CATEGORY(lcToast, "morvane.toast")

QHash<const QWindow *, QPointer<MorvaneToastQueue>> &hosts()
{
    // The QPointer turns null when its queue is destroyed, so queueOf then returns null for that
    // window.
    static QHash<const QWindow *, QPointer<MorvaneToastQueue>> map;
    return map;
}

} // namespace

MorvaneToastQueue::MorvaneToastQueue(QObject *parent) : QObject(parent)
{
    _display.setSingleShot(true);
    _display.setTimerType(Qt::PreciseTimer);
    _display.setInterval(displayMs());
    connect(&_display, &QTimer::timeout, this, &MorvaneToastQueue::dismiss);
    _closingTimer.setSingleShot(true);
    _closingTimer.setInterval(closingMs());
    connect(&_closingTimer, &QTimer::timeout, this, &MorvaneToastQueue::closed);
}

void MorvaneToastQueue::show(const QString &message, int type)
{
    const Toast toast{message, std::clamp(type, int(ToastType::info), int(ToastType::error))};
    if (!_current) {
        _current = toast;
        _closing = false;
        _display.start();
        Q_EMIT currentChanged();
        return;
    }
    // Only the newest waiting toast is kept: if B and then C arrive before A has closed, C follows
    // A and B is dropped.
    _pending = toast;
    dismiss();
}

void MorvaneToastQueue::dismiss()
{
    // A call during closing must not restart the closing timer; a toast left in _pending is picked
    // up by closed().
    if (!_current || _closing)
        return;
    _display.stop();
    _closing = true;
    _closingTimer.start();
    Q_EMIT currentChanged();
}

void MorvaneToastQueue::closed()
{
    _closing = false;
    _current = std::exchange(_pending, std::nullopt);
    if (_current)
        _display.start();
    Q_EMIT currentChanged();
}

bool MorvaneToast::show(QQuickItem *context, const QString &message, int type)
{
    MorvaneToastQueue *queue = context ? queueOf(context->window()) : nullptr;
    if (!queue) {
        qCWarning(lcToast) << "no toast host in the window of" << context;
        return false;
    }
    queue->show(message, type);
    return true;
}

void MorvaneToast::registerHost(QWindow *window, MorvaneToastQueue *queue)
{
    if (window)
        hosts().insert(window, queue);
}

MorvaneToastQueue *MorvaneToast::queueOf(const QWindow *window)
{
    return hosts().value(window).data();
}

} // namespace morvane
