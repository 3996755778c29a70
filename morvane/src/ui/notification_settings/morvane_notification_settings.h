#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

namespace morvane {

/// The system's verdict on the program's notifications, read when it is made and again each
/// time the application comes back to the foreground; the answer that arrives last counts.
class MorvaneOsNotificationStatusReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// "enabled", "silenced", "blocked", "noService", "unknown"; empty until the first answer.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    /// Nothing to report: no answer yet, enabled, or a status the system does not tell.
    Q_PROPERTY(bool quiet READ quiet NOTIFY statusChanged)
public:
    explicit MorvaneOsNotificationStatusReader(QObject *parent = nullptr);

    [[nodiscard]] QString status() const { return _status; }
    [[nodiscard]] bool quiet() const;
    /// Asks the system again.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void statusChanged();

private:
    QString _status;
};

/// What the notification settings view shows and changes: the global switch, the registered
/// channels with their own switches, the test notification and the system's settings.
class MorvaneNotificationSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool globalEnabled READ globalEnabled NOTIFY changed)
    /// {id, title, description, enabled}: `enabled` is the channel's own setting.
    Q_PROPERTY(QVariantList channels READ channels NOTIFY changed)
public:
    explicit MorvaneNotificationSettingsModel(QObject *parent = nullptr);

    [[nodiscard]] bool globalEnabled() const;
    [[nodiscard]] QVariantList channels() const;

    Q_INVOKABLE void setGlobalEnabled(bool enabled);
    Q_INVOKABLE void setChannelEnabled(const QString &channelId, bool enabled);
    /// Sends the test notification; answers {outcome, message, type}: the outcome's name
    /// ("sent", "silenced", "denied", "noService" or "failed"), the toast's text saying what
    /// happened, and its `ToastType`.
    Q_INVOKABLE QCoro::QmlTask sendTest();
    /// True when the system's settings opened.
    Q_INVOKABLE QCoro::QmlTask openOsSettings();
    /// The text of `key` in the current language, else `fallback`.
    Q_INVOKABLE static QString text(const QString &key, const QString &fallback);

Q_SIGNALS:
    void changed();
};

} // namespace morvane
