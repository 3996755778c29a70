/*
 * Gives QML the lines' modes by name and carries out a change of mode. Reads work out their answer
 * from the holders on each call and keep no copy, so the relayed signals are what make views read
 * again. The holders are held weakly: once a needed one is gone, reads fall back to normal or to
 * an empty map, and a change of mode fails with a message.
 */
#include "features/lines/presentation/line_modes_qml.h"

#include "core/detach.h"

#include <QSet>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString goneMessage = QStringLiteral("Los modos de las líneas ya no están disponibles");

// The order in which modes() lists them; a mode added to the enum shows up there once it is added
// here too.
constexpr LineMode allModes[] = {LineMode::normal,       LineMode::doNotDisturb,
                                 LineMode::autoAnswer,   LineMode::autoHangup,
                                 LineMode::silentAnswer, LineMode::answeringMachine};

} // namespace

LineModesQml::LineModesQml(LineModeSources sources, AutoAnswerOneAtATimeNotifier *oneAtATime,
                           QObject *parent)
    : QObject(parent), _modes(&sources.modes), _autoAnswer(&sources.autoAnswer),
      _greetings(&sources.greetings), _oneAtATime(oneAtATime)
{
    // The effective mode is made of all three holders.
    QObject::connect(&sources.modes, &LineModesNotifier::stateChanged, this,
                     &LineModesQml::stateChanged);
    QObject::connect(&sources.autoAnswer, &AutoAnswerNotifier::stateChanged, this,
                     &LineModesQml::stateChanged);
    QObject::connect(&sources.greetings, &GreetingsNotifier::stateChanged, this,
                     &LineModesQml::stateChanged);
    // Kept apart from stateChanged, so flipping this switch does not make views read the mode maps
    // again.
    QObject::connect(oneAtATime, &AutoAnswerOneAtATimeNotifier::stateChanged, this,
                     &LineModesQml::oneAtATimeChanged);
}

LineModesQml *LineModesQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<LineModesQml>::forEngine(js);
}

QVariantMap LineModesQml::effectiveModes() const
{
    QVariantMap out;
    if (!_modes || !_autoAnswer || !_greetings)
        return out;
    // Only lines with a stored mode or answering-machine settings can be other than normal.
    QSet<QString> lines;
    // Ids from both holders go into one set, so a line found in both is worked out once.
    for (auto it = _modes->state().cbegin(); it != _modes->state().cend(); ++it)
        lines.insert(it.key());
    for (const auto &entry : _autoAnswer->state())
        lines.insert(entry.first);
    for (const QString &lineId : lines) {
        // A line listed here can still come out normal, for example when its answering machine is
        // on but has no greeting.
        const LineMode mode = lineMode({*_modes, *_autoAnswer, *_greetings}, lineId);
        if (mode != LineMode::normal)
            out.insert(lineId, memberName(mode));
    }
    return out;
}

QVariantMap LineModesQml::explicitModes() const
{
    QVariantMap out;
    if (_modes)
        for (auto it = _modes->state().cbegin(); it != _modes->state().cend(); ++it)
            out.insert(it.key(), memberName(it.value()));
    return out;
}

QVariantList LineModesQml::modes() const
{
    QVariantList out;
    for (LineMode mode : allModes)
        out.append(QVariantMap{{QStringLiteral("name"), memberName(mode)},
                               {QStringLiteral("label"), label(mode)}});
    return out;
}

bool LineModesQml::oneAtATime() const
{
    return _oneAtATime && _oneAtATime->state();
}

void LineModesQml::setOneAtATime(bool enabled)
{
    // Setting the value already held saves nothing.
    if (!_oneAtATime || _oneAtATime->state() == enabled)
        return;
    detach(_oneAtATime->set(enabled), QStringLiteral("Guardar «de a una llamada»"));
}

QString LineModesQml::modeOf(const QString &lineId) const
{
    if (!_modes || !_autoAnswer || !_greetings)
        return memberName(LineMode::normal);
    return memberName(lineMode({*_modes, *_autoAnswer, *_greetings}, lineId));
}

QString LineModesQml::labelOf(const QString &mode) const
{
    const std::optional<LineMode> named = lineModeNamed(mode);
    return named ? label(*named) : QString();
}

// An unknown name fails before any holder is looked at. `_modes` has no check of its own here; it
// goes to holderAction together with the message for a holder that is gone.
QCoro::QmlTask LineModesQml::setLineMode(const QString &lineId, const QString &mode)
{
    const std::optional<LineMode> named = lineModeNamed(mode);
    if (!named)
        return failedAction(QStringLiteral("Modo de línea desconocido: «%1»").arg(mode));
    if (!_autoAnswer || !_greetings)
        return failedAction(goneMessage);
    // The action gets weak copies instead of `this`, so it does not depend on this object, and it
    // checks them again before use because a holder may go away in between.
    QPointer<AutoAnswerNotifier> autoAnswer = _autoAnswer;
    QPointer<GreetingsNotifier> greetings = _greetings;
    const LineMode wanted = *named;
    return holderAction(
        _modes,
        [autoAnswer, greetings, lineId, wanted](LineModesNotifier &modes) -> QCoro::Task<bool> {
            if (!autoAnswer || !greetings)
                throw std::runtime_error(goneMessage.toStdString());
            // False is passed on as the action's value and is not a failure.
            auto setting = vintor::setLineMode({modes, *autoAnswer, *greetings}, lineId, wanted);
            const bool set = co_await setting;
            co_return set;
        },
        goneMessage);
}

} // namespace vintor
