#pragma once

#include <QSet>
#include <QString>

#include <utility>

namespace vintor {

/// What one change of a holder's value touched: the entries with these keys, or possibly all
/// of them. A holder that derives its value from another's updates only the touched entries.
class TouchedKeys
{
public:
    /// Every entry may have changed (what a holder that cannot tell says).
    [[nodiscard]] static TouchedKeys all() { return TouchedKeys(true, {}); }
    /// Nothing changed yet.
    [[nodiscard]] static TouchedKeys none() { return TouchedKeys(false, {}); }
    [[nodiscard]] static TouchedKeys of(QSet<QString> keys)
    {
        return TouchedKeys(false, std::move(keys));
    }
    [[nodiscard]] static TouchedKeys of(const QString &key) { return TouchedKeys(false, {key}); }

    [[nodiscard]] bool isAll() const { return _all; }
    [[nodiscard]] bool isEmpty() const { return !_all && _keys.isEmpty(); }
    /// The touched keys; meaningless when `isAll`.
    [[nodiscard]] const QSet<QString> &keys() const { return _keys; }
    [[nodiscard]] bool contains(const QString &key) const { return _all || _keys.contains(key); }

    /// Adds what `other` touched.
    void add(const TouchedKeys &other)
    {
        if (_all)
            return;
        if (other._all) {
            _all = true;
            _keys.clear();
            return;
        }
        _keys.unite(other._keys);
    }
    void add(const QString &key)
    {
        if (!_all)
            _keys.insert(key);
    }

    friend bool operator==(const TouchedKeys &, const TouchedKeys &) = default;

private:
    TouchedKeys(bool all, QSet<QString> keys) : _all(all), _keys(std::move(keys)) {}

    bool _all = true;
    QSet<QString> _keys;
};

} // namespace vintor
