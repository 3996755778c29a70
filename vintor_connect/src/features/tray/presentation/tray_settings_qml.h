#pragma once

#include "features/tray/data/tray_availability_notifier.h"
#include "features/tray/data/tray_setting_notifier.h"
#include "qml_face.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The window's two tray switches as the settings screen shows and sets them, and whether
/// the desktop has a tray at all (without one the switches have no meaning).
class TraySettingsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TraySettings)
    QML_SINGLETON
    /// The program sits in the desktop's tray (there is a tray service, and the tray is shown).
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    /// Closing the window hides it; the lines stay registered.
    Q_PROPERTY(bool closeToTray READ closeToTray WRITE setCloseToTray NOTIFY closeToTrayChanged)
    /// Minimising the window hides it.
    Q_PROPERTY(bool minimizeToTray READ minimizeToTray WRITE setMinimizeToTray NOTIFY
                   minimizeToTrayChanged)
public:
    /// `available` is asked the first time a view wants to know, and again each time
    /// `availability` (the tray coming or going; none for a tray that never changes) changes.
    TraySettingsQml(TraySettingNotifier *closeToTray, TraySettingNotifier *minimizeToTray,
                    std::function<bool()> available,
                    TrayAvailabilityNotifier *availability = nullptr, QObject *parent = nullptr);
    static TraySettingsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] bool available() const;
    [[nodiscard]] bool closeToTray() const;
    void setCloseToTray(bool value);
    [[nodiscard]] bool minimizeToTray() const;
    void setMinimizeToTray(bool value);

Q_SIGNALS:
    void closeToTrayChanged();
    void minimizeToTrayChanged();
    void availableChanged();

private:
    QPointer<TraySettingNotifier> _closeToTray;
    QPointer<TraySettingNotifier> _minimizeToTray;
    std::function<bool()> _availability;
    mutable std::optional<bool> _available;
};

} // namespace vintor
