/*
 * Keeps four groups of audio choices in memory and in storage: profiles with their assignments,
 * ringtones, call audio and the key tone. Each holder describes its stored form to a `_setting`
 * member through decode, encode and merge functions, then starts loading in its constructor. A
 * change copies the current state, edits the copy and hands it to `_setting.change` together with
 * the entries it touched. Profiles and assignments are split into separate entries, while the
 * other three groups are treated as one whole. The `changed` and `loaded` callbacks become the
 * holders' signals.
 */
#include "features/audio/data/audio_settings_notifiers.h"

#include "features/audio/domain/audio_choices.h"
#include "features/diagnostics/diagnostics.h"

#include <QSet>

#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using Entry = SettingEntries::Entry;

// The stored audio settings divide into one entry per profile ("p/<id>") and one per
// assignment ("a/g", "a/c/<central>", "a/l/<line>"), so that stored entries this run never
// loaded survive its writes.
const QString profilePrefix = QStringLiteral("p/");
const QString globalKey = QStringLiteral("a/g");
const QString centralPrefix = QStringLiteral("a/c/");
const QString linePrefix = QStringLiteral("a/l/");

// Gives the entry name for one assignment: central "7" becomes "a/c/7" and line "20" becomes
// "a/l/20". The global level ignores `key`; at the other two a missing key leaves the bare prefix.
// The names must equal those made by `split` below, or a change would name an entry that does not
// exist there.
QString assignmentKey(CascadeLevel level, const std::optional<QString> &key)
{
    switch (level) {
    case CascadeLevel::global:
        return globalKey;
    case CascadeLevel::central:
        return centralPrefix + key.value_or(QString());
    case CascadeLevel::line:
        break;
    }
    return linePrefix + key.value_or(QString());
}

SettingEntries audioSettingsEntries()
{
    SettingEntries shape;
    // Turns the stored JSON into a flat list of named entries. Parts of an unexpected type are
    // skipped, so a value that is not an object gives an empty list and a malformed "assignment"
    // still leaves the profiles.
    shape.split = [](const MorvaneJson &value) {
        std::vector<Entry> entries;
        if (!value.is_object())
            return entries;
        const auto profiles = value.find("profiles");
        if (profiles != value.end() && profiles->is_array()) {
            for (std::size_t i = 0; i < profiles->size(); ++i) {
                const MorvaneJson &record = (*profiles)[i];
                // A record that is not an object gets `end()` here and takes the same path as one
                // without an id. The record at index 2 is then named by the \x01 character and
                // "2", which cannot equal a key starting with "p/" or "a/", and keeps its place in
                // the list.
                const auto id = record.is_object() ? record.find("id") : record.end();
                // A record without a text id can never be named by a change.
                const QString key = id != record.end() && id->is_string()
                                        ? profilePrefix + QString::fromStdString(*id)
                                        : QStringLiteral("\x01") + QString::number(i);
                entries.emplace_back(key, record);
            }
        }
        const auto assignment = value.find("assignment");
        if (assignment == value.end() || !assignment->is_object())
            return entries;
        if (const auto global = assignment->find("global"); global != assignment->end())
            entries.emplace_back(globalKey, *global);
        // Both override tables have the same form, an object from central or line id to profile
        // id, so one loop reads them with different prefixes.
        for (const auto &[member, prefix] :
             {std::pair{"byCentral", centralPrefix}, std::pair{"byLine", linePrefix}}) {
            const auto overrides = assignment->find(member);
            if (overrides == assignment->end() || !overrides->is_object())
                continue;
            for (const auto &[key, id] : overrides->items())
                entries.emplace_back(prefix + QString::fromStdString(key), id);
        }
        return entries;
    };
    // The reverse of `split`. The prefix is cut off again, so "a/l/20" returns to "byLine" under
    // "20". Profiles are written in the order of their entries.
    shape.join = [](std::vector<Entry> entries) {
        MorvaneJson profiles = MorvaneJson::array();
        MorvaneJson assignment = MorvaneJson::object();
        MorvaneJson byCentral = MorvaneJson::object();
        MorvaneJson byLine = MorvaneJson::object();
        // Whatever is not an assignment falls through to the profiles, including the records
        // without a text id, which are therefore written back unchanged.
        for (auto &[key, value] : entries) {
            if (key == globalKey)
                assignment["global"] = std::move(value);
            else if (key.startsWith(centralPrefix))
                byCentral[key.mid(centralPrefix.size()).toStdString()] = std::move(value);
            else if (key.startsWith(linePrefix))
                byLine[key.mid(linePrefix.size()).toStdString()] = std::move(value);
            else
                profiles.push_back(std::move(value));
        }
        // Both tables are written even when empty, and only after the loop, since they are moved
        // from here.
        assignment["byCentral"] = std::move(byCentral);
        assignment["byLine"] = std::move(byLine);
        MorvaneJson json = MorvaneJson::object();
        json["profiles"] = std::move(profiles);
        json["assignment"] = std::move(assignment);
        return json;
    };
    return shape;
}

/// `over`'s values laid over `base`: its global value when set, and each of its overrides.
Cascade<QString> laidOver(Cascade<QString> base, const Cascade<QString> &over)
{
    if (over.global())
        base = base.set(CascadeLevel::global, std::nullopt, over.global());
    for (const auto &[key, value] : over.byCentral().entries())
        base = base.set(CascadeLevel::central, key, value);
    for (const auto &[key, value] : over.byLine().entries())
        base = base.set(CascadeLevel::line, key, value);
    return base;
}

MorvaneJson encodeText(const QString &value)
{
    return MorvaneJson(value.toStdString());
}

std::optional<QString> nonEmptyText(const MorvaneJson &value)
{
    // The type is tested first, so the text is read only from a string. Empty text counts as no
    // ringtone, the same rule that `RingtoneSettingsNotifier::assign` applies.
    if (!value.is_string() || value.get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

// --- Audio profiles ----------------------------------------------------------------------

AudioSettingsNotifier::AudioSettingsNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = storageKey,
                .decode = &AudioSettings::fromJson,
                .encode = [](const AudioSettings &settings) { return settings.toJson(); },
                .merge = [](const AudioSettings &current, AudioSettings stored,
                            bool) -> std::optional<AudioSettings> {
                    // Runs when stored settings meet the ones in memory. If a profile is already
                    // in memory, no merged value is given. Otherwise the stored profiles are
                    // taken, and assignments made in the meantime win over the stored ones.
                    if (!current.profiles.isEmpty())
                        return std::nullopt;
                    stored.assignment = laidOver(std::move(stored.assignment), current.assignment);
                    return stored;
                },
                .entries = audioSettingsEntries(),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudieron leer los perfiles de audio"),
                .unwrittenText = QStringLiteral("No se pudieron guardar los perfiles de audio"),
                .category = &lcAudio,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = [this] { Q_EMIT loaded(); }})
{
    // Started in the constructor's body, once `_setting` is fully built with the callbacks that
    // capture `this`.
    _setting.startLoading();
}

QCoro::Task<void> AudioSettingsNotifier::assign(CascadeLevel level, std::optional<QString> key,
                                                std::optional<QString> profileId)
{
    // At the global level the automatic profile is stored as no choice at all. For a central or a
    // line its id is kept, so that it stands as an override of its own there.
    if (level == CascadeLevel::global && profileId == AudioProfile::automaticId)
        profileId.reset();
    AudioSettings next = state();
    // `key` is copied rather than moved because the entry name on the next line needs it too;
    // `profileId` has its last use here.
    next.assignment = next.assignment.set(level, key, std::move(profileId));
    auto writing = _setting.change(std::move(next), SettingTouch::entry(assignmentKey(level, key)));
    co_await writing;
}

QCoro::Task<void> AudioSettingsNotifier::forget(CascadeLevel level, std::optional<QString> key)
{
    // An empty profile id clears the level, so forgetting shares the path and the entry naming of
    // `assign`.
    auto assigning = assign(level, std::move(key), std::nullopt);
    co_await assigning;
}

QCoro::Task<void> AudioSettingsNotifier::saveProfile(AudioProfile profile)
{
    // The automatic profile is not a stored one, so a request to save it ends without a change or
    // a write.
    if (profile.isAutomatic())
        co_return;
    AudioSettings next = state();
    // A known id is replaced in place, which keeps the order of the list; a new one goes to the
    // end.
    auto it = std::find_if(next.profiles.begin(), next.profiles.end(),
                           [&](const AudioProfile &p) { return p.id == profile.id; });
    // Built before `profile` is moved from below, after which its id could no longer be relied on.
    const QString key = profilePrefix + profile.id;
    if (it != next.profiles.end())
        *it = std::move(profile);
    else
        next.profiles.append(std::move(profile));
    auto writing = _setting.change(std::move(next), SettingTouch::entry(key));
    co_await writing;
}

QCoro::Task<void> AudioSettingsNotifier::deleteProfile(QString id)
{
    AudioSettings next = state();
    // Deleting a profile also removes the assignments that name it, and each of those is an entry
    // of its own. Deleting "7" while it is the global choice and that of line "20" touches "p/7",
    // "a/g" and "a/l/20".
    QSet<QString> touched{profilePrefix + id};
    // A reference into `next`, so the touched keys have to be collected before `without` replaces
    // the assignment further down.
    const Cascade<QString> &assignment = next.assignment;
    if (assignment.global() == id)
        touched.insert(globalKey);
    for (const auto &[key, value] : assignment.byCentral().entries()) {
        if (value == id)
            touched.insert(centralPrefix + key);
    }
    for (const auto &[key, value] : assignment.byLine().entries()) {
        if (value == id)
            touched.insert(linePrefix + key);
    }
    // An id that matches no profile removes nothing here, yet the change is still submitted with
    // its "p/" entry marked as touched.
    next.profiles.removeIf([&](const AudioProfile &p) { return p.id == id; });
    next.assignment = next.assignment.without(id);
    auto writing = _setting.change(std::move(next), SettingTouch::entries(std::move(touched)));
    co_await writing;
}

// --- Ringtones ---------------------------------------------------------------------------

RingtoneSettingsNotifier::RingtoneSettingsNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = storageKey,
                .decode =
                    [](const MorvaneJson &stored) {
                        return Cascade<QString>::fromJson(stored, &nonEmptyText);
                    },
                .encode =
                    [](const Cascade<QString> &ringtones) { return ringtones.toJson(&encodeText); },
                // The stored ringtones, with any set before the load finished laid over them.
                .merge =
                    [](const Cascade<QString> &current, Cascade<QString> stored, bool) {
                        // Unlike the merge of the profiles, this one gives a result in every case,
                        // because single ringtones can be combined level by level.
                        return std::optional<Cascade<QString>>(
                            laidOver(std::move(stored), current));
                    },
                .entries = SettingEntries::whole(),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudieron leer los timbres"),
                .unwrittenText = QStringLiteral("No se pudieron guardar los timbres"),
                .category = &lcAudio,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = [this] { Q_EMIT loaded(); }})
{
    _setting.startLoading();
}

QCoro::Task<void> RingtoneSettingsNotifier::assign(CascadeLevel level, std::optional<QString> key,
                                                   std::optional<QString> ringtone)
{
    // Empty text means no ringtone. `nonEmptyText` would refuse it at the next load, so keeping it
    // would make the choice differ after a restart.
    if (ringtone && ringtone->isEmpty())
        ringtone.reset();
    // The ringtones are stored as one whole, so a change to a single level still marks everything
    // as touched.
    auto writing =
        _setting.change(state().set(level, key, std::move(ringtone)), SettingTouch::all());
    co_await writing;
}

QCoro::Task<void> RingtoneSettingsNotifier::forget(CascadeLevel level, std::optional<QString> key)
{
    // Clears the level by assigning no ringtone, as the profile holder does for its assignments.
    auto assigning = assign(level, std::move(key), std::nullopt);
    co_await assigning;
}

// --- Call audio --------------------------------------------------------------------------

CallAudioSettingsNotifier::CallAudioSettingsNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = storageKey,
                // Each member is taken only when it is valid; the others keep their defaults,
                // which is what the holder has unless it was changed before the load.
                .decode =
                    [](const MorvaneJson &stored) {
                        // Starts from the defaults and replaces one member at a time. A stored
                        // jitter buffer given as text together with `false` for echo cancellation
                        // gives the default buffer and echo cancellation off.
                        CallAudioSettings settings;
                        if (!stored.is_object())
                            return settings;
                        const auto jitter = stored.find("jitterBufferMs");
                        // The conditions run from left to right, so the number is read only when
                        // the member exists and is an integer.
                        if (jitter != stored.end() && jitter->is_number_integer() &&
                            isJitterBufferChoice(jitter->get<int>()))
                            settings.jitterBufferMs = jitter->get<int>();
                        const auto echo = stored.find("echoCancellation");
                        if (echo != stored.end() && echo->is_boolean())
                            settings.echoCancellation = echo->get<bool>();
                        return settings;
                    },
                .encode =
                    [](const CallAudioSettings &settings) {
                        return MorvaneJson{{"jitterBufferMs", settings.jitterBufferMs},
                                           {"echoCancellation", settings.echoCancellation}};
                    },
                .merge = StoredSetting<CallAudioSettings>::takeStoredUnlessChanged(),
                .entries = SettingEntries::whole(),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudo leer el audio de las llamadas"),
                .unwrittenText = QStringLiteral("No se pudo guardar el audio de las llamadas"),
                .category = &lcAudio,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = [this] { Q_EMIT loaded(); }})
{
    _setting.startLoading();
}

QCoro::Task<bool> CallAudioSettingsNotifier::setJitterBuffer(int milliseconds)
{
    // The same test guards decoding, so a value accepted here is also accepted when it is loaded
    // again. A refused value leaves the state and the storage untouched.
    if (!isJitterBufferChoice(milliseconds))
        co_return false;
    // Copies the present settings first, so that echo cancellation keeps its value.
    CallAudioSettings next = state();
    next.jitterBufferMs = milliseconds;
    auto writing = _setting.change(next, SettingTouch::all());
    co_await writing;
    co_return true;
}

QCoro::Task<void> CallAudioSettingsNotifier::setEchoCancellation(bool enabled)
{
    // The whole object is written, so the copy is what carries the current jitter buffer along.
    CallAudioSettings next = state();
    next.echoCancellation = enabled;
    auto writing = _setting.change(next, SettingTouch::all());
    co_await writing;
}

// --- Key tone ----------------------------------------------------------------------------

KeyToneNotifier::KeyToneNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = storageKey,
                .decode =
                    [](const MorvaneJson &stored) {
                        // A value that is not an object, a missing member and a member that is not
                        // a boolean all give `true`, the same as `initial` below. A stored 0
                        // therefore leaves the tone on; only a stored `false` turns it off.
                        const auto it = stored.is_object() ? stored.find("enabled") : stored.end();
                        return it != stored.end() && it->is_boolean() ? it->get<bool>() : true;
                    },
                .encode =
                    [](const bool &enabled) {
                        return MorvaneJson{{"enabled", enabled}};
                    },
                .merge = StoredSetting<bool>::takeStoredUnlessChanged(),
                .entries = SettingEntries::whole(),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudo leer el sonido de las teclas"),
                .unwrittenText = QStringLiteral("No se pudo guardar el sonido de las teclas"),
                .category = &lcAudio,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = [this] { Q_EMIT loaded(); },
                .initial = true})
{
    _setting.startLoading();
}

QCoro::Task<void> KeyToneNotifier::set(bool enabled)
{
    // The state is a single boolean, so the new value replaces it outright and no copy is needed.
    auto writing = _setting.change(enabled, SettingTouch::all());
    co_await writing;
}

} // namespace vintor
