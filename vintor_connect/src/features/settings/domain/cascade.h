#pragma once

#include "config/config_json.h"
#include "features/settings/domain/cascade_level.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vintor_namespace.h"

namespace vintor {

/// A value with the level it came from; no level when the caller's default applied.
template <typename T> struct Resolved
{
    T value;
    std::optional<CascadeLevel> level;

    friend bool operator==(const Resolved &, const Resolved &) = default;
};

/// Overrides by id that keep the order in which their keys were first put.
template <typename T> class CascadeOverrides
{
public:
    using Entry = std::pair<QString, T>;

    CascadeOverrides() = default;
    CascadeOverrides(std::initializer_list<Entry> entries)
    {
        for (const Entry &entry : entries)
            put(entry.first, entry.second);
    }

    [[nodiscard]] const std::vector<Entry> &entries() const { return _entries; }
    [[nodiscard]] qsizetype size() const { return static_cast<qsizetype>(_entries.size()); }
    [[nodiscard]] bool isEmpty() const { return _entries.empty(); }
    [[nodiscard]] bool contains(const QString &key) const { return find(key) != nullptr; }

    [[nodiscard]] QStringList keys() const
    {
        QStringList result;
        for (const Entry &entry : _entries)
            result.append(entry.first);
        return result;
    }

    /// The value under `key`, or nullptr.
    [[nodiscard]] const T *find(const QString &key) const
    {
        for (const Entry &entry : _entries) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }

    /// Sets the value of `key`: an existing key keeps its place, a new one goes last.
    void put(const QString &key, T value)
    {
        for (Entry &entry : _entries) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        _entries.emplace_back(key, std::move(value));
    }

    void remove(const QString &key)
    {
        std::erase_if(_entries, [&key](const Entry &entry) { return entry.first == key; });
    }

    /// Same keys with the same values, whatever their order.
    friend bool operator==(const CascadeOverrides &a, const CascadeOverrides &b)
    {
        if (a._entries.size() != b._entries.size())
            return false;
        return std::all_of(a._entries.begin(), a._entries.end(), [&b](const Entry &entry) {
            const T *other = b.find(entry.first);
            return other && *other == entry.second;
        });
    }

private:
    std::vector<Entry> _entries;
};

/// A setting with one global value that single centrals and single lines may override.
/// Immutable: every change returns a new cascade. It knows nothing of what its values mean.
template <typename T> class Cascade
{
public:
    using Overrides = CascadeOverrides<T>;
    using Encoder = std::function<MorvaneJson(const T &)>;
    /// Gives the value a JSON value stands for, or nothing to drop it. An absent member is
    /// passed as JSON null.
    using Decoder = std::function<std::optional<T>(const MorvaneJson &)>;

    /// The empty cascade: no global value, no overrides.
    Cascade() = default;
    Cascade(std::optional<T> global, Overrides byCentral, Overrides byLine)
        : _global(std::move(global)), _byCentral(std::move(byCentral)), _byLine(std::move(byLine))
    {
    }

    [[nodiscard]] const std::optional<T> &global() const { return _global; }
    [[nodiscard]] const Overrides &byCentral() const { return _byCentral; }
    [[nodiscard]] const Overrides &byLine() const { return _byLine; }

    /// The value for a line: its own, else its central's, else the global one, else
    /// `defaultValue` with no level.
    [[nodiscard]] Resolved<T> resolve(const std::optional<QString> &centralId, T defaultValue,
                                      const std::optional<QString> &lineId = std::nullopt) const
    {
        if (lineId) {
            if (const T *value = _byLine.find(*lineId))
                return {*value, CascadeLevel::line};
        }
        if (centralId) {
            if (const T *value = _byCentral.find(*centralId))
                return {*value, CascadeLevel::central};
        }
        if (_global)
            return {*_global, CascadeLevel::global};
        return {std::move(defaultValue), std::nullopt};
    }

    /// The value set at exactly that level; `key` is the central id or the line id, unused at
    /// the global level.
    [[nodiscard]] std::optional<T> own(CascadeLevel level, const std::optional<QString> &key) const
    {
        if (level == CascadeLevel::global)
            return _global;
        if (!key)
            return std::nullopt;
        const T *value = overridesAt(level).find(*key);
        return value ? std::optional<T>(*value) : std::nullopt;
    }

    /// What a level gets when it has no value of its own: a line its central's or the global
    /// value, a central the global value, the global level always the default.
    [[nodiscard]] Resolved<T> inherited(CascadeLevel level, const std::optional<QString> &centralId,
                                        T defaultValue) const
    {
        switch (level) {
        case CascadeLevel::line:
            return resolve(centralId, std::move(defaultValue));
        case CascadeLevel::central:
            if (_global)
                return {*_global, CascadeLevel::global};
            break;
        case CascadeLevel::global:
            break;
        }
        return {std::move(defaultValue), std::nullopt};
    }

    /// A cascade with that level changed: a value sets it, nothing removes it. At the central
    /// and line levels a missing key changes nothing.
    [[nodiscard]] Cascade set(CascadeLevel level, const std::optional<QString> &key,
                              std::optional<T> value) const
    {
        Cascade next = *this;
        if (level == CascadeLevel::global) {
            next._global = std::move(value);
            return next;
        }
        if (!key)
            return next;
        Overrides &overrides = level == CascadeLevel::central ? next._byCentral : next._byLine;
        if (value)
            overrides.put(*key, std::move(*value));
        else
            overrides.remove(*key);
        return next;
    }

    /// A cascade with every occurrence of `value` removed, the other entries in their order.
    [[nodiscard]] Cascade without(const T &value) const
    {
        Cascade next = *this;
        if (next._global && *next._global == value)
            next._global.reset();
        next._byCentral = filtered(_byCentral, value);
        next._byLine = filtered(_byLine, value);
        return next;
    }

    /// {"global": …, "byCentral": {…}, "byLine": {…}}; "global" only when set.
    [[nodiscard]] MorvaneJson toJson(const Encoder &encode) const
    {
        MorvaneJson json = MorvaneJson::object();
        if (_global)
            json["global"] = encode(*_global);
        json["byCentral"] = encodeOverrides(_byCentral, encode);
        json["byLine"] = encodeOverrides(_byLine, encode);
        return json;
    }

    /// Reads the JSON form; entries that decode to nothing are dropped, and a "byCentral" or
    /// "byLine" that is not an object reads as empty. Throws std::invalid_argument when `json`
    /// is not an object.
    [[nodiscard]] static Cascade fromJson(const MorvaneJson &json, const Decoder &decode)
    {
        if (!json.is_object()) {
            throw std::invalid_argument(std::string("A cascade is stored as a JSON object, not ") +
                                        json.type_name());
        }
        const auto global = json.find("global");
        std::optional<T> globalValue = decode(global != json.end() ? *global : MorvaneJson());
        return Cascade(std::move(globalValue), decodeOverrides(json, "byCentral", decode),
                       decodeOverrides(json, "byLine", decode));
    }

    /// Equal global values and equal overrides (their order aside).
    friend bool operator==(const Cascade &, const Cascade &) = default;

private:
    [[nodiscard]] const Overrides &overridesAt(CascadeLevel level) const
    {
        return level == CascadeLevel::central ? _byCentral : _byLine;
    }

    static Overrides filtered(const Overrides &overrides, const T &value)
    {
        Overrides result;
        for (const auto &[key, entryValue] : overrides.entries()) {
            if (!(entryValue == value))
                result.put(key, entryValue);
        }
        return result;
    }

    static MorvaneJson encodeOverrides(const Overrides &overrides, const Encoder &encode)
    {
        MorvaneJson object = MorvaneJson::object();
        for (const auto &[key, value] : overrides.entries())
            object[key.toStdString()] = encode(value);
        return object;
    }

    static Overrides decodeOverrides(const MorvaneJson &json, const char *member,
                                     const Decoder &decode)
    {
        Overrides result;
        const auto it = json.find(member);
        if (it == json.end() || !it->is_object())
            return result;
        for (const auto &[key, value] : it->items()) {
            if (std::optional<T> decoded = decode(value))
                result.put(QString::fromStdString(key), std::move(*decoded));
        }
        return result;
    }

    std::optional<T> _global;
    Overrides _byCentral;
    Overrides _byLine;
};

} // namespace vintor
