/*
 * Backs the QML singletons through which views read and change the answering machine's settings,
 * greetings, voice messages and per-call status. Each object holds its notifiers in QPointers,
 * without owning them, and turns their signals into its own. A read goes straight to the
 * notifier's state, or to a list model refreshed from it, and falls back to an empty or default
 * value once the notifier is gone. An action checks its input here, then goes to the notifier
 * through holderAction; one refused here ends in failedAction. Changes come back to the views
 * through the notifier's signals.
 */
#include "features/autoanswer/presentation/auto_answer_qml.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString goneMessage = QStringLiteral("El contestador ya no está disponible");

// Matches exactly against memberName of each listed value, so any other spelling gives nullopt.
// The list is written by hand: a new AfterMessage value must be added here before a view can
// choose it.
std::optional<AfterMessage> afterNamed(const QString &name)
{
    for (AfterMessage after : {AfterMessage::hangUp, AfterMessage::keepOpen, AfterMessage::record})
        if (memberName(after) == name)
            return after;
    return std::nullopt;
}

std::optional<int> wholeNumber(const QVariant &value)
{
    // Only numeric types pass. Text such as "5" and booleans land in the default case, although
    // QVariant could convert them.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Accepts whole numbers from 0 to 86400, both included: 5.0 passes, 2.5 and -1 do not. NaN
        // fails the floor comparison because it never equals itself, and infinity fails the upper
        // bound, so the cast to int below cannot overflow.
        if (std::floor(number) != number || number < 0 || number > 24 * 3600)
            return std::nullopt;
        return int(number);
    }
    default:
        return std::nullopt;
    }
}

/// The settings with the view's changes applied, or the reason they cannot be.
std::variant<AutoAnswerConfig, QString> applyChanges(const AutoAnswerConfig &current,
                                                     const QVariantMap &changes)
{
    // These stay empty unless the map names their key, which keeps a setting left alone apart from
    // one set to 0 or false.
    std::optional<bool> enabled;
    std::optional<int> delaySeconds, maxRecordSeconds;
    std::optional<AfterMessage> after;
    std::optional<QString> greetingId;
    bool useGeneral = false;
    // The first bad entry ends the loop, so one bad change refuses the whole map. QVariantMap runs
    // in key order: with "enabled" true and "delaySeconds" 2.5, "delaySeconds" comes first and is
    // the one reported.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        const QString invalid = QStringLiteral("Valor no válido para «%1»").arg(key);
        if (key == QLatin1String("enabled") || key == QLatin1String("useGeneral")) {
            // The type is tested because toBool would also turn 1 or the text "yes" into true.
            if (value.typeId() != QMetaType::Bool)
                return invalid;
            if (key == QLatin1String("enabled"))
                enabled = value.toBool();
            else
                useGeneral = value.toBool();
        } else if (key == QLatin1String("delaySeconds") ||
                   key == QLatin1String("maxRecordSeconds")) {
            const std::optional<int> number = wholeNumber(value);
            if (!number)
                return invalid;
            (key == QLatin1String("delaySeconds") ? delaySeconds : maxRecordSeconds) = number;
        } else if (key == QLatin1String("after")) {
            after =
                value.typeId() == QMetaType::QString ? afterNamed(value.toString()) : std::nullopt;
            if (!after)
                return invalid;
        } else if (key == QLatin1String("greetingId")) {
            // An empty id is refused; going back to the general greeting is asked for with
            // "useGeneral" instead.
            if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
                return invalid;
            greetingId = value.toString();
        } else {
            // An unknown key fails the action, so a misspelt setting in a view shows up rather
            // than being silently dropped.
            return QStringLiteral("Ajuste desconocido: «%1»").arg(key);
        }
    }
    return current.copyWith(enabled, delaySeconds, after, maxRecordSeconds, greetingId, useGeneral);
}

// Builds the id from the microseconds since the clock's epoch: 1.5 seconds after it would give
// "gr-1500000". GreetingEditForm::saveFromView makes ids of the same form.
QString newGreetingId()
{
    const auto now =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    return QStringLiteral("gr-") + QString::number(now.time_since_epoch().count());
}

} // namespace

// --- settings ---

AutoAnswerSettingsQml::AutoAnswerSettingsQml(AutoAnswerNotifier *settings, QObject *parent)
    : QObject(parent), _settings(settings)
{
    QObject::connect(settings, &AutoAnswerNotifier::stateChanged, this,
                     &AutoAnswerSettingsQml::stateChanged);
    QObject::connect(settings, &AutoAnswerNotifier::loaded, this,
                     &AutoAnswerSettingsQml::loadedChanged);
}

AutoAnswerSettingsQml *AutoAnswerSettingsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<AutoAnswerSettingsQml>::forEngine(js);
}

bool AutoAnswerSettingsQml::loaded() const
{
    // Also false once the notifier is gone, so a view cannot tell that from settings still
    // loading.
    return _settings && _settings->isLoaded();
}

QVariantMap AutoAnswerSettingsQml::settings() const
{
    QVariantMap out;
    if (_settings)
        for (const auto &[lineId, config] : _settings->state())
            out.insert(lineId, QVariant::fromValue(config));
    return out;
}

QVariant AutoAnswerSettingsQml::of(const QString &lineId) const
{
    // Both branches wrap an AutoAnswerConfig, so a view can read its fields even after the
    // notifier is gone.
    return QVariant::fromValue(_settings ? _settings->of(lineId) : AutoAnswerConfig());
}

bool AutoAnswerSettingsQml::has(const QString &lineId) const
{
    return _settings && _settings->has(lineId);
}

QCoro::QmlTask AutoAnswerSettingsQml::save(const QString &lineId, const QVariantMap &changes)
{
    if (!_settings)
        return failedAction(goneMessage);
    // The changes go over the settings as they are at this moment. The result holds either the
    // merged settings or the text of the refusal, which leaves before anything is saved.
    auto next = applyChanges(_settings->of(lineId), changes);
    if (const QString *why = std::get_if<QString>(&next))
        return failedAction(*why);
    const AutoAnswerConfig config = std::get<AutoAnswerConfig>(next);
    // The line id and the settings are captured by value, since the save may still be running
    // after this function's locals are gone.
    return holderAction(
        _settings, [lineId, config](AutoAnswerNotifier &s) { return s.save(lineId, config); },
        goneMessage);
}

QCoro::QmlTask AutoAnswerSettingsQml::remove(const QString &lineId)
{
    return holderAction(
        _settings, [lineId](AutoAnswerNotifier &s) { return s.remove(lineId); }, goneMessage);
}

// --- greetings ---

GreetingsQml::GreetingsQml(GreetingsNotifier *greetings, AutoAnswerNotifier *settings,
                           QObject *parent)
    : QObject(parent), _library(greetings), _settings(settings)
{
    // Goes through _refresh rather than straight to stateChanged, because the list model has to be
    // updated too.
    QObject::connect(greetings, &GreetingsNotifier::stateChanged, this, &GreetingsQml::_refresh);
    QObject::connect(greetings, &GreetingsNotifier::loaded, this, &GreetingsQml::loadedChanged);
    // A line's greeting also follows its settings.
    QObject::connect(settings, &AutoAnswerNotifier::stateChanged, this,
                     &GreetingsQml::stateChanged);
    // Fills the rows with what the library already holds; otherwise the list would stay empty
    // until the next change.
    _refresh();
}

GreetingsQml *GreetingsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<GreetingsQml>::forEngine(js);
}

// Updates the rows before emitting, so a handler of stateChanged finds the list in step with
// generalId and byId. With the library gone, the last rows stay and nothing is emitted.
void GreetingsQml::_refresh()
{
    if (!_library)
        return;
    _greetings.applyValues(_library->state().greetings, [](const Greeting &g) { return g.id; });
    Q_EMIT stateChanged();
}

QString GreetingsQml::generalId() const
{
    if (!_library)
        return {};
    const std::optional<Greeting> general = _library->state().general();
    return general ? general->id : QString();
}

bool GreetingsQml::loaded() const
{
    return _library && _library->isLoaded();
}

QVariant GreetingsQml::byId(const QString &id) const
{
    if (!_library)
        return {};
    const std::optional<Greeting> greeting = _library->state().byId(id);
    // An empty QVariant reaches QML as undefined, which is how a view recognises an unknown id.
    return greeting ? QVariant::fromValue(*greeting) : QVariant();
}

QVariant GreetingsQml::forLine(const QString &lineId) const
{
    // The answer depends on both the line's settings and the library, so losing either notifier
    // gives nothing.
    if (!_library || !_settings)
        return {};
    const std::optional<Greeting> greeting = lineGreeting(*_settings, *_library, lineId);
    return greeting ? QVariant::fromValue(*greeting) : QVariant();
}

QCoro::QmlTask GreetingsQml::save(const QString &id, const QString &name, const QString &path,
                                  qint64 durationMs)
{
    if (!_library)
        return failedAction(goneMessage);
    // The trimmed name is both checked and stored: "  Hola " is saved as "Hola", and a name of
    // blanks only is refused.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return failedAction(QStringLiteral("El saludo necesita un nombre"));
    if (path.isEmpty())
        return failedAction(QStringLiteral("El saludo necesita un archivo"));
    if (durationMs < 0)
        return failedAction(QStringLiteral("La duración del saludo no es válida"));
    // The id is settled before the action starts, so the same value is saved and handed back. A
    // duration of 0 passes; only negative ones were refused above.
    const Greeting greeting{id.isEmpty() ? newGreetingId() : id, trimmed, path,
                            std::chrono::milliseconds(durationMs)};
    // The lambda is itself a coroutine that reads its captured greeting after the wait. Captures
    // live in the lambda object, not in the coroutine's frame, so that object has to outlive the
    // task.
    return holderAction(
        _library,
        [greeting](GreetingsNotifier &g) -> QCoro::Task<QString> {
            auto saving = g.save(greeting);
            co_await saving;
            co_return greeting.id;
        },
        goneMessage);
}

QCoro::QmlTask GreetingsQml::setGeneral(const QString &id)
{
    return holderAction(
        _library, [id](GreetingsNotifier &g) { return g.setGeneral(id); }, goneMessage);
}

QCoro::QmlTask GreetingsQml::remove(const QString &id)
{
    return holderAction(
        _library, [id](GreetingsNotifier &g) { return g.remove(id); }, goneMessage);
}

// --- voice messages ---

VoiceMessagesQml::VoiceMessagesQml(VoiceMessagesNotifier *messages, QObject *parent)
    : QObject(parent), _notifier(messages)
{
    QObject::connect(messages, &VoiceMessagesNotifier::stateChanged, this,
                     &VoiceMessagesQml::_refresh);
    QObject::connect(messages, &VoiceMessagesNotifier::loaded, this,
                     &VoiceMessagesQml::loadedChanged);
    // As in GreetingsQml, takes over the messages the notifier already holds instead of waiting
    // for its next change.
    _refresh();
}

VoiceMessagesQml *VoiceMessagesQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<VoiceMessagesQml>::forEngine(js);
}

// The rows change before the signal, so the list and unheardCount agree by the time views react.
void VoiceMessagesQml::_refresh()
{
    if (!_notifier)
        return;
    _messages.applyValues(_notifier->state(), [](const VoiceMessage &m) { return m.id; });
    Q_EMIT stateChanged();
}

int VoiceMessagesQml::unheardCount() const
{
    if (!_notifier)
        return 0;
    // Counted afresh on each read, so there is no stored total to keep in step when messages are
    // heard or removed.
    return int(std::count_if(_notifier->state().cbegin(), _notifier->state().cend(),
                             [](const VoiceMessage &m) { return !m.heard; }));
}

bool VoiceMessagesQml::loaded() const
{
    return _notifier && _notifier->isLoaded();
}

QVariant VoiceMessagesQml::byId(const QString &id) const
{
    if (!_notifier)
        return {};
    const std::optional<VoiceMessage> message = _notifier->byId(id);
    return message ? QVariant::fromValue(*message) : QVariant();
}

QCoro::QmlTask VoiceMessagesQml::remove(const QString &id)
{
    return holderAction(
        _notifier, [id](VoiceMessagesNotifier &m) { return m.remove(id); }, goneMessage);
}

QCoro::QmlTask VoiceMessagesQml::clear()
{
    return holderAction(
        _notifier, [](VoiceMessagesNotifier &m) { return m.clear(); }, goneMessage);
}

QCoro::QmlTask VoiceMessagesQml::markHeard(const QString &id)
{
    // Nothing is emitted here: the view sees the message as heard once the notifier's stateChanged
    // has run _refresh.
    return holderAction(
        _notifier, [id](VoiceMessagesNotifier &m) { return m.markHeard(id); }, goneMessage);
}

QCoro::QmlTask VoiceMessagesQml::markAllHeard()
{
    return holderAction(
        _notifier, [](VoiceMessagesNotifier &m) { return m.markAllHeard(); }, goneMessage);
}

// --- status ---

AutoAnswerStatusQml::AutoAnswerStatusQml(AutoAnswerStatus *status, QObject *parent)
    : QObject(parent), _status(status)
{
    // The signal is passed on directly, with no refresh step, because this object keeps no copy of
    // the statuses.
    QObject::connect(status, &AutoAnswerStatus::stateChanged, this,
                     &AutoAnswerStatusQml::stateChanged);
}

AutoAnswerStatusQml *AutoAnswerStatusQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<AutoAnswerStatusQml>::forEngine(js);
}

QVariantMap AutoAnswerStatusQml::statuses() const
{
    QVariantMap out;
    if (_status)
        for (auto it = _status->state().cbegin(); it != _status->state().cend(); ++it)
            out.insert(it.key(), it.value());
    return out;
}

QString AutoAnswerStatusQml::statusOf(const QString &callId) const
{
    // value() gives an empty string for a call that is not in the map, the same answer as when the
    // status object is gone.
    return _status ? _status->state().value(callId) : QString();
}

} // namespace vintor
