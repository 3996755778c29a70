#pragma once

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
    /// The program sits in the desktop's tray (there is a tray service).
    Q_PROPERTY(bool available READ available CONSTANT)
    /// Closing the window hides it; the lines stay registered.
    Q_PROPERTY(bool closeToTray READ closeToTray WRITE setCloseToTray NOTIFY closeToTrayChanged)
    /// Minimising the window hides it.
    Q_PROPERTY(bool minimizeToTray READ minimizeToTray WRITE setMinimizeToTray NOTIFY
                   minimizeToTrayChanged)
public:
    /// `available` is asked once, the first time a view wants to know.
    TraySettingsQml(TraySettingNotifier *closeToTray, TraySettingNotifier *minimizeToTray,
                    std::function<bool()> available, QObject *parent = nullptr);
    static TraySettingsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] bool available() const;
    [[nodiscard]] bool closeToTray() const;
    void setCloseToTray(bool value);
    [[nodiscard]] bool minimizeToTray() const;
    void setMinimizeToTray(bool value);

Q_SIGNALS:
    void closeToTrayChanged();
    void minimizeToTrayChanged();

private:
    QPointer<TraySettingNotifier> _closeToTray;
    QPointer<TraySettingNotifier> _minimizeToTray;
    std::function<bool()> _availability;
    mutable std::optional<bool> _available;
};

} // namespace vintor
