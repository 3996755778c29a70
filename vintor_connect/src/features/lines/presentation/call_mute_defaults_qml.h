#pragma once

#include "features/lines/data/call_mute_defaults_notifier.h"
#include "qml_face.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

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

/// One line's four mute defaults for its editor, following what is stored: given the
/// `defaults` (the `CallMuteDefaults` singleton) and the `lineId`, each switch is a property of
/// its own name.
class LineMuteDefaults : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        vintor::CallMuteDefaultsQml *defaults READ defaults WRITE setDefaults NOTIFY inputsChanged)
    Q_PROPERTY(QString lineId READ lineId WRITE setLineId NOTIFY inputsChanged)
    Q_PROPERTY(bool micOutgoing READ micOutgoing NOTIFY valuesChanged)
    Q_PROPERTY(bool speakerOutgoing READ speakerOutgoing NOTIFY valuesChanged)
    Q_PROPERTY(bool micIncoming READ micIncoming NOTIFY valuesChanged)
    Q_PROPERTY(bool speakerIncoming READ speakerIncoming NOTIFY valuesChanged)
public:
    explicit LineMuteDefaults(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] CallMuteDefaultsQml *defaults() const { return _defaults; }
    void setDefaults(CallMuteDefaultsQml *defaults);
    [[nodiscard]] QString lineId() const { return _lineId; }
    void setLineId(const QString &lineId);
    [[nodiscard]] bool micOutgoing() const { return _on(QStringLiteral("micOutgoing")); }
    [[nodiscard]] bool speakerOutgoing() const { return _on(QStringLiteral("speakerOutgoing")); }
    [[nodiscard]] bool micIncoming() const { return _on(QStringLiteral("micIncoming")); }
    [[nodiscard]] bool speakerIncoming() const { return _on(QStringLiteral("speakerIncoming")); }

    /// Sets and saves one switch of the line by its name ("micOutgoing", …).
    Q_INVOKABLE void set(const QString &name, bool value);

Q_SIGNALS:
    void inputsChanged();
    void valuesChanged();

private:
    void _refresh();
    [[nodiscard]] bool _on(const QString &name) const { return _values.value(name).toBool(); }

    QPointer<CallMuteDefaultsQml> _defaults;
    QString _lineId;
    QVariantMap _values;
};

} // namespace vintor
