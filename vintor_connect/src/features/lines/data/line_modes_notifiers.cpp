/*
 * Keeps three persisted settings of the lines: the mode of each line, whether auto-answer takes
 * one call at a time, and the actions shown on the rows. Each is a StoredSetting whose decode
 * throws on a value of the wrong shape and whose encode writes the shape that decode expects. The
 * answering machine is not stored as a mode: lineMode derives it from the auto-answer settings,
 * and setLineMode writes both places so that they agree.
 */
#include "features/lines/data/line_modes_notifiers.h"

#include "features/diagnostics/diagnostics.h"

#include <QPointer>

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using ModesState = LineModesNotifier::State;

ModesState readModes(const MorvaneJson &stored)
{
    if (!stored.is_object())
        throw std::invalid_argument("the stored line modes are not an object");
    ModesState read;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // One bad entry does not cost the others: values that are not text, unknown names and the
        // normal mode are skipped. With {"a": 5} the result is an empty map.
        if (!it.value().is_string())
            continue;
        const auto mode = lineModeNamed(QString::fromStdString(it.value().get<std::string>()));
        if (mode && *mode != LineMode::normal)
            read.insert(QString::fromStdString(it.key()), *mode);
    }
    return read;
}

MorvaneJson writeModes(const ModesState &state)
{
    MorvaneJson json = MorvaneJson::object();
    // Modes are stored by name, so the order of the enum's members may change without altering
    // saved data. lineModeNamed has to recognise each name that memberName gives.
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        json[it.key().toStdString()] = memberName(it.value()).toStdString();
    return json;
}

} // namespace

LineModesNotifier::LineModesNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = storageKey,
                .decode = &readModes,
                .encode = &writeModes,
                .merge = StoredSetting<State>::takeStoredWhileEmpty(),
                .entries = SettingEntries::objectMembers(),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudieron leer los modos de las líneas"),
                .unwrittenText = QStringLiteral("No se pudieron guardar los modos de las líneas"),
                .category = &lcLines,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = [this] { Q_EMIT loaded(); }})
{
    _setting.startLoading();
}

QCoro::Task<void> LineModesNotifier::set(QString lineId, LineMode mode)
{
    State next = state();
    // Normal is the mode of a line without an entry, so it is stored by removing the entry.
    if (mode == LineMode::normal)
        next.remove(lineId);
    else
        next.insert(lineId, mode);
    auto writing = _setting.change(std::move(next), SettingTouch::entry(lineId));
    co_await writing;
}

AutoAnswerOneAtATimeNotifier::AutoAnswerOneAtATimeNotifier(QObject *parent)
    : QObject(parent),
      _setting(
          {.key = storageKey,
           .decode =
               [](const MorvaneJson &stored) {
                   // A value that is not an object takes the end iterator too, so the next test
                   // covers both a wrong type and a missing member.
                   const auto it = stored.is_object() ? stored.find("enabled") : stored.end();
                   if (it == stored.end() || !it->is_boolean())
                       throw std::invalid_argument("the stored switch is not a truth value");
                   return it->get<bool>();
               },
           .encode =
               [](const bool &enabled) {
                   // The nested braces make an object with one member, such as {"enabled": true},
                   // which is what decode looks up.
                   return MorvaneJson{{"enabled", enabled}};
               },
           .merge = StoredSetting<bool>::takeStoredUnlessChanged(),
           .entries = SettingEntries::whole(),
           .store = SettingStore::jsonText(),
           .unreadableText = QStringLiteral("No se pudo leer si se atiende de a una llamada"),
           .unwrittenText = QStringLiteral("No se pudo guardar si se atiende de a una llamada"),
           .category = &lcLines,
           .changed = [this] { Q_EMIT stateChanged(); },
           .loaded = {},
           .initial = false})
{
    _setting.startLoading();
}

QCoro::Task<void> AutoAnswerOneAtATimeNotifier::set(bool enabled)
{
    auto writing = _setting.change(enabled, SettingTouch::all());
    co_await writing;
}

LineMode lineMode(const LineModeSources &sources, const QString &lineId)
{
    // An explicit mode wins over the answering machine, even if auto-answer is enabled for the
    // line.
    const LineMode explicitMode = sources.modes.state().value(lineId, LineMode::normal);
    if (explicitMode != LineMode::normal)
        return explicitMode;
    // All three are needed: a line with auto-answer enabled but no greeting counts as normal.
    if (sources.autoAnswer.has(lineId) && sources.autoAnswer.of(lineId).enabled &&
        lineGreeting(sources.autoAnswer, sources.greetings, lineId))
        return LineMode::answeringMachine;
    return LineMode::normal;
}

QCoro::Task<bool> setLineMode(LineModeSources sources, QString lineId, LineMode mode)
{
    QPointer<LineModesNotifier> modes(&sources.modes);
    // sources holds references, which may dangle once a write has been awaited; after that point
    // the holder is reached through this pointer.
    QPointer<AutoAnswerNotifier> autoAnswer(&sources.autoAnswer);
    const bool machine = mode == LineMode::answeringMachine;
    // Tested before anything is written, so false means that the line was left as it was.
    if (machine && !lineGreeting(sources.autoAnswer, sources.greetings, lineId))
        co_return false;
    // The answering machine is written as normal, which removes the entry; an entry left from
    // before would hide the machine in lineMode.
    auto setting = modes->set(lineId, machine ? LineMode::normal : mode);
    co_await setting;
    if (!autoAnswer)
        co_return true;
    // Read after the await, so that changes made to the configuration meanwhile are not
    // overwritten by an older copy.
    const AutoAnswerConfig config = autoAnswer->of(lineId);
    // Choosing do not disturb on a line with auto-answer enabled gives true against false, so it
    // is saved as disabled. When both are equal the second write is spared.
    if (config.enabled != machine) {
        auto saving = autoAnswer->save(lineId, config.copyWith(machine));
        co_await saving;
    }
    co_return true;
}

VisibleLineActionsNotifier::State VisibleLineActionsNotifier::initial()
{
    // The actions shown until a stored list is taken, in this order.
    return {LineAction::call, LineAction::doNotDisturb, LineAction::answeringMachine,
            LineAction::audioProfile};
}

VisibleLineActionsNotifier::VisibleLineActionsNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = storageKey,
                .decode =
                    [](const MorvaneJson &stored) {
                        const auto it = stored.is_object() ? stored.find("visible") : stored.end();
                        // An empty list is accepted and means that no action is shown; a missing
                        // list throws.
                        if (it == stored.end() || !it->is_array())
                            throw std::invalid_argument("the stored row actions are not a list");
                        State read;
                        for (const MorvaneJson &name : *it) {
                            if (!name.is_string())
                                continue;
                            const auto action =
                                lineActionNamed(QString::fromStdString(name.get<std::string>()));
                            // Unknown names are dropped and a repeated one counts once, at its
                            // first place; the stored order is otherwise kept.
                            if (action && !read.contains(*action))
                                read.append(*action);
                        }
                        return read;
                    },
                .encode =
                    [](const State &state) {
                        // An explicit array, so that hiding every action writes [] and not null,
                        // which decode would refuse.
                        MorvaneJson names = MorvaneJson::array();
                        for (LineAction action : state)
                            names.push_back(memberName(action).toStdString());
                        return MorvaneJson{{"visible", names}};
                    },
                .merge = StoredSetting<State>::takeStored(),
                .unreadableText = QStringLiteral("No se pudieron leer las acciones de las filas"),
                .unwrittenText = QStringLiteral("No se pudieron guardar las acciones de las filas"),
                .category = &lcLines,
                .changed = [this] { Q_EMIT stateChanged(); },
                .initial = initial()})
{
    _setting.startLoading();
}

QCoro::Task<void> VisibleLineActionsNotifier::setVisible(LineAction action, bool visible)
{
    // A shown action is added at the end, so hiding the first of four and showing it again makes
    // it the last. Showing one already in the list leaves the order alone.
    State next = state();
    if (visible && !next.contains(action))
        next.append(action);
    else if (!visible)
        next.removeAll(action);
    auto writing = _setting.change(std::move(next), SettingTouch::all());
    co_await writing;
}

} // namespace vintor
