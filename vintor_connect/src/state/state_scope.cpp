#include "state_scope.h"

namespace vintor {

namespace {
QPointer<StateScope> g_scope;

// A function's own static, so that a setup registered from another file's static object finds
// it made, whatever the order the files' statics are made in.
std::vector<void (*)(StateScope &)> &setups()
{
    static std::vector<void (*)(StateScope &)> all;
    return all;
}
} // namespace

StateScope::Setup::Setup(void (*setUp)(StateScope &scope))
{
    setups().push_back(setUp);
}

StateScope::StateScope(QObject *parent) : QObject(parent)
{
    if (!g_scope)
        g_scope = this;
    for (const auto setUp : setups())
        setUp(*this);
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

const void *StateScope::makerOf(const void *key) const
{
    const auto it = _makers.find(key);
    return it == _makers.end() ? nullptr : it->second.get();
}

void *StateScope::insert(const void *key, std::shared_ptr<void> value)
{
    void *raw = value.get();
    _index[key] = _entries.size();
    _entries.push_back({key, Entry{std::move(value)}});
    return raw;
}

} // namespace vintor
