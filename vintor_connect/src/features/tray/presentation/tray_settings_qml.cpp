/*
 * Gives QML the two tray switches and the tray's availability. A switch is written through its
 * notifier, and the notifier's stateChanged is forwarded as the property's own signal, so views
 * follow changes made elsewhere too. Availability is cached at the first read and refreshed on
 * later tray changes only once that read has happened.
 */
#include "features/tray/presentation/tray_settings_qml.h"

#include "core/detach.h"

#include "vintor_namespace.h"

namespace vintor {

TraySettingsQml::TraySettingsQml(TraySettingNotifier *closeToTray,
                                 TraySettingNotifier *minimizeToTray,
                                 std::function<bool()> available,
                                 TrayAvailabilityNotifier *availability, QObject *parent)
    : QObject(parent), _closeToTray(closeToTray), _minimizeToTray(minimizeToTray),
      _availability(std::move(available))
{
    if (availability)
        connect(availability, &TrayAvailabilityNotifier::stateChanged, this, [this] {
            // Known again only if a view asked before: the tray service keeps its place in
            // the start-up order.
            if (!_available)
                return;
            // Copied before the cache is overwritten, so that views are notified only when the
            // answer really differs.
            const bool before = *_available;
            // An empty std::function would throw when called, so it is tested first and counts as
            // no tray.
            _available = _availability && _availability();
            if (*_available != before)
                Q_EMIT availableChanged();
        });
    if (closeToTray)
        connect(closeToTray, &TraySettingNotifier::stateChanged, this,
                &TraySettingsQml::closeToTrayChanged);
    if (minimizeToTray)
        connect(minimizeToTray, &TraySettingNotifier::stateChanged, this,
                &TraySettingsQml::minimizeToTrayChanged);
}

TraySettingsQml *TraySettingsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<TraySettingsQml>::forEngine(js);
}

bool TraySettingsQml::available() const
{
    // Asked late on purpose: knowing it starts the tray service, which has its own place in
    // the start-up order.
    if (!_available)
        _available = _availability && _availability();
    return *_available;
}

bool TraySettingsQml::closeToTray() const
{
    // The QPointer turns null when the notifier is destroyed; the switch then reads as off.
    return _closeToTray && _closeToTray->state();
}

void TraySettingsQml::setCloseToTray(bool value)
{
    // A property setter cannot await the task that set returns, so it goes to detach with a text
    // naming the operation.
    if (_closeToTray)
        detach(_closeToTray->set(value), QStringLiteral("Guardar el cierre a la bandeja"));
}

bool TraySettingsQml::minimizeToTray() const
{
    return _minimizeToTray && _minimizeToTray->state();
}

void TraySettingsQml::setMinimizeToTray(bool value)
{
    if (_minimizeToTray)
        detach(_minimizeToTray->set(value), QStringLiteral("Guardar el minimizado a la bandeja"));
}

} // namespace vintor
