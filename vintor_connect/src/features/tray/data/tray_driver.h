#pragma once

#include "features/tray/domain/tray_config.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

#include "vintor_namespace.h"

namespace vintor {

/// What drives the platform's tray icon and the application's window. Its two event streams
/// are the signals `clicked` and `menuSelected`.
class TrayDriver : public QObject
{
    Q_OBJECT
public:
    /// Answers true to cancel the window's close.
    using CloseRequested = std::function<bool()>;
    using Minimized = std::function<void()>;

    using QObject::QObject;
    ~TrayDriver() override = default;

    /// Called when the window is about to close; none lets every close go ahead.
    virtual void setOnCloseRequested(CloseRequested callback) = 0;
    /// Called when the window was minimised and the host does not hide it itself.
    virtual void setOnMinimized(Minimized callback) = 0;
    /// Makes the tray look like `config`.
    virtual QCoro::Task<void> apply(TrayConfig config) = 0;
    /// Restores the minimised window, then hides it.
    virtual QCoro::Task<void> hideMinimizedWindow() = 0;
    virtual QCoro::Task<void> hideWindow() = 0;
    /// Tells the host; true when the host handled it.
    virtual QCoro::Task<bool> setCloseToTray(bool value) = 0;
    /// Shows and focuses the window, through the host when it can.
    virtual QCoro::Task<void> showWindow() = 0;
    /// Tells the host; true when the host handled it (it then hides minimised windows itself).
    virtual QCoro::Task<bool> setMinimizeToTray(bool value) = 0;
    /// Releases the icon and its menu.
    virtual QCoro::Task<void> dispose() = 0;

Q_SIGNALS:
    void clicked(vintor::TrayClick click);
    void menuSelected(const QString &id);
};

} // namespace vintor
