#pragma once

#include "features/lines/data/call_mute_defaults_repository.h"
#include "qml_face.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include "vintor_namespace.h"

namespace vintor {

/// A line's four call mute defaults as the line editor shows them: `of(lineId)` answers an
/// object with `micOutgoing`, `speakerOutgoing`, `micIncoming` and `speakerIncoming`.
class CallMuteDefaultsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CallMuteDefaults)
    QML_SINGLETON
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
public:
    explicit CallMuteDefaultsQml(CallMuteDefaultsNotifier *notifier, QObject *parent = nullptr);

    static CallMuteDefaultsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] bool loaded() const;

    Q_INVOKABLE QVariantMap of(const QString &lineId) const;
    /// Sets one of the four switches of the line ("micOutgoing", …); unknown names are
    /// ignored.
    Q_INVOKABLE void setSwitch(const QString &lineId, const QString &name, bool value);

Q_SIGNALS:
    void stateChanged();

private:
    QPointer<CallMuteDefaultsNotifier> _notifier;
};

} // namespace vintor
