#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// Whether the desktop shows a tray the program can sit in. A tray can come after the program
/// (a panel that starts after the session's programs) and go (a panel restarted): the state is
/// asked of the platform again at each of its reports, and changes with them.
class TrayAvailabilityNotifier : public QObject
{
    Q_OBJECT
public:
    /// `probe` asks the platform whether a tray is there now.
    explicit TrayAvailabilityNotifier(std::function<bool()> probe, QObject *parent = nullptr);

    [[nodiscard]] bool state() const { return _state; }

    /// Asks the platform again; `stateChanged` when the answer differs. A slot: the platform's
    /// report reaches it by name.
    Q_SLOT void recheck();

Q_SIGNALS:
    void stateChanged();

private:
    std::function<bool()> _probe;
    bool _state;
};

/// The tray as Qt's tray icon finds it, followed through the platform's reports of a tray
/// coming and going (on X11, the XEmbed tray's manager selection). Without a widget
/// application there is never a tray.
[[nodiscard]] std::unique_ptr<TrayAvailabilityNotifier> createPlatformTrayAvailability();

} // namespace vintor
