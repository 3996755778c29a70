#pragma once

#include "features/lines/data/line_modes_notifiers.h"
#include "qml_face.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The lines' modes as views see them: every line's effective mode (its explicit mode, else
/// the answering machine when that is on and has a greeting), the one-call-at-a-time switch,
/// and the change of a line's mode.
class LineModesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LineModes)
    QML_SINGLETON
    /// Line id to the member name of its effective mode, for every line whose mode is not
    /// normal; a line missing from it is normal.
    Q_PROPERTY(QVariantMap effectiveModes READ effectiveModes NOTIFY stateChanged)
    /// Line id to the member name of its stored mode.
    Q_PROPERTY(QVariantMap explicitModes READ explicitModes NOTIFY stateChanged)
    /// The modes in their order, each as {name, label}.
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    Q_PROPERTY(bool oneAtATime READ oneAtATime WRITE setOneAtATime NOTIFY oneAtATimeChanged)
public:
    LineModesQml(LineModeSources sources, AutoAnswerOneAtATimeNotifier *oneAtATime,
                 QObject *parent = nullptr);

    static LineModesQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] QVariantMap effectiveModes() const;
    [[nodiscard]] QVariantMap explicitModes() const;
    [[nodiscard]] QVariantList modes() const;
    [[nodiscard]] bool oneAtATime() const;
    void setOneAtATime(bool enabled);

    /// The member name of the line's effective mode.
    Q_INVOKABLE QString modeOf(const QString &lineId) const;
    /// The mode's label ("No molestar", …); empty for a name that is no mode.
    Q_INVOKABLE QString labelOf(const QString &mode) const;
    /// Sets the line's mode by member name. The result's `value` is false when the answering
    /// machine was refused for want of a greeting; an unknown name fails the action.
    Q_INVOKABLE QCoro::QmlTask setLineMode(const QString &lineId, const QString &mode);

Q_SIGNALS:
    void stateChanged();
    void oneAtATimeChanged();

private:
    QPointer<LineModesNotifier> _modes;
    QPointer<AutoAnswerNotifier> _autoAnswer;
    QPointer<GreetingsNotifier> _greetings;
    QPointer<AutoAnswerOneAtATimeNotifier> _oneAtATime;
};

} // namespace vintor
