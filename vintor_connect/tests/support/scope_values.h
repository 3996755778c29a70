#pragma once

// What a test world builds by hand from a feature's holders (a controller, a service, the
// views' faces), owned with the state scope whose holders they read.
#include "state_scope.h"

#include <QObject>

#include <memory>
#include <vector>

namespace scope_values {

/// Keeps the values given for as long as the scope: they are released newest first as the
/// scope starts to dispose (its `disposing`), before the scope's own holders they were made
/// from, and at the latest when this goes.
class ScopeValues
{
public:
    explicit ScopeValues(vintor::StateScope &scope)
    {
        QObject::connect(&scope, &vintor::StateScope::disposing, &_context, [this] { release(); });
    }
    ~ScopeValues() { release(); }
    ScopeValues(const ScopeValues &) = delete;
    ScopeValues &operator=(const ScopeValues &) = delete;

    /// Takes `value` and gives it back.
    template <typename T> T *keep(std::unique_ptr<T> value)
    {
        T *raw = value.get();
        _values.push_back(std::shared_ptr<T>(std::move(value)));
        return raw;
    }
    void release()
    {
        while (!_values.empty())
            _values.pop_back();
    }

private:
    QObject _context;
    std::vector<std::shared_ptr<void>> _values;
};

} // namespace scope_values
