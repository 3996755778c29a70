#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

/// One of the window's tray switches, stored as {"enabled": value} under its own key of the
/// settings store. Starts at its default; the stored value replaces it once loaded.
class TraySettingNotifier : public QObject
{
    Q_OBJECT
public:
    TraySettingNotifier(QString storageKey, bool defaultValue, QObject *parent = nullptr);

    [[nodiscard]] bool state() const { return _state; }
    [[nodiscard]] const QString &storageKey() const { return _storageKey; }

    /// The state becomes `value` at once, then it is stored; a failing store is ignored.
    QCoro::Task<void> set(bool value);

Q_SIGNALS:
    void stateChanged();

private:
    void _apply(bool value);

    QString _storageKey;
    bool _state;
};

} // namespace vintor
