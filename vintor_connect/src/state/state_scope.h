#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vintor {

class StateScope;

/// A global accessor of one value of the application's state scope (an observable holder, a
/// service, the SIP engine…). The value is created by `read` the first time it is read in a
/// scope and lives until the scope is destroyed.
template <typename T> class Provider
{
public:
    using Create = std::function<std::unique_ptr<T>(StateScope &)>;
    explicit Provider(Create create) : _create(std::move(create)) {}
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    /// The scope's value, created on first read.
    T *read(StateScope &scope) const;
    /// Installs a value in place of the one `read` would create (tests; composition).
    /// Only before the first read.
    void overrideWith(StateScope &scope, std::unique_ptr<T> value) const;
    /// Makes the scope's value with `create` in place of the provider's own way, on its first
    /// read (the composition's platform parts and its wiring across features, from a
    /// `StateScope::Setup`). Only before the first read; a value installed with `overrideWith`
    /// still comes first.
    void makeWith(StateScope &scope, Create create) const;

private:
    Create _create;
};

/// Owns the application's state: every value reached through a `Provider`. Values are
/// destroyed with the scope, in the reverse order of their creation, so that a holder created
/// from another never outlives it. Runs on the event loop's thread only.
class StateScope : public QObject
{
    Q_OBJECT
public:
    explicit StateScope(QObject *parent = nullptr);
    ~StateScope() override;

    /// Destroys every value now (the shell's exit); reads afterwards create new ones.
    void dispose();
    [[nodiscard]] bool isDisposing() const { return _disposing; }

    /// The application's scope, while one exists (the first created).
    static StateScope *instance();

    /// What every scope gets as it is made, before any read: a program's composition registers
    /// one (a static object of its own) that installs its platform parts and its wiring with
    /// `Provider::makeWith`. Registered before the first scope is made; never removed.
    class Setup
    {
    public:
        explicit Setup(void (*setUp)(StateScope &scope));
    };

    template <typename T> friend class Provider;

Q_SIGNALS:
    /// Emitted before the values are destroyed.
    void disposing();

private:
    struct Entry
    {
        std::shared_ptr<void> value;
    };
    void *find(const void *key) const;
    void *insert(const void *key, std::shared_ptr<void> value);
    /// The `Provider<T>::Create` installed with `makeWith` for the provider `key`, or null.
    [[nodiscard]] const void *makerOf(const void *key) const;

    std::unordered_map<const void *, size_t> _index;
    std::vector<std::pair<const void *, Entry>> _entries; // creation order
    // Kept across `dispose`: the values made again afterwards are made the same way.
    std::unordered_map<const void *, std::shared_ptr<const void>> _makers;
    bool _disposing = false;
};

template <typename T> T *Provider<T>::read(StateScope &scope) const
{
    if (void *existing = scope.find(this))
        return static_cast<T *>(existing);
    const auto *maker = static_cast<const Create *>(scope.makerOf(this));
    std::unique_ptr<T> created = maker ? (*maker)(scope) : _create(scope);
    // A value's creation may have read (and created) this provider already.
    if (void *existing = scope.find(this))
        return static_cast<T *>(existing);
    return static_cast<T *>(scope.insert(this, std::shared_ptr<T>(std::move(created))));
}

template <typename T>
void Provider<T>::overrideWith(StateScope &scope, std::unique_ptr<T> value) const
{
    Q_ASSERT(!scope.find(this));
    scope.insert(this, std::shared_ptr<T>(std::move(value)));
}

template <typename T> void Provider<T>::makeWith(StateScope &scope, Create create) const
{
    Q_ASSERT(!scope.find(this));
    scope._makers[this] = std::make_shared<const Create>(std::move(create));
}

} // namespace vintor
