#pragma once

#include <QObject>

#include <utility>

namespace vintor {

/// The change signal of every `ValueHolder`.
class ValueHolderBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void stateChanged();
};

/// An observable value kept in memory only, starting at `initial`: a filter, a query, a
/// request from one feature to another, a switch such as whether the calls overlay is open.
template <typename T> class ValueHolder : public ValueHolderBase
{
public:
    explicit ValueHolder(T initial = T{}, QObject *parent = nullptr)
        : ValueHolderBase(parent), _state(std::move(initial))
    {
    }

    [[nodiscard]] const T &state() const { return _state; }
    /// Signals only when the value changes.
    void set(T next)
    {
        if (next == _state)
            return;
        _state = std::move(next);
        Q_EMIT stateChanged();
    }

private:
    T _state;
};

} // namespace vintor
