/*
 * Turns one line's stored settings and the greeting library into the texts, indexes and flags of a
 * form, and saves each edit. Only the line id is kept here; getters read the holders afresh, so
 * the single changed signal is enough to refresh them all. An edit copies the current config with
 * one choice altered and passes it to save, which starts the write without waiting for it. Before
 * the sources are wired, getters work from defaults and save does nothing.
 */
#include "features/autoanswer/presentation/auto_answer_line_form.h"

#include "core/detach.h"
#include "features/call/call.h"

#include <QVariantMap>

#include <cmath>

#include "vintor_namespace.h"

namespace vintor {

namespace {

QString greetingText(const Greeting &greeting)
{
    return greeting.name + QStringLiteral(" (") + formatDuration(greeting.duration) +
           QStringLiteral(")");
}

} // namespace

AutoAnswerLineForm::AutoAnswerLineForm(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

// Greetings are followed as well as settings, because switchOn, the subtitle and the path depend
// on both. The closing signal makes bindings that had read the defaults read again.
void AutoAnswerLineForm::wire()
{
    follow(in().settings, &AutoAnswerNotifier::stateChanged, &AutoAnswerLineForm::changed);
    follow(in().greetings, &GreetingsNotifier::stateChanged, &AutoAnswerLineForm::changed);
    Q_EMIT changed();
}

void AutoAnswerLineForm::setLineId(const QString &id)
{
    if (_lineId == id)
        return;
    _lineId = id;
    Q_EMIT changed();
}

AutoAnswerConfig AutoAnswerLineForm::config() const
{
    return wired() ? in().settings->of(_lineId) : AutoAnswerConfig{};
}

void AutoAnswerLineForm::save(const AutoAnswerConfig &config)
{
    // Without a line id there is no line to save under, so the edit is dropped.
    if (wired() && !_lineId.isEmpty())
        detach(in().settings->save(_lineId, config), QStringLiteral("Guardar el contestador"));
}

bool AutoAnswerLineForm::hasGreeting() const
{
    return wired() && in().greetings->state().forConfig(config()).has_value();
}

// If the line's greeting and the general one are both gone, this shows off while the stored
// setting stays enabled; the switch returns when a greeting is available.
bool AutoAnswerLineForm::switchOn() const
{
    return config().enabled && hasGreeting();
}

QString AutoAnswerLineForm::switchSubtitle() const
{
    // The missing greeting is reported first, since switching on has no visible effect without
    // one. Otherwise a delay of 0 reads "Sí: atiende al instante" and 15 reads "Sí: atiende a los
    // 15 s".
    if (!hasGreeting())
        return QStringLiteral("Primero grabá o importá una grabación");
    if (!config().enabled)
        return QStringLiteral("No");
    const int delay = config().delaySeconds;
    return QStringLiteral("Sí: atiende ") +
           (delay == 0 ? QStringLiteral("al instante")
                       : QStringLiteral("a los ") + QString::number(delay) + QStringLiteral(" s"));
}

QString AutoAnswerLineForm::delayTitle() const
{
    const int delay = config().delaySeconds;
    return delay == 0 ? QStringLiteral("Al instante, sin dejar sonar")
                      : QStringLiteral("Si no se atiende en ") + QString::number(delay) +
                            QStringLiteral(" s");
}

QString AutoAnswerLineForm::delayLabel() const
{
    const int delay = config().delaySeconds;
    return delay == 0 ? QStringLiteral("al instante")
                      : QStringLiteral("a los ") + QString::number(delay) + QStringLiteral(" s");
}

// The order is a contract with greetingIndex and chooseGreeting: entry 0 is the general greeting,
// and entry i + 1 is greeting i of the library.
QVariantList AutoAnswerLineForm::greetingItems() const
{
    const GreetingLibrary library = wired() ? in().greetings->state() : GreetingLibrary{};
    const std::optional<Greeting> general = library.general();
    QVariantList items{QVariantMap{
        {QStringLiteral("value"), QString()},
        {QStringLiteral("text"), general ? QStringLiteral("La general: ") + greetingText(*general)
                                         : QStringLiteral("La general (todavía no hay)")}}};
    // The general greeting appears here again under its own id; choosing it there pins the line to
    // it even if another becomes the general later.
    for (const Greeting &greeting : library.greetings)
        items.append(QVariantMap{{QStringLiteral("value"), greeting.id},
                                 {QStringLiteral("text"), greetingText(greeting)}});
    return items;
}

// With greetings a, b and c and b chosen, i is 1 and the result is 2. A chosen id that is no
// longer in the library gives 0, in line with forConfig falling back to the general greeting.
int AutoAnswerLineForm::greetingIndex() const
{
    const std::optional<QString> chosen = config().greetingId;
    if (!chosen || !wired())
        return 0;
    const QList<Greeting> &greetings = in().greetings->state().greetings;
    for (int i = 0; i < greetings.size(); ++i) {
        if (greetings[i].id == *chosen)
            return i + 1;
    }
    return 0;
}

QString AutoAnswerLineForm::greetingPath() const
{
    if (!wired())
        return QString();
    const std::optional<Greeting> greeting = in().greetings->state().forConfig(config());
    return greeting ? greeting->path : QString();
}

void AutoAnswerLineForm::setEnabled(bool enabled)
{
    save(config().copyWith(enabled));
}

void AutoAnswerLineForm::setDelay(double seconds)
{
    // lround takes halves away from zero, so 14.5 becomes 15. Comparing after rounding means that
    // slider movement within the same whole second saves nothing.
    const int rounded = int(std::lround(seconds));
    if (rounded != config().delaySeconds)
        save(config().copyWith(std::nullopt, rounded));
}

void AutoAnswerLineForm::chooseGreeting(int index)
{
    const QVariantList items = greetingItems();
    if (index < 0 || index >= items.size())
        return;
    const QString id = items[index].toMap().value(QStringLiteral("value")).toString();
    // The empty value marks the general entry. Passed on as a greetingId it would be stored as an
    // empty text, so the flag is used to clear the field.
    if (id.isEmpty())
        save(config().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               true));
    else
        save(config().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, id));
}

// A name that matches no member is ignored and saves nothing.
void AutoAnswerLineForm::setAfter(const QString &after)
{
    for (AfterMessage member :
         {AfterMessage::hangUp, AfterMessage::keepOpen, AfterMessage::record}) {
        if (memberName(member) == after) {
            save(config().copyWith(std::nullopt, std::nullopt, member));
            return;
        }
    }
}

void AutoAnswerLineForm::setMaxRecord(double seconds)
{
    const int rounded = int(std::lround(seconds));
    if (rounded != config().maxRecordSeconds)
        save(config().copyWith(std::nullopt, std::nullopt, std::nullopt, rounded));
}

void AutoAnswerLineForm::takeNewGreeting(const QString &greetingId, bool general)
{
    // A greeting recorded as the general one leaves the line's choice alone: a line without its
    // own follows the general anyway, and a line with its own keeps it.
    if (!general && !greetingId.isEmpty())
        save(config().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, greetingId));
}

} // namespace vintor
