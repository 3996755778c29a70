#include "features/audio/presentation/audio_profile_choice.h"

#include "core/detach.h"
#include "features/audio/domain/audio_choices.h"

#include <QVariantMap>

#include "vintor_namespace.h"

namespace vintor {

namespace {

CascadeLevel levelFrom(const QString &text)
{
    if (text == QLatin1String("line"))
        return CascadeLevel::line;
    if (text == QLatin1String("central"))
        return CascadeLevel::central;
    return CascadeLevel::global;
}

std::optional<QString> keyOf(CascadeLevel level, const QString &id)
{
    if (level == CascadeLevel::global || id.isEmpty())
        return std::nullopt;
    return id;
}

std::optional<QString> optionalText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QVariantMap item(const QString &value, const QString &text)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

} // namespace

// --- Profile ------------------------------------------------------------------------------

AudioProfileChoice::AudioProfileChoice(QObject *parent)
    : AudioProfileChoice(AudioViewSources{}, parent)
{
}

AudioProfileChoice::AudioProfileChoice(const AudioViewSources &sources, QObject *parent)
    : QObject(parent), _sources(sources)
{
    _start();
}

void AudioProfileChoice::setSources(AudioViews *views)
{
    if (!takeViewSources(_given, views))
        return;
    _sources = views->sources();
    _start();
    Q_EMIT sourcesChanged();
    Q_EMIT changed();
}

void AudioProfileChoice::_start()
{
    if (_sources.settings)
        connect(_sources.settings, &AudioSettingsNotifier::stateChanged, this,
                &AudioProfileChoice::changed);
}

void AudioProfileChoice::setLevel(const QString &level)
{
    if (_level == level)
        return;
    _level = level;
    Q_EMIT changed();
}

void AudioProfileChoice::setOwnerId(const QString &id)
{
    if (_ownerId == id)
        return;
    _ownerId = id;
    Q_EMIT changed();
}

void AudioProfileChoice::setCentralId(const QString &id)
{
    if (_centralId == id)
        return;
    _centralId = id;
    Q_EMIT changed();
}

QString AudioProfileChoice::label() const
{
    return levelFrom(_level) == CascadeLevel::global ? QStringLiteral("Perfil de audio general")
                                                     : QStringLiteral("Perfil de audio");
}

QVariantList AudioProfileChoice::items() const
{
    const AudioSettings settings = _sources.settings ? _sources.settings->state() : AudioSettings{};
    const CascadeLevel level = levelFrom(_level);
    QVariantList items;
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
        _sources.settings ? _sources.settings->state().assignment.own(level, keyOf(level, _ownerId))
                          : std::nullopt;
    const QString selected =
        own.value_or(level == CascadeLevel::global ? AudioProfile::automaticId : QString());
    const QVariantList all = items();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].toMap().value(QStringLiteral("value")).toString() == selected)
            return i;
    }
    return 0;
}

void AudioProfileChoice::choose(int index)
{
    const QVariantList all = items();
    if (!_sources.settings || index < 0 || index >= all.size())
        return;
    const CascadeLevel level = levelFrom(_level);
    const QString value = all[index].toMap().value(QStringLiteral("value")).toString();
    detach(_sources.settings->assign(level, keyOf(level, _ownerId), optionalText(value)),
           QStringLiteral("Asignar el perfil de audio"));
}

// --- Ringtone -----------------------------------------------------------------------------

RingtoneCascadeChoice::RingtoneCascadeChoice(QObject *parent)
    : RingtoneCascadeChoice(AudioViewSources{}, parent)
{
}

RingtoneCascadeChoice::RingtoneCascadeChoice(const AudioViewSources &sources, QObject *parent)
    : QObject(parent), _sources(sources)
{
    _start();
}

void RingtoneCascadeChoice::setSources(AudioViews *views)
{
    if (!takeViewSources(_given, views))
        return;
    _sources = views->sources();
    _start();
    Q_EMIT sourcesChanged();
    Q_EMIT changed();
}

void RingtoneCascadeChoice::_start()
{
    if (_sources.ringtones)
        connect(_sources.ringtones, &RingtoneSettingsNotifier::stateChanged, this,
                &RingtoneCascadeChoice::changed);
}

void RingtoneCascadeChoice::setLevel(const QString &level)
{
    if (_level == level)
        return;
    _level = level;
    Q_EMIT changed();
}

void RingtoneCascadeChoice::setOwnerId(const QString &id)
{
    if (_ownerId == id)
        return;
    _ownerId = id;
    Q_EMIT changed();
}

void RingtoneCascadeChoice::setCentralId(const QString &id)
{
    if (_centralId == id)
        return;
    _centralId = id;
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
    if (!_sources.ringtones)
        return QStringLiteral("Heredar: Notas optimistas (por defecto)");
    const Resolved<QString> inherited =
        _sources.ringtones->state().inherited(level, optionalText(_centralId), QString());
    if (inherited.value.isEmpty() || !inherited.level)
        return QStringLiteral("Heredar: Notas optimistas (por defecto)");
    return QStringLiteral("Heredar: ") + ringtoneLabel(inherited.value) + QStringLiteral(" (de ") +
           cascadeLevelLabel(*inherited.level) + QStringLiteral(")");
}

QString RingtoneCascadeChoice::value() const
{
    const CascadeLevel level = levelFrom(_level);
    return _sources.ringtones
               ? _sources.ringtones->state().own(level, keyOf(level, _ownerId)).value_or(QString())
               : QString();
}

QString RingtoneCascadeChoice::fallback() const
{
    const CascadeLevel level = levelFrom(_level);
    if (!_sources.ringtones || level == CascadeLevel::global)
        return QString();
    return _sources.ringtones->state().inherited(level, optionalText(_centralId), QString()).value;
}

void RingtoneCascadeChoice::assign(const QString &value)
{
    if (!_sources.ringtones)
        return;
    const CascadeLevel level = levelFrom(_level);
    detach(_sources.ringtones->assign(level, keyOf(level, _ownerId), optionalText(value)),
           QStringLiteral("Asignar el timbre"));
}

} // namespace vintor
