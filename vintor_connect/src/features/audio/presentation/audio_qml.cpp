/*
 * Offers the audio settings, ringtones, devices, call audio, key tone and notice to QML as
 * singletons over their notifiers. Reads convert the notifier's current state into texts, maps and
 * models; settings writes start a detached task and return at once, and QML learns of the change
 * through the forwarded state signals. The notifiers are held by `QPointer`, which turns null when
 * one is destroyed, so the methods check it and otherwise give a neutral answer or do nothing.
 * Levels, keys and roles arrive as texts and pass through the helpers at the top before they reach
 * a notifier.
 */
#include "features/audio/presentation/audio_qml.h"

#include "core/detach.h"
#include "features/audio/domain/audio_choices.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

// The match is exact and case-sensitive: "line" is a level, "Line" is not. Callers treat `nullopt`
// as a reason to stop or to answer with a default.
std::optional<CascadeLevel> levelFrom(const QString &text)
{
    if (text == QLatin1String("line"))
        return CascadeLevel::line;
    if (text == QLatin1String("central"))
        return CascadeLevel::central;
    if (text == QLatin1String("global"))
        return CascadeLevel::global;
    return std::nullopt;
}

// QML passes an empty text for "nothing", while the notifiers expect `nullopt`. Passed on as it
// is, an empty text would count as a real key or value.
std::optional<QString> optionalText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The inverse of `levelFrom`, with an empty text for no level. These names are for the QML code to
// compare; `levelText` gives the one to show.
QString levelName(const std::optional<CascadeLevel> &level)
{
    if (!level)
        return QString();
    switch (*level) {
    case CascadeLevel::line:
        return QStringLiteral("line");
    case CascadeLevel::central:
        return QStringLiteral("central");
    case CascadeLevel::global:
        // Leaves the switch for the return below it, so the function ends with a value on every
        // path.
        break;
    }
    return QStringLiteral("global");
}

/// The level as the screens show it: "de " and its label; empty for none.
QString levelText(const std::optional<CascadeLevel> &level)
{
    return level ? QStringLiteral("de ") + cascadeLevelLabel(*level) : QString();
}

// Reads a device picked in the editor. A value that is neither a `DeviceChoice` nor a map with an
// id counts as no choice.
std::optional<DeviceChoice> choiceFrom(const QVariant &value)
{
    // A `DeviceChoice` passed back as such is taken whole, without going through the map keys.
    if (value.metaType() == QMetaType::fromType<DeviceChoice>())
        return value.value<DeviceChoice>();
    const QVariantMap map = value.toMap();
    const QString id = map.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return std::nullopt;
    const QString name = map.value(QStringLiteral("name")).toString();
    // The id stands in for a missing name: {id: "x"} gives a choice with "x" as both id and name.
    return DeviceChoice(id, name.isEmpty() ? id : name);
}

// Exact match as in `levelFrom`; an unknown role makes `isConnected` answer false.
std::optional<AudioDeviceRole> roleFrom(const QString &text)
{
    if (text == QLatin1String("ringer"))
        return AudioDeviceRole::ringer;
    if (text == QLatin1String("microphone"))
        return AudioDeviceRole::microphone;
    if (text == QLatin1String("output"))
        return AudioDeviceRole::output;
    return std::nullopt;
}

} // namespace

// --- Profiles ----------------------------------------------------------------------------

AudioSettingsQml::AudioSettingsQml(AudioSettingsNotifier *settings, AudioRoutesNotifier *routes,
                                   QObject *parent)
    : QObject(parent), _settings(settings), _routes(routes)
{
    QObject::connect(settings, &AudioSettingsNotifier::stateChanged, this,
                     &AudioSettingsQml::_refresh);
    // The `loaded` property notifies through `stateChanged`, so the end of loading has to be
    // forwarded as well. The profiles themselves need no rebuild here.
    QObject::connect(settings, &AudioSettingsNotifier::loaded, this,
                     &AudioSettingsQml::stateChanged);
    // A line's profile also follows the lines (their centrals).
    QObject::connect(routes, &AudioRoutesNotifier::profilesChanged, this,
                     &AudioSettingsQml::stateChanged);
    // Fills the model with the state the notifier already has, since the connections above only
    // bring later changes.
    _refresh();
}

// The constructor needs the notifiers, so the QML engine can't make the singleton itself and gets
// the instance registered for it here.
AudioSettingsQml *AudioSettingsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<AudioSettingsQml>::forEngine(js);
}

void AudioSettingsQml::_refresh()
{
    if (!_settings)
        return;
    // The model is updated before the signal, so whoever reacts to `stateChanged` already finds
    // the new rows.
    _profiles.applyValues(_settings->state().all(), [](const AudioProfile &p) { return p.id; });
    Q_EMIT stateChanged();
}

bool AudioSettingsQml::loaded() const
{
    return _settings && _settings->isLoaded();
}

QVariant AudioSettingsQml::profile(const QString &id) const
{
    return QVariant::fromValue(_settings ? _settings->state().byId(id) : AudioProfile::automatic());
}

QString AudioSettingsQml::own(const QString &level, const QString &key) const
{
    const auto parsed = levelFrom(level);
    // An unknown level and a level without a profile both answer an empty text.
    if (!_settings || !parsed)
        return QString();
    return _settings->state().assignment.own(*parsed, optionalText(key)).value_or(QString());
}

QVariantMap AudioSettingsQml::inherited(const QString &level, const QString &centralId) const
{
    const auto parsed = levelFrom(level);
    // The automatic profile without a level is the answer for an unknown level too, so QML
    // receives the same three keys in every case.
    const Resolved<AudioProfile> resolved =
        _settings && parsed ? _settings->state().inherited(*parsed, optionalText(centralId))
                            : Resolved<AudioProfile>{AudioProfile::automatic(), std::nullopt};
    return {{QStringLiteral("profile"), QVariant::fromValue(resolved.value)},
            {QStringLiteral("level"), levelName(resolved.level)},
            {QStringLiteral("levelText"), levelText(resolved.level)}};
}

QVariantMap AudioSettingsQml::ofLine(const QString &lineId) const
{
    // Asks the routes notifier, not the settings, because only the line id is given and the line's
    // central has to be found from it.
    const Resolved<AudioProfile> resolved =
        _routes ? _routes->profileOf(lineId)
                : Resolved<AudioProfile>{AudioProfile::automatic(), std::nullopt};
    return {{QStringLiteral("profile"), QVariant::fromValue(resolved.value)},
            {QStringLiteral("level"), levelName(resolved.level)},
            {QStringLiteral("levelText"), levelText(resolved.level)}};
}

void AudioSettingsQml::assign(const QString &level, const QString &key, const QString &profileId)
{
    const auto parsed = levelFrom(level);
    if (!_settings || !parsed)
        return;
    // Both texts may be empty, with different meanings: no key, as for "global", and no profile,
    // which makes the level inherit again.
    detach(_settings->assign(*parsed, optionalText(key), optionalText(profileId)),
           QStringLiteral("Asignar el perfil de audio"));
}

QString AudioSettingsQml::saveProfile(const QString &id, const QString &name, const QVariant &input,
                                      const QVariant &output, const QVariant &ringer)
{
    // Trimmed before the check, so a name of spaces alone counts as empty and nothing is saved.
    const QString trimmed = name.trimmed();
    if (!_settings || trimmed.isEmpty())
        return QString();
    // An id that is passed in is kept, so saving an edited profile leaves the assignments that
    // refer to it valid.
    AudioProfile profile{id.isEmpty() ? AudioProfile::newId() : id, trimmed, choiceFrom(input),
                         choiceFrom(output), choiceFrom(ringer)};
    // Copied before the profile is moved into the task; reading `profile.id` afterwards would read
    // a moved-from object.
    const QString savedId = profile.id;
    detach(_settings->saveProfile(std::move(profile)),
           QStringLiteral("Guardar el perfil de audio"));
    // Returned while the save may still be running, so the id does not confirm that the profile is
    // stored.
    return savedId;
}

void AudioSettingsQml::deleteProfile(const QString &id)
{
    if (_settings)
        detach(_settings->deleteProfile(id), QStringLiteral("Borrar el perfil de audio"));
}

// --- Ringtones ---------------------------------------------------------------------------

RingtonesQml::RingtonesQml(RingtoneSettingsNotifier *ringtones, BuiltInRingtonesNotifier *builtIns,
                           CustomRingtonesNotifier *custom, QObject *parent)
    : QObject(parent), _ringtones(ringtones), _builtIns(builtIns), _custom(custom)
{
    // Each source has its own signal, so a new list of custom ringtones does not make QML read the
    // cascade or the built-in ones again.
    QObject::connect(ringtones, &RingtoneSettingsNotifier::stateChanged, this,
                     &RingtonesQml::stateChanged);
    QObject::connect(builtIns, &BuiltInRingtonesNotifier::stateChanged, this,
                     &RingtonesQml::builtInChanged);
    QObject::connect(custom, &CustomRingtonesNotifier::stateChanged, this,
                     &RingtonesQml::customChanged);
}

RingtonesQml *RingtonesQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<RingtonesQml>::forEngine(js);
}

QStringList RingtonesQml::builtIn()
{
    if (!_builtIns)
        return {};
    // The getter itself starts the loading, which is why it is not const. Names that arrive later
    // come through `builtInChanged`, and QML then reads the list again.
    _builtIns->load();
    QStringList values;
    // The prefix makes a bare name the value that is stored and told apart from the path of an
    // imported ringtone.
    for (const QString &name : _builtIns->state())
        values << builtInRingtonePrefix + name;
    return values;
}

QStringList RingtonesQml::custom() const
{
    return _custom ? _custom->state() : QStringList();
}

QString RingtonesQml::defaultRingtoneValue() const
{
    return defaultRingtone;
}

QString RingtonesQml::own(const QString &level, const QString &key) const
{
    const auto parsed = levelFrom(level);
    if (!_ringtones || !parsed)
        return QString();
    return _ringtones->state().own(*parsed, optionalText(key)).value_or(QString());
}

QVariantMap RingtonesQml::resolve(const QString &centralId, const QString &lineId) const
{
    // The value is optional inside the result, as a cascade may end without a ringtone. It reaches
    // QML as an empty text.
    const Resolved<std::optional<QString>> resolved =
        _ringtones
            ? resolveRingtone(_ringtones->state(), optionalText(centralId), optionalText(lineId))
            : Resolved<std::optional<QString>>{std::nullopt, std::nullopt};
    return {{QStringLiteral("value"), resolved.value.value_or(QString())},
            {QStringLiteral("level"), levelName(resolved.level)},
            {QStringLiteral("levelText"), levelText(resolved.level)}};
}

QVariantMap RingtonesQml::inherited(const QString &level, const QString &centralId) const
{
    const auto parsed = levelFrom(level);
    // Starts as the answer for an unknown level or a missing notifier: empty value, no level. It
    // is replaced only when both are there.
    Resolved<QString> resolved{QString(), std::nullopt};
    if (_ringtones && parsed)
        resolved = _ringtones->state().inherited(*parsed, optionalText(centralId), QString());
    return {{QStringLiteral("value"), resolved.value},
            {QStringLiteral("level"), levelName(resolved.level)},
            {QStringLiteral("levelText"), levelText(resolved.level)}};
}

void RingtonesQml::assign(const QString &level, const QString &key, const QString &value)
{
    const auto parsed = levelFrom(level);
    if (!_ringtones || !parsed)
        return;
    // An empty value is passed as `nullopt`, so the level inherits again instead of storing an
    // empty ringtone.
    detach(_ringtones->assign(*parsed, optionalText(key), optionalText(value)),
           QStringLiteral("Asignar el timbre"));
}

QString RingtonesQml::label(const QString &value) const
{
    return ringtoneLabel(value);
}

void RingtonesQml::refreshCustom()
{
    if (_custom)
        _custom->invalidate();
}

// --- Devices -----------------------------------------------------------------------------

AudioDevicesQml::AudioDevicesQml(AudioDevicesNotifier *devices, QObject *parent)
    : QObject(parent), _notifier(devices)
{
    QObject::connect(devices, &AudioDevicesNotifier::stateChanged, this,
                     &AudioDevicesQml::_refresh);
    // Shows the devices the notifier already knows; asking the engine is left to the first read of
    // `devices`.
    _refresh();
}

AudioDevicesQml *AudioDevicesQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<AudioDevicesQml>::forEngine(js);
}

SnapshotListModel *AudioDevicesQml::devices()
{
    // Reading the property is what asks for the devices, so nothing is requested while no screen
    // uses them.
    if (_notifier)
        _notifier->load();
    // The same model is returned on each read and its rows change in place, which is why the
    // property can be CONSTANT.
    return &_devices;
}

bool AudioDevicesQml::loaded() const
{
    return _notifier && _notifier->isLoaded();
}

void AudioDevicesQml::_refresh()
{
    if (!_notifier)
        return;
    // Rows are keyed by device id, since two devices may carry the same name.
    _devices.applyValues(_notifier->state().devices, [](const AudioDevice &d) { return d.id(); });
    Q_EMIT stateChanged();
}

bool AudioDevicesQml::isConnected(const QString &deviceId, const QString &role) const
{
    const auto parsed = roleFrom(role);
    // Only the id is known here, so it fills the name of the choice as well. Without a notifier or
    // with an unknown role the answer is false.
    return _notifier && parsed &&
           isDevicePresent(_notifier->state().devices, DeviceChoice(deviceId, deviceId), *parsed);
}

QString AudioDevicesQml::label(const QString &name) const
{
    return deviceLabel(name);
}

void AudioDevicesQml::refresh()
{
    if (_notifier)
        _notifier->invalidate();
}

// --- Call audio, key tone, notice --------------------------------------------------------

CallAudioQml::CallAudioQml(CallAudioSettingsNotifier *notifier, QObject *parent)
    : QObject(parent), _notifier(notifier)
{
    QObject::connect(notifier, &CallAudioSettingsNotifier::stateChanged, this,
                     &CallAudioQml::stateChanged);
}

CallAudioQml *CallAudioQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<CallAudioQml>::forEngine(js);
}

int CallAudioQml::jitterBufferMs() const
{
    // Without a notifier the value comes from a default `CallAudioSettings`, so the default is
    // defined in one place.
    return _notifier ? _notifier->state().jitterBufferMs : CallAudioSettings().jitterBufferMs;
}

bool CallAudioQml::echoCancellation() const
{
    return _notifier ? _notifier->state().echoCancellation : CallAudioSettings().echoCancellation;
}

void CallAudioQml::setEchoCancellation(bool enabled)
{
    // Nothing is emitted here; QML sees the new value when the notifier reports its state.
    if (_notifier)
        detach(_notifier->setEchoCancellation(enabled), QStringLiteral("Guardar el eco"));
}

QVariantList CallAudioQml::jitterChoices() const
{
    QVariantList choices;
    for (int ms : jitterBufferChoices)
        choices << ms;
    return choices;
}

bool CallAudioQml::setJitterBuffer(int milliseconds)
{
    // Checked against the offered lengths before the task starts, since a detached task could not
    // report a refusal to the caller.
    if (!_notifier || !isJitterBufferChoice(milliseconds))
        return false;
    detach(_notifier->setJitterBuffer(milliseconds), QStringLiteral("Guardar el búfer de jitter"));
    // True means the length was accepted, not that it has been stored already.
    return true;
}

KeyToneQml::KeyToneQml(KeyToneNotifier *notifier, QObject *parent)
    : QObject(parent), _notifier(notifier)
{
    QObject::connect(notifier, &KeyToneNotifier::stateChanged, this, &KeyToneQml::stateChanged);
}

KeyToneQml *KeyToneQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<KeyToneQml>::forEngine(js);
}

bool KeyToneQml::enabled() const
{
    // Without a notifier the key tone counts as enabled, unlike the other switches' checks, which
    // answer false when it is missing.
    return !_notifier || _notifier->state();
}

void KeyToneQml::setEnabled(bool enabled)
{
    if (_notifier)
        detach(_notifier->set(enabled), QStringLiteral("Guardar el sonido de las teclas"));
}

AudioNoticeQml::AudioNoticeQml(AudioNoticeNotifier *notifier, QObject *parent)
    : QObject(parent), _notifier(notifier)
{
    QObject::connect(notifier, &AudioNoticeNotifier::stateChanged, this,
                     &AudioNoticeQml::stateChanged);
}

AudioNoticeQml *AudioNoticeQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<AudioNoticeQml>::forEngine(js);
}

QString AudioNoticeQml::text() const
{
    // No notice and no notifier both read as an empty text, which the shell takes as nothing to
    // show.
    return _notifier ? _notifier->state().value_or(QString()) : QString();
}

void AudioNoticeQml::clear()
{
    if (_notifier)
        _notifier->clear();
}

} // namespace vintor
