/*
 * Lets QML read and change the four mute switches of a line. The singleton turns the notifier's
 * value into a map keyed by switch name, and turns a named change back into a stored value. The
 * per-line object keeps a copy of that map, which it reads again when its line, its source or the
 * stored state changes. Setting a switch does not touch that copy; the new value arrives through
 * the notifier's stateChanged.
 */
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
    // Without a notifier the map still has its four keys, filled from a default-constructed value.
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
    // Starts from what the notifier holds now, not from what the view last showed; `changes`
    // carries just the named switch.
    const CallMuteDefaults next = _notifier->of(lineId).copyWith(changes);
    detach(_notifier->set(lineId, next), QStringLiteral("Guardar el silencio de la línea"));
}

void LineMuteDefaults::setDefaults(CallMuteDefaultsQml *defaults)
{
    if (defaults == _defaults)
        return;
    // Without this the former source would go on calling _refresh.
    if (_defaults)
        QObject::disconnect(_defaults, nullptr, this, nullptr);
    _defaults = defaults;
    if (_defaults)
        QObject::connect(_defaults, &CallMuteDefaultsQml::stateChanged, this,
                         &LineMuteDefaults::_refresh);
    // Announced before the refresh, so the switches still hold the former line's values until
    // valuesChanged.
    Q_EMIT inputsChanged();
    _refresh();
}

void LineMuteDefaults::setLineId(const QString &lineId)
{
    if (lineId == _lineId)
        return;
    _lineId = lineId;
    Q_EMIT inputsChanged();
    _refresh();
}

void LineMuteDefaults::set(const QString &name, bool value)
{
    if (_defaults)
        _defaults->setSwitch(_lineId, name, value);
}

void LineMuteDefaults::_refresh()
{
    const QVariantMap values = _defaults ? _defaults->of(_lineId) : QVariantMap();
    // The source's signal does not say which line changed; equal maps stop here and wake no
    // bindings.
    if (values == _values)
        return;
    _values = values;
    Q_EMIT valuesChanged();
}

} // namespace vintor
