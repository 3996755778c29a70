#pragma once

#include "config/config_json.h"
#include "core/detach.h"
#include "storage/async_primitives.h"

#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace morvane {

/// Which entries of a setting a change replaced: some by key, or the whole value.
class SettingTouch
{
public:
    [[nodiscard]] static SettingTouch all() { return SettingTouch(true, {}); }
    [[nodiscard]] static SettingTouch entries(QSet<QString> keys)
    {
        return SettingTouch(false, std::move(keys));
    }
    [[nodiscard]] static SettingTouch entry(const QString &key) { return entries({key}); }

    [[nodiscard]] bool everything() const { return _everything; }
    [[nodiscard]] const QSet<QString> &keys() const { return _keys; }

private:
    SettingTouch(bool everything, QSet<QString> keys)
        : _everything(everything), _keys(std::move(keys))
    {
    }

    bool _everything;
    QSet<QString> _keys;
};

/// How a stored value divides into keyed entries. A stored value that does not read is kept
/// entry by entry: the entries that this run did not change are written back as they were.
struct SettingEntries
{
    using Entry = std::pair<QString, MorvaneJson>;

    /// Never throws: a value of another shape has no entries.
    std::function<std::vector<Entry>(const MorvaneJson &)> split;
    std::function<MorvaneJson(std::vector<Entry>)> join;

    /// An object whose members are the entries, keyed by member name.
    [[nodiscard]] static SettingEntries objectMembers();
    /// {member: [record, ...]}: each record an entry, keyed by its text field `idField`;
    /// records without one are never replaced by a change.
    [[nodiscard]] static SettingEntries recordList(std::string member, std::string idField);
    /// The whole value is one entry: any write replaces it.
    [[nodiscard]] static SettingEntries whole();
};

/// How a setting is read from and written to the settings store.
struct SettingStore
{
    std::function<QCoro::Task<std::optional<MorvaneJson>>(QString key)> read;
    std::function<QCoro::Task<void>(QString key, MorvaneJson value)> write;
    /// Writes first and only then takes the value; a failed write is thrown.
    std::function<QCoro::Task<void>(QString key, MorvaneJson value)> store;

    /// A JSON value written as its text (`MorvaneStorage::setJson`); a stored text holding
    /// JSON reads as that JSON, any other value as it is.
    [[nodiscard]] static SettingStore jsonText();
    /// A value stored as it is (`MorvaneStorage::setValue`).
    [[nodiscard]] static SettingStore plainValue();
};

/// A logging category as `Q_DECLARE_LOGGING_CATEGORY` declares it.
using LogCategory = const QLoggingCategory &(*)();

namespace stored_setting_detail {

/// Prints `text`, followed by the error's text, as a warning of `category` (the settings
/// store's when none).
void warn(LogCategory category, const QString &text, const std::exception_ptr &error);

} // namespace stored_setting_detail

/// One stored setting group behind a state holder: the holder's value, its single-flight
/// load, and its writes.
///
/// - The load runs once (`startLoading` or the first `load`); every caller waits for it.
/// - Changes apply to the value at once; their writes wait for the load, then write the
///   value of that moment.
/// - What a finished load does with a stored value that reads is the group's `merge` rule,
///   applied only while the owner lives.
/// - A stored value that does not read, or that the rule leaves out, is kept: each write lays
///   the current entries over the kept ones that this run did not change. A value that does
///   not read is reported once, as a warning with `unreadableText` in the owner's `category`;
///   failed writes likewise with `unwrittenText`. Neither reaches the owner: its value in memory
///   stays.
/// - A `commit` is stored before it is applied: its failed write reaches the caller and
///   changes nothing.
///
/// The owner keeps the setting as a member; work still running when the owner goes finishes
/// without calling it back (a change made before the load is still written).
template <typename State> class StoredSetting
{
public:
    /// The stored value as the group's state; throws when it does not read.
    using Decode = std::function<State(const MorvaneJson &)>;
    using Encode = std::function<MorvaneJson(const State &)>;
    /// Given the value now, the stored one and whether the value changed before the load
    /// finished: the value to take, or nothing to keep the current one.
    using Merge =
        std::function<std::optional<State>(const State &current, State stored, bool changed)>;

    struct Options
    {
        QString key{};
        Decode decode{};
        Encode encode{};
        Merge merge{};
        SettingEntries entries = SettingEntries::whole();
        SettingStore store = SettingStore::jsonText();
        QString unreadableText{};
        QString unwrittenText{};
        /// Where the two warnings are printed: the owner's subsystem (the settings store's
        /// when none).
        LogCategory category = nullptr;
        /// The value changed; called only while the owner lives.
        std::function<void()> changed{};
        /// The load finished, whether or not anything was taken.
        std::function<void()> loaded{};
        State initial{};
    };

    /// Single values: the stored value replaces the current one.
    [[nodiscard]] static Merge takeStored()
    {
        return [](const State &, State stored, bool) {
            return std::optional<State>(std::move(stored));
        };
    }
    /// Maps and lists: the stored value is taken only while the current one is still empty.
    [[nodiscard]] static Merge takeStoredWhileEmpty()
    {
        return [](const State &current, State stored, bool) {
            return current.isEmpty() ? std::optional<State>(std::move(stored)) : std::nullopt;
        };
    }
    /// The stored value is taken unless the value was changed before the load finished.
    [[nodiscard]] static Merge takeStoredUnlessChanged()
    {
        return [](const State &, State stored, bool changed) {
            return changed ? std::nullopt : std::optional<State>(std::move(stored));
        };
    }

    explicit StoredSetting(Options options) : _core(std::make_shared<Core>(std::move(options))) {}
    ~StoredSetting() { _core->alive = false; }

    StoredSetting(const StoredSetting &) = delete;
    StoredSetting &operator=(const StoredSetting &) = delete;

    [[nodiscard]] const State &value() const { return _core->value; }
    [[nodiscard]] bool isLoaded() const { return _core->loaded; }

    /// Starts the load unless it has started; nobody waits for it here.
    void startLoading() { start(_core); }

    /// Starts the load unless it has started; completes when it has finished, even when the
    /// owner is gone by then.
    QCoro::Task<void> load() const
    {
        const std::shared_ptr<Core> core = _core;
        start(core);
        if (core->loaded)
            co_return;
        auto waiting = core->loading->wait();
        co_await waiting;
    }

    /// Makes `next` the value (reporting `changed` when it differs) and writes it once the
    /// load has finished; completes when written. Never fails: a failed write is reported
    /// as a warning and the value stays.
    QCoro::Task<void> change(State next, SettingTouch touch)
    {
        const std::shared_ptr<Core> core = _core;
        if (!core->loaded)
            core->changedBeforeLoad = true;
        core->note(touch);
        if (next != core->value) {
            core->value = std::move(next);
            if (core->options.changed)
                core->options.changed();
        }
        auto writing = persist(core);
        co_await writing;
    }

    /// Writes `next` once the load has finished and only then makes it the value (reporting
    /// `changed` when it differs), for a change that must not be shown unless it is stored. A
    /// failed write is thrown to the caller: the value, and what is stored, stay as they were.
    QCoro::Task<void> commit(State next, SettingTouch touch)
    {
        const std::shared_ptr<Core> core = _core;
        if (!core->loaded) {
            start(core);
            auto waiting = core->loading->wait();
            co_await waiting;
        }
        std::optional<MorvaneJson> kept = touch.everything() ? std::nullopt : core->kept;
        QSet<QString> touched = core->touched;
        touched.unite(touch.keys());
        MorvaneJson value = storedForm(core->options, core->options.encode(next), kept, touched);
        const auto &write =
            core->options.store.store ? core->options.store.store : core->options.store.write;
        auto writing = write(core->options.key, std::move(value));
        co_await writing;
        core->note(touch);
        if (next != core->value) {
            core->value = std::move(next);
            if (core->alive && core->options.changed)
                core->options.changed();
        }
    }

private:
    struct Core
    {
        explicit Core(Options o) : options(std::move(o)), value(options.initial) {}

        void note(const SettingTouch &touch)
        {
            if (touch.everything()) {
                touchedAll = true;
                kept.reset();
            } else {
                touched.unite(touch.keys());
            }
        }
        void keep(const MorvaneJson &stored)
        {
            if (!touchedAll)
                kept = stored;
        }

        Options options;
        State value;
        bool alive = true;
        bool started = false;
        bool loaded = false;
        bool changedBeforeLoad = false;
        std::shared_ptr<morvane_async::SharedCompletion<void>> loading =
            morvane_async::SharedCompletion<void>::create();
        /// The stored value that was not taken, kept for the entries this run did not change.
        std::optional<MorvaneJson> kept;
        bool touchedAll = false;
        QSet<QString> touched;
    };

    static void start(const std::shared_ptr<Core> &core)
    {
        if (core->started)
            return;
        core->started = true;
        detach(runLoad(core), QStringLiteral("Lectura del ajuste ") + core->options.key);
    }

    static QCoro::Task<void> runLoad(std::shared_ptr<Core> core)
    {
        std::optional<MorvaneJson> stored;
        std::exception_ptr failure;
        try {
            auto reading = core->options.store.read(core->options.key);
            stored = co_await reading;
        } catch (...) {
            failure = std::current_exception();
        }
        bool changed = false;
        if (stored) {
            std::optional<State> read;
            try {
                read.emplace(core->options.decode(*stored));
            } catch (...) {
                failure = std::current_exception();
            }
            std::optional<State> next;
            if (read && core->alive)
                next = core->options.merge(core->value, std::move(*read), core->changedBeforeLoad);
            if (next) {
                core->kept.reset();
                if (*next != core->value) {
                    core->value = std::move(*next);
                    changed = true;
                }
            } else {
                core->keep(*stored);
            }
        }
        if (failure)
            stored_setting_detail::warn(core->options.category, core->options.unreadableText,
                                        failure);
        core->loaded = true;
        if (changed && core->alive && core->options.changed)
            core->options.changed();
        if (core->alive && core->options.loaded)
            core->options.loaded();
        core->loading->complete();
    }

    static QCoro::Task<void> persist(std::shared_ptr<Core> core)
    {
        if (!core->loaded) {
            start(core);
            auto waiting = core->loading->wait();
            co_await waiting;
        }
        try {
            MorvaneJson value = storedForm(core->options, core->options.encode(core->value),
                                           core->kept, core->touched);
            auto writing = core->options.store.write(core->options.key, std::move(value));
            co_await writing;
        } catch (...) {
            stored_setting_detail::warn(core->options.category, core->options.unwrittenText,
                                        std::current_exception());
        }
    }

    /// The encoded value with the kept entries that this run did not change laid under it.
    static MorvaneJson storedForm(const Options &options, MorvaneJson encoded,
                                  const std::optional<MorvaneJson> &kept,
                                  const QSet<QString> &touched)
    {
        if (!kept)
            return encoded;
        std::vector<SettingEntries::Entry> current = options.entries.split(encoded);
        QSet<QString> present;
        for (const auto &entry : current)
            present.insert(entry.first);
        std::vector<SettingEntries::Entry> written;
        for (auto &entry : options.entries.split(*kept)) {
            if (!touched.contains(entry.first) && !present.contains(entry.first))
                written.push_back(std::move(entry));
        }
        for (auto &entry : current)
            written.push_back(std::move(entry));
        return options.entries.join(std::move(written));
    }

    std::shared_ptr<Core> _core;
};

} // namespace morvane
