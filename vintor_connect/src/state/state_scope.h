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

    std::unordered_map<const void *, size_t> _index;
    std::vector<std::pair<const void *, Entry>> _entries; // creation order
    bool _disposing = false;
};

template <typename T> T *Provider<T>::read(StateScope &scope) const
{
    if (void *existing = scope.find(this))
        return static_cast<T *>(existing);
    std::unique_ptr<T> created = _create(scope);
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

} // namespace vintor
