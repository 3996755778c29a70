#pragma once

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvane {

namespace morvane_async {

/// A one-time result that any number of coroutines on the event-loop thread can wait for.
/// Completing or failing it resumes every waiter in the order it started waiting.
template <typename T>
class SharedCompletion : public std::enable_shared_from_this<SharedCompletion<T>>
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

public:
    static std::shared_ptr<SharedCompletion> create()
    {
        return std::shared_ptr<SharedCompletion>(new SharedCompletion());
    }

    template <typename... Args> void complete(Args &&...value)
    {
        if (_done)
            return;
        if constexpr (std::is_void_v<T>)
            _value.emplace(true);
        else
            _value.emplace(std::forward<Args>(value)...);
        finish();
    }

    void fail(std::exception_ptr error)
    {
        if (_done)
            return;
        _error = std::move(error);
        finish();
    }

    [[nodiscard]] bool isDone() const { return _done; }

    struct Awaiter
    {
        std::shared_ptr<SharedCompletion> state;
        bool await_ready() const noexcept { return state->_done; }
        void await_suspend(std::coroutine_handle<> waiter) { state->_waiters.push_back(waiter); }
        T await_resume() const
        {
            if (state->_error)
                std::rethrow_exception(state->_error);
            if constexpr (!std::is_void_v<T>)
                return *state->_value;
        }
    };

    /// Waits for the result; rethrows the failure.
    Awaiter wait() { return Awaiter{this->shared_from_this()}; }

private:
    SharedCompletion() = default;

    void finish()
    {
        _done = true;
        auto keepAlive = this->shared_from_this();
        const auto waiters = std::exchange(_waiters, {});
        for (auto waiter : waiters)
            waiter.resume();
    }

    bool _done = false;
    std::optional<Stored> _value;
    std::exception_ptr _error;
    std::vector<std::coroutine_handle<>> _waiters;
};

/// A first-come-first-served lock for coroutines on one thread: holders run one after another
/// in the order they asked.
class FifoLock
{
public:
    class Guard
    {
    public:
        explicit Guard(FifoLock *lock) : _lock(lock) {}
        Guard(Guard &&other) noexcept : _lock(std::exchange(other._lock, nullptr)) {}
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        Guard &operator=(Guard &&) = delete;
        ~Guard()
        {
            if (_lock)
                _lock->unlock();
        }

    private:
        FifoLock *_lock;
    };

    struct Awaiter
    {
        FifoLock *lock;
        bool await_ready() const noexcept
        {
            if (lock->_locked)
                return false;
            lock->_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { lock->_waiters.push_back(waiter); }
        Guard await_resume() const { return Guard(lock); }
    };

    /// Waits for the turn; the returned guard releases the lock when it goes.
    Awaiter acquire() { return Awaiter{this}; }

private:
    void unlock()
    {
        if (_waiters.empty()) {
            _locked = false;
            return;
        }
        // Ownership passes straight to the next waiter, so nobody can jump the queue.
        auto next = _waiters.front();
        _waiters.pop_front();
        next.resume();
    }

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};

} // namespace morvane_async

} // namespace morvane
