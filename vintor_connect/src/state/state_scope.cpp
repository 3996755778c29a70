#include "state_scope.h"

namespace vintor {

namespace {
QPointer<StateScope> g_scope;
}

StateScope::StateScope(QObject *parent) : QObject(parent)
{
    if (!g_scope)
        g_scope = this;
}

StateScope::~StateScope()
{
    dispose();
}

StateScope *StateScope::instance()
{
    return g_scope.data();
}

void StateScope::dispose()
{
    if (_entries.empty())
        return;
    _disposing = true;
    Q_EMIT disposing();
    // Newest first; each value is released before the ones it was built from.
    while (!_entries.empty()) {
        auto entry = std::move(_entries.back());
        _entries.pop_back();
        _index.erase(entry.first);
        entry.second.value.reset();
    }
    _disposing = false;
}

void *StateScope::find(const void *key) const
{
    const auto it = _index.find(key);
    return it == _index.end() ? nullptr : _entries[it->second].second.value.get();
}

void *StateScope::insert(const void *key, std::shared_ptr<void> value)
{
    void *raw = value.get();
    _index[key] = _entries.size();
    _entries.push_back({key, Entry{std::move(value)}});
    return raw;
}

} // namespace vintor
