/*
 * Answers what the profile and ringtone fields of one cascade level show, and stores what the user
 * picks there. Level, owner and central arrive as plain text and are turned into a level and
 * optional keys on each read, so no answer is cached. A read takes the settings notifier's current
 * state; a pick goes back to that notifier as a detached task. The one `changed` signal, sent by
 * the setters, by `wire()` and on the notifier's state changes, makes the view read it all again.
 * Before the sources arrive, reads answer defaults and picks do nothing.
 */
#include "features/audio/presentation/audio_profile_choice.h"

#include "core/detach.h"
#include "features/audio/domain/audio_choices.h"

#include <QVariantMap>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Text other than "line" and "central", the empty one included, counts as global.
CascadeLevel levelFrom(const QString &text)
{
    if (text == QLatin1String("line"))
        return CascadeLevel::line;
    if (text == QLatin1String("central"))
        return CascadeLevel::central;
    return CascadeLevel::global;
}

// The global level has no owner, so an id left over from another level is dropped here. A central
// or line without an id also gets no key.
std::optional<QString> keyOf(CascadeLevel level, const QString &id)
{
    if (level == CascadeLevel::global || id.isEmpty())
        return std::nullopt;
    return id;
}

// The view has no null text: empty stands for "none" there and becomes nullopt for the settings.
std::optional<QString> optionalText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QVariantMap item(const QString &value, const QString &text)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

} // namespace

// --- The level a field stands at ----------------------------------------------------------

void AudioCascadeField::setLevel(const QString &level)
{
    if (_level == level)
        return;
    _level = level;
    Q_EMIT changed();
}

void AudioCascadeField::setOwnerId(const QString &id)
{
    if (_ownerId == id)
        return;
    _ownerId = id;
    Q_EMIT changed();
}

void AudioCascadeField::setCentralId(const QString &id)
{
    if (_centralId == id)
        return;
    _centralId = id;
    Q_EMIT changed();
}

// --- Profile ------------------------------------------------------------------------------

AudioProfileChoice::AudioProfileChoice(Sources sources, QObject *parent) : AudioCascadeField(parent)
{
    // Called from this class's own constructor body, because a virtual call made while the base is
    // being constructed would not reach this `wire()`.
    take(std::move(sources));
}

void AudioProfileChoice::wire()
{
    follow(in().settings, &AudioSettingsNotifier::stateChanged, &AudioProfileChoice::changed);
    // Bindings may already have read the unwired defaults, so they are told to read again now.
    Q_EMIT changed();
}

QString AudioProfileChoice::label() const
{
    return levelFrom(_level) == CascadeLevel::global ? QStringLiteral("Perfil de audio general")
                                                     : QStringLiteral("Perfil de audio");
}

QVariantList AudioProfileChoice::items() const
{
    // Without sources, default settings still give a well-formed list.
    const AudioSettings settings = wired() ? in().settings->state() : AudioSettings{};
    const CascadeLevel level = levelFrom(_level);
    QVariantList items;
    // The inherit item has the empty value, which `choose` turns into nullopt, and takes index 0.
    // At "line" the first profile of `all()` is therefore at index 1, at "global" at index 0.
    if (level != CascadeLevel::global) {
        const Resolved<AudioProfile> inherited =
            settings.inherited(level, optionalText(_centralId));
        items.append(
            item(QString(),
                 QStringLiteral("Heredar: ") + inherited.value.name + QStringLiteral(" (") +
                     (inherited.level ? QStringLiteral("de ") + cascadeLevelLabel(*inherited.level)
                                      : QStringLiteral("por defecto")) +
                     QStringLiteral(")")));
    }
    for (const AudioProfile &profile : settings.all())
        items.append(item(profile.id, profile.name));
    return items;
}

int AudioProfileChoice::currentIndex() const
{
    const CascadeLevel level = levelFrom(_level);
    const std::optional<QString> own =
        wired() ? in().settings->state().assignment.own(level, keyOf(level, _ownerId))
                : std::nullopt;
    // With nothing assigned, the global level selects the automatic profile and the other levels
    // select "", the inherit item's value.
    const QString selected =
        own.value_or(level == CascadeLevel::global ? AudioProfile::automaticId : QString());
    const QVariantList all = items();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].toMap().value(QStringLiteral("value")).toString() == selected)
            return i;
    }
    // An assigned id that is not in the list shows as the first item.
    return 0;
}

void AudioProfileChoice::choose(int index)
{
    // The index counts in the list the view shows, so the same list is rebuilt to find its value.
    const QVariantList all = items();
    if (!wired() || index < 0 || index >= all.size())
        return;
    const CascadeLevel level = levelFrom(_level);
    const QString value = all[index].toMap().value(QStringLiteral("value")).toString();
    detach(in().settings->assign(level, keyOf(level, _ownerId), optionalText(value)),
           QStringLiteral("Asignar el perfil de audio"));
}

// --- Ringtone -----------------------------------------------------------------------------

RingtoneCascadeChoice::RingtoneCascadeChoice(Sources sources, QObject *parent)
    : AudioCascadeField(parent)
{
    take(std::move(sources));
}

void RingtoneCascadeChoice::wire()
{
    follow(in().ringtones, &RingtoneSettingsNotifier::stateChanged,
           &RingtoneCascadeChoice::changed);
    Q_EMIT changed();
}

QString RingtoneCascadeChoice::label() const
{
    return levelFrom(_level) == CascadeLevel::global ? QStringLiteral("Timbre general")
                                                     : QStringLiteral("Timbre");
}

QString RingtoneCascadeChoice::inheritLabel() const
{
    const CascadeLevel level = levelFrom(_level);
    if (level == CascadeLevel::global)
        return QStringLiteral("Por defecto: Notas optimistas");
    if (!wired())
        return QStringLiteral("Heredar: Notas optimistas (por defecto)");
    const Resolved<QString> inherited =
        in().ringtones->state().inherited(level, optionalText(_centralId), QString());
    // An empty value, or one that no level supplied, is named as the default; this also guards the
    // dereference of the level below.
    if (inherited.value.isEmpty() || !inherited.level)
        return QStringLiteral("Heredar: Notas optimistas (por defecto)");
    return QStringLiteral("Heredar: ") + ringtoneLabel(inherited.value) + QStringLiteral(" (de ") +
           cascadeLevelLabel(*inherited.level) + QStringLiteral(")");
}

QString RingtoneCascadeChoice::value() const
{
    const CascadeLevel level = levelFrom(_level);
    return wired() ? in().ringtones->state().own(level, keyOf(level, _ownerId)).value_or(QString())
                   : QString();
}

QString RingtoneCascadeChoice::fallback() const
{
    const CascadeLevel level = levelFrom(_level);
    // Nothing stands above the global level, so it has no inherited value to preview.
    if (!wired() || level == CascadeLevel::global)
        return QString();
    return in().ringtones->state().inherited(level, optionalText(_centralId), QString()).value;
}

void RingtoneCascadeChoice::assign(const QString &value)
{
    if (!wired())
        return;
    const CascadeLevel level = levelFrom(_level);
    // Empty text becomes nullopt, which removes the level's own ringtone, so `value()` is empty
    // again.
    detach(in().ringtones->assign(level, keyOf(level, _ownerId), optionalText(value)),
           QStringLiteral("Asignar el timbre"));
}

} // namespace vintor
