#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

#include "vintor_namespace.h"

namespace vintor {

/// A map from text keys that keeps its keys in the order they were first put; putting a known
/// key replaces its value in place. Look-ups go through a hash of the keys' positions, so that
/// a change of one of hundreds of lines costs no walk over the others.
template <typename V> class InsertionOrderedMap
{
public:
    using Entry = std::pair<QString, V>;

    [[nodiscard]] bool contains(const QString &key) const { return find(key) != nullptr; }
    [[nodiscard]] const V *find(const QString &key) const
    {
        const auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries.at(*it).second;
    }
    [[nodiscard]] std::optional<V> value(const QString &key) const
    {
        const V *found = find(key);
        return found ? std::optional<V>(*found) : std::nullopt;
    }
    /// Adds at the end when new, else replaces in place.
    void put(const QString &key, V value)
    {
        const auto it = _index.constFind(key);
        if (it == _index.cend()) {
            _index.insert(key, _entries.size());
            _entries.append({key, std::move(value)});
        } else {
            _entries[*it].second = std::move(value);
        }
    }
    void remove(const QString &key)
    {
        const auto it = _index.constFind(key);
        if (it == _index.cend())
            return;
        const qsizetype at = *it;
        _index.erase(it);
        _entries.remove(at);
        for (qsizetype i = at; i < _entries.size(); ++i)
            _index[_entries.at(i).first] = i;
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
    /// The position of each key in `_entries`.
    QHash<QString, qsizetype> _index;
};

} // namespace vintor
