#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

#include "vintor_namespace.h"

namespace vintor {

/// A small map from text keys that keeps its keys in the order they were first put; putting a
/// known key replaces its value in place. Linear look-ups: it holds a handful of lines or calls.
template <typename V> class InsertionOrderedMap
{
public:
    using Entry = std::pair<QString, V>;

    [[nodiscard]] bool contains(const QString &key) const { return find(key) != nullptr; }
    [[nodiscard]] const V *find(const QString &key) const
    {
        const auto it = std::find_if(_entries.cbegin(), _entries.cend(),
                                     [&](const Entry &e) { return e.first == key; });
        return it == _entries.cend() ? nullptr : &it->second;
    }
    [[nodiscard]] std::optional<V> value(const QString &key) const
    {
        const V *found = find(key);
        return found ? std::optional<V>(*found) : std::nullopt;
    }
    /// Adds at the end when new, else replaces in place.
    void put(const QString &key, V value)
    {
        const auto it = std::find_if(_entries.begin(), _entries.end(),
                                     [&](const Entry &e) { return e.first == key; });
        if (it == _entries.end())
            _entries.append({key, std::move(value)});
        else
            it->second = std::move(value);
    }
    void remove(const QString &key)
    {
        _entries.removeIf([&](const Entry &e) { return e.first == key; });
    }

    [[nodiscard]] qsizetype size() const { return _entries.size(); }
    [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
    [[nodiscard]] QStringList keys() const
    {
        QStringList result;
        for (const auto &e : _entries)
            result.append(e.first);
        return result;
    }
    [[nodiscard]] QList<V> values() const
    {
        QList<V> result;
        for (const auto &e : _entries)
            result.append(e.second);
        return result;
    }
    [[nodiscard]] const QList<Entry> &entries() const { return _entries; }
    auto begin() const { return _entries.cbegin(); }
    auto end() const { return _entries.cend(); }

private:
    QList<Entry> _entries;
};

} // namespace vintor
