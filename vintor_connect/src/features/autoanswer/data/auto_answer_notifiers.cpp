/*
 * Holds the lines' answering-machine settings and the greeting library, each in one StoredSetting
 * that starts loading in the constructor. A change copies the current state, edits the copy, hands
 * it to the setting with the entries it touched and awaits the write. The settings are a list of
 * pairs rather than a map, so the order of the lines survives and lookups walk the list. The
 * library also answers for audio files, which are deleted only once the write that drops them has
 * been awaited. lineGreeting joins the two holders to find what a line would play.
 */
#include "features/autoanswer/data/auto_answer_notifiers.h"

#include "features/audio/audio.h"
#include "features/diagnostics/diagnostics.h"

#include <QSet>

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using SettingsState = AutoAnswerNotifier::State;

SettingsState readSettings(const MorvaneJson &stored)
{
    // A stored value that is no object throws, while a single bad entry is only skipped below: of
    // {"a": {}, "b": 3} line a is still read.
    if (!stored.is_object())
        throw std::invalid_argument("the stored answering-machine settings are not an object");
    SettingsState read;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().is_object())
            read.append({QString::fromStdString(it.key()), AutoAnswerConfig::fromJson(it.value())});
    }
    return read;
}

MorvaneJson writeSettings(const SettingsState &state)
{
    MorvaneJson json = MorvaneJson::object();
    for (const auto &[line, config] : state)
        json[line.toStdString()] = config.toJson();
    return json;
}

/// The stored lines in their order, with the settings saved before the load laid over them.
std::optional<SettingsState> mergeSettings(const SettingsState &current, SettingsState stored, bool)
{
    // With A and B stored and B and C saved before the load, the result is A, the newer B, then C.
    for (const auto &[line, config] : current) {
        auto it = std::find_if(stored.begin(), stored.end(),
                               [&](const auto &entry) { return entry.first == line; });
        if (it != stored.end())
            it->second = config;
        else
            stored.append({line, config});
    }
    return stored;
}

} // namespace

AutoAnswerNotifier::AutoAnswerNotifier(QObject *parent)
    : QObject(parent),
      _setting(
          {.key = storageKey,
           .decode = &readSettings,
           .encode = &writeSettings,
           .merge = &mergeSettings,
           .entries = SettingEntries::objectMembers(),
           .store = SettingStore::jsonText(),
           .unreadableText = QStringLiteral("No se pudieron leer los ajustes del contestador"),
           .unwrittenText = QStringLiteral("No se pudieron guardar los ajustes del contestador"),
           .category = &lcAutoAnswer,
           .changed = [this] { Q_EMIT stateChanged(); },
           .loaded = [this] { Q_EMIT loaded(); }})
{
    _setting.startLoading();
}

AutoAnswerConfig AutoAnswerNotifier::of(const QString &lineId) const
{
    // An unknown line gets a default-constructed config, so callers that must tell it from a
    // configured one ask has().
    for (const auto &[line, config] : state()) {
        if (line == lineId)
            return config;
    }
    return {};
}

bool AutoAnswerNotifier::has(const QString &lineId) const
{
    return std::any_of(state().begin(), state().end(),
                       [&](const auto &entry) { return entry.first == lineId; });
}

QCoro::Task<void> AutoAnswerNotifier::save(QString lineId, AutoAnswerConfig config)
{
    State next = state();
    // A known line is replaced where it stands and a new one goes to the end, which keeps the
    // order of first configuration.
    auto it = std::find_if(next.begin(), next.end(),
                           [&](const auto &entry) { return entry.first == lineId; });
    if (it != next.end())
        it->second = config;
    else
        next.append({lineId, config});
    auto writing = _setting.change(std::move(next), SettingTouch::entry(lineId));
    co_await writing;
}

QCoro::Task<void> AutoAnswerNotifier::remove(QString lineId)
{
    State next = state();
    next.removeIf([&](const auto &entry) { return entry.first == lineId; });
    auto writing = _setting.change(std::move(next), SettingTouch::entry(lineId));
    co_await writing;
}

QCoro::Task<void> AutoAnswerNotifier::forgetGreeting(QString greetingId)
{
    State next = state();
    // Several lines can name the same greeting, so their ids are gathered and go out as one
    // change.
    QSet<QString> touched;
    for (auto &[line, config] : next) {
        if (config.greetingId == greetingId) {
            config = config.copyWith({}, {}, {}, {}, {}, true);
            touched.insert(line);
        }
    }
    if (touched.isEmpty())
        co_return;
    auto writing = _setting.change(std::move(next), SettingTouch::entries(touched));
    co_await writing;
}

GreetingsNotifier::GreetingsNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = storageKey,
                .decode = &GreetingLibrary::fromJson,
                .encode = [](const GreetingLibrary &library) { return library.toJson(); },
                .merge =
                    [](const GreetingLibrary &current, GreetingLibrary stored, bool) {
                        // The stored library is taken only while memory holds no greeting.
                        // Otherwise no merged value is returned, and the two lists are never
                        // mixed.
                        return current.greetings.isEmpty()
                                   ? std::optional<GreetingLibrary>(std::move(stored))
                                   : std::nullopt;
                    },
                .entries = SettingEntries::whole(),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudieron leer los saludos"),
                .unwrittenText = QStringLiteral("No se pudieron guardar los saludos"),
                .category = &lcAutoAnswer,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = [this] { Q_EMIT loaded(); }})
{
    _setting.startLoading();
}

QCoro::Task<void> GreetingsNotifier::save(Greeting greeting)
{
    GreetingLibrary next = state();
    // Copied before the entry is overwritten, since the old path is needed after the write.
    const std::optional<Greeting> older = next.byId(greeting.id);
    auto it = std::find_if(next.greetings.begin(), next.greetings.end(),
                           [&](const Greeting &g) { return g.id == greeting.id; });
    if (it != next.greetings.end())
        *it = greeting;
    else
        next.greetings.append(greeting);
    // This also applies when an existing greeting is saved again, for instance after the general
    // one was removed.
    if (!next.generalId)
        next.generalId = greeting.id;
    auto writing = _setting.change(std::move(next), SettingTouch::all());
    co_await writing;
    // Saving under the same path, as when only other fields change, must keep the file. If the
    // awaited write throws, this line is not reached and the old file stays.
    if (older && older->path != greeting.path)
        deleteAudioFile(older->path);
}

QCoro::Task<void> GreetingsNotifier::setGeneral(QString id)
{
    GreetingLibrary next = state();
    next.generalId = id;
    auto writing = _setting.change(std::move(next), SettingTouch::all());
    co_await writing;
}

QCoro::Task<void> GreetingsNotifier::remove(QString id)
{
    GreetingLibrary next = state();
    const std::optional<Greeting> removed = next.byId(id);
    if (!removed)
        co_return;
    next.greetings.removeIf([&](const Greeting &g) { return g.id == id; });
    // No other greeting is promoted here: the library stays without a general one until setGeneral
    // or the next save names one.
    if (next.generalId == id)
        next.generalId.reset();
    auto writing = _setting.change(std::move(next), SettingTouch::all());
    co_await writing;
    // The file goes last, so that a write that throws does not leave a stored greeting without its
    // audio.
    deleteAudioFile(removed->path);
}

std::optional<Greeting> lineGreeting(const AutoAnswerNotifier &settings,
                                     const GreetingsNotifier &greetings, const QString &lineId)
{
    // Neither the enabled flag nor the file on disk is checked here. A line without stored
    // settings is resolved with the defaults.
    return greetings.state().forConfig(settings.of(lineId));
}

} // namespace vintor
