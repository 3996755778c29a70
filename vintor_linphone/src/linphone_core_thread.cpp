#include "linphone_core_thread.h"

#include "linphone_bindings.h"
#include "linphone_core_session.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace vintor {

namespace {

// Qt events of one turn: continuations of operations, queued completions and due timers. A
// bound keeps a chain of events that post each other from starving the core.
constexpr int kMaxEventRounds = 64;

} // namespace

LinphoneCoreThread::LinphoneCoreThread(SessionFactory factory) : _factory(std::move(factory))
{
    setObjectName(QStringLiteral("liblinphone"));
}

LinphoneCoreThread::~LinphoneCoreThread()
{
    stop();
}

void LinphoneCoreThread::post(Task task)
{
    std::unique_lock lock(_mutex);
    _tasks.push_back(std::move(task));
    _wake(lock);
}

void LinphoneCoreThread::stop()
{
    {
        std::unique_lock lock(_mutex);
        _stopping = true;
        _wake(lock);
    }
    wait();
}

void LinphoneCoreThread::setMainLoop(void *mainLoop, MainLoopCall doLater, MainLoopQuit quit)
{
    std::unique_lock lock(_mutex);
    _mainLoop = mainLoop;
    _doLater = mainLoop ? doLater : nullptr;
    _quit = mainLoop ? quit : nullptr;
}

void LinphoneCoreThread::_wake(std::unique_lock<std::mutex> &)
{
    // The core thread either waits on the condition (no stack yet) or inside the stack's main
    // loop, which a deferred call run there ends.
    _wakeup.notify_one();
    if (_mainLoop && _doLater)
        _doLater(_mainLoop, &LinphoneCoreThread::_quitLoop, this);
}

void LinphoneCoreThread::_quitLoop(void *thread)
{
    // Runs on the core thread, inside the stack's loop.
    auto *self = static_cast<LinphoneCoreThread *>(thread);
    if (self->_mainLoop && self->_quit)
        self->_quit(self->_mainLoop);
}

void LinphoneCoreThread::run()
{
    LinphoneThreadCheck::markCoreThread();
    std::unique_ptr<LinphoneCoreSession> session = _factory();
    QAbstractEventDispatcher *dispatcher = eventDispatcher();
    auto processQtEvents = [&] {
        for (int i = 0; i < kMaxEventRounds; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents))
                break;
        }
    };

    while (true) {
        // Operations for a slice of time, so that many of them (a hundred lines registering)
        // do not keep the core from being stepped.
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < kTaskSliceMs) {
            Task task;
            {
                std::unique_lock lock(_mutex);
                if (_tasks.empty())
                    break;
                task = std::move(_tasks.front());
                _tasks.pop_front();
            }
            task(*session);
        }
        processQtEvents();
        session->step();
        processQtEvents();

        bool stopping = false;
        bool queued = false;
        {
            std::unique_lock lock(_mutex);
            stopping = _stopping;
            queued = !_tasks.empty();
        }
        if (stopping && !queued)
            break;
        if (queued || session->hadCallback())
            continue;
        if (session->mainLoop()) {
            // Returns as soon as a callback, or a deferred call from another thread, ends it;
            // meanwhile the stack reads its sockets and runs its timers.
            session->waitInStack(kIdleTickMs);
            continue;
        }
        std::unique_lock lock(_mutex);
        const int tick = session->nativeCore() ? kFallbackTickMs : kIdleTickMs;
        _wakeup.wait_for(lock, std::chrono::milliseconds(tick),
                         [this] { return _stopping || !_tasks.empty(); });
    }
    {
        std::unique_lock lock(_mutex);
        _mainLoop = nullptr;
        _doLater = nullptr;
        _quit = nullptr;
    }
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace vintor
