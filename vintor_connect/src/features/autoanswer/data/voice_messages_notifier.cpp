/*
 * Keeps the recorded messages in a stored setting and passes each change through it. A mutator
 * builds a complete new list from the current state, hands it over with the ids it touched, and
 * awaits the write. The load begun in the constructor may end after messages were added, and then
 * mergeMessages joins the two lists.
 */
#include "features/autoanswer/data/voice_messages_notifier.h"

#include "features/audio/audio.h"
#include "features/diagnostics/diagnostics.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using State = VoiceMessagesNotifier::State;

// A missing or non-array "messages" throws and elements that are not objects are skipped, but an
// object that VoiceMessage::fromJson rejects fails the whole read.
State readMessages(const MorvaneJson &stored)
{
    // For a value that is not an object, end() stands for "not found", so the check below covers
    // both cases.
    const auto it = stored.is_object() ? stored.find("messages") : stored.end();
    if (it == stored.end() || !it->is_array())
        throw std::invalid_argument("the stored voice messages are not a list");
    State read;
    for (const MorvaneJson &element : *it) {
        if (element.is_object())
            read.append(VoiceMessage::fromJson(element));
    }
    return read;
}

MorvaneJson writeMessages(const State &state)
{
    MorvaneJson list = MorvaneJson::array();
    for (const VoiceMessage &message : state)
        list.push_back(message.toJson());
    return MorvaneJson{{"messages", std::move(list)}};
}

/// Messages recorded while the load ran stay; stored ones join them, newest first.
std::optional<State> mergeMessages(const State &current, State stored, bool)
{
    State merged = current;
    QSet<QString> ids;
    for (const VoiceMessage &message : current)
        ids.insert(message.id);
    for (VoiceMessage &message : stored) {
        // On a shared id the message in memory wins. Inserting the id also drops repeats within
        // the stored list.
        if (!ids.contains(message.id)) {
            ids.insert(message.id);
            merged.append(std::move(message));
        }
    }
    // The stable sort keeps messages with equal times in their order, current ones before stored
    // ones.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto &a, const auto &b) { return a.receivedAt > b.receivedAt; });
    return merged;
}

} // namespace

VoiceMessagesNotifier::VoiceMessagesNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = storageKey,
                .decode = &readMessages,
                .encode = &writeMessages,
                .merge = &mergeMessages,
                .entries = SettingEntries::recordList("messages", "id"),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudieron leer los mensajes guardados"),
                .unwrittenText = QStringLiteral("No se pudieron guardar los mensajes"),
                .category = &lcAutoAnswer,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = [this] { Q_EMIT loaded(); }})
{
    _setting.startLoading();
}

// Returns a copy, so the result outlives later changes of the list; remove relies on this.
std::optional<VoiceMessage> VoiceMessagesNotifier::byId(const QString &id) const
{
    for (const VoiceMessage &message : state()) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

QCoro::Task<void> VoiceMessagesNotifier::add(VoiceMessage message)
{
    // Newest first whatever the order messages arrive in (a load may have merged in between).
    State next;
    bool placed = false;
    for (const VoiceMessage &present : state()) {
        // The old message is left out here, so a replacement is placed by its own time and not by
        // the old position.
        if (present.id == message.id)
            continue;
        // With times 30, 20, 10 and a new message at 20, the strict comparison passes both 30 and
        // 20 and inserts before 10, so a message goes after those of equal time.
        if (!placed && present.receivedAt < message.receivedAt) {
            next.append(message);
            placed = true;
        }
        next.append(present);
    }
    // Reached when the list is empty or no other message is older than the new one.
    if (!placed)
        next.append(message);
    auto writing = _setting.change(std::move(next), SettingTouch::entry(message.id));
    co_await writing;
}

QCoro::Task<void> VoiceMessagesNotifier::remove(QString id)
{
    // Copied before the change, because the path is needed once the record has left the state.
    const std::optional<VoiceMessage> removed = byId(id);
    State next = state();
    next.removeIf([&](const VoiceMessage &m) { return m.id == id; });
    auto writing = _setting.change(std::move(next), SettingTouch::entry(id));
    co_await writing;
    // If the awaited write throws, this is not reached and the file stays. An unknown id has no
    // file to delete.
    if (removed)
        deleteAudioFile(removed->path);
}

QCoro::Task<void> VoiceMessagesNotifier::clear()
{
    // This snapshot decides which files go: a message added while the write is awaited is not in
    // it and keeps its file.
    const State removed = state();
    auto writing = _setting.change(State(), SettingTouch::all());
    co_await writing;
    for (const VoiceMessage &message : removed)
        deleteAudioFile(message.path);
}

// An unknown id changes no message, yet the list is still handed to the setting.
QCoro::Task<void> VoiceMessagesNotifier::markHeard(QString id)
{
    State next = state();
    for (VoiceMessage &message : next) {
        if (message.id == id)
            message.heard = true;
    }
    auto writing = _setting.change(std::move(next), SettingTouch::entry(id));
    co_await writing;
}

QCoro::Task<void> VoiceMessagesNotifier::markAllHeard()
{
    State next = state();
    QSet<QString> touched;
    for (VoiceMessage &message : next) {
        if (!message.heard) {
            message.heard = true;
            touched.insert(message.id);
        }
    }
    // With nothing unheard, no write is started.
    if (touched.isEmpty())
        co_return;
    auto writing = _setting.change(std::move(next), SettingTouch::entries(touched));
    co_await writing;
}

} // namespace vintor
