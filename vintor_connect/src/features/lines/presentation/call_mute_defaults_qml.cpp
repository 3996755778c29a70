#include "features/lines/presentation/call_mute_defaults_qml.h"

#include "core/detach.h"

#include "vintor_namespace.h"

namespace vintor {

CallMuteDefaultsQml::CallMuteDefaultsQml(CallMuteDefaultsNotifier *notifier, QObject *parent)
    : QObject(parent), _notifier(notifier)
{
    QObject::connect(notifier, &CallMuteDefaultsNotifier::stateChanged, this,
                     &CallMuteDefaultsQml::stateChanged);
}

CallMuteDefaultsQml *CallMuteDefaultsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<CallMuteDefaultsQml>::forEngine(js);
}

bool CallMuteDefaultsQml::loaded() const
{
    return _notifier && _notifier->isLoaded();
}

QVariantMap CallMuteDefaultsQml::of(const QString &lineId) const
{
    const CallMuteDefaults d = _notifier ? _notifier->of(lineId) : CallMuteDefaults();
    return {{QStringLiteral("micOutgoing"), d.micOutgoing()},
            {QStringLiteral("speakerOutgoing"), d.speakerOutgoing()},
            {QStringLiteral("micIncoming"), d.micIncoming()},
            {QStringLiteral("speakerIncoming"), d.speakerIncoming()}};
}

void CallMuteDefaultsQml::setSwitch(const QString &lineId, const QString &name, bool value)
{
    if (!_notifier)
        return;
    CallMuteDefaults::Changes changes;
    if (name == QLatin1String("micOutgoing"))
        changes.micOutgoing = value;
    else if (name == QLatin1String("speakerOutgoing"))
        changes.speakerOutgoing = value;
    else if (name == QLatin1String("micIncoming"))
        changes.micIncoming = value;
    else if (name == QLatin1String("speakerIncoming"))
        changes.speakerIncoming = value;
    else
        return;
    const CallMuteDefaults next = _notifier->of(lineId).copyWith(changes);
    detach(_notifier->set(lineId, next), QStringLiteral("Guardar el silencio de la línea"));
}

} // namespace vintor
