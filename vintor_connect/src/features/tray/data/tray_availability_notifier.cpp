#include "features/tray/data/tray_availability_notifier.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "vintor_namespace.h"

namespace vintor {

TrayAvailabilityNotifier::TrayAvailabilityNotifier(std::function<bool()> probe, QObject *parent)
    : QObject(parent), _probe(std::move(probe)), _state(_probe && _probe())
{
}

void TrayAvailabilityNotifier::recheck()
{
    const bool available = _probe && _probe();
    if (available == _state)
        return;
    _state = available;
    Q_EMIT stateChanged();
}

std::unique_ptr<TrayAvailabilityNotifier> createPlatformTrayAvailability()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return std::make_unique<TrayAvailabilityNotifier>(nullptr);
    // The first probe also has the platform start following the tray (X11: Qt's tracker of
    // the tray's manager selection, which reports through the native interface).
    auto availability = std::make_unique<TrayAvailabilityNotifier>(
        [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    // The report has no typed API: the native interface is a QObject (its first base) whose
    // X11 implementation has the signal; other platforms have none and never report.
    auto *native = reinterpret_cast<QObject *>(QGuiApplication::platformNativeInterface());
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
        TrayAvailabilityNotifier *notifier = availability.get();
        QObject::connect(native, SIGNAL(systemTrayWindowChanged(QScreen *)), notifier,
                         SLOT(recheck()));
    }
    return availability;
}

} // namespace vintor
