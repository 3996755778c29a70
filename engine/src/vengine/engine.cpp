/*
 * Drives the process's UI engine: it makes the QML engine, the messenger and the plug-in registry,
 * keeps a root item fitted to the window, starts the application's entry and settles exit
 * requests. ViewController makes an Engine, hands it the window, and has it run the entry that
 * AppLoader opened. Window and root may come in either order, because both setters join the two
 * and call fitRoot. An exit request goes from idle to pending, then back to idle on cancel or on
 * to approved, with the answer given on a later turn of the event loop.
 */
#include "vengine/engine.h"

#include "vengine/app_loader.h"

#include <QDebug>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <atomic>

namespace vengine {

namespace {
// Set by the first Engine and cleared only by that same one, so a later Engine does not take its
// place while it lives.
std::atomic<Engine *> g_engine{nullptr};
}

Engine::Engine(QObject *parent)
    : QObject(parent), _qmlEngine(new QQmlEngine(this)), _messenger(new BinaryMessenger(this)),
      _plugins(std::make_unique<PluginRegistry>(_messenger))
{
    Engine *expected = nullptr;
    if (!g_engine.compare_exchange_strong(expected, this))
        qWarning("vengine: a second Engine was created; the first stays the process's engine");
}

Engine::~Engine()
{
    // The root goes first, while instance(), the QML engine and the messenger still exist for the
    // items being destroyed. The plug-in registry, a member, follows, and the QObject children go
    // last.
    delete _root;
    Engine *self = this;
    g_engine.compare_exchange_strong(self, nullptr);
}

Engine *Engine::instance()
{
    return g_engine.load();
}

void Engine::setWindow(QQuickWindow *window)
{
    if (_window == window)
        return;
    // Without this, resizing the old window would go on calling fitRoot.
    if (_window)
        disconnect(_window, nullptr, this, nullptr);
    _window = window;
    if (_window) {
        // Objects made asynchronously (views made ahead) are made in the window's idle time
        // between frames, as a QQuickView would have them.
        if (!_qmlEngine->incubationController())
            _qmlEngine->setIncubationController(_window->incubationController());
        connect(_window, &QWindow::widthChanged, this, &Engine::fitRoot);
        connect(_window, &QWindow::heightChanged, this, &Engine::fitRoot);
        if (_root)
            _root->setParentItem(_window->contentItem());
        fitRoot();
    }
}

void Engine::setRootItem(QQuickItem *item)
{
    // Setting the same item again must stop here, or the delete below would destroy the item about
    // to be shown.
    if (_root == item)
        return;
    delete _root;
    _root = item;
    if (_root && _window)
        _root->setParentItem(_window->contentItem());
    fitRoot();
    Q_EMIT rootItemChanged();
}

void Engine::fitRoot()
{
    if (!_root || !_window)
        return;
    _root->setPosition({0, 0});
    _root->setSize(QSizeF(_window->size()));
}

static bool finishRoot(Engine *engine, QQmlComponent &component)
{
    if (component.isError()) {
        qWarning().noquote() << "vengine: cannot load the root view:" << component.errorString();
        return false;
    }
    QObject *object = component.create();
    // A null object from create() also fails the cast and ends in the branch below, where deleting
    // null does nothing.
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        qWarning().noquote() << "vengine: the root view is not an Item" << component.errorString();
        delete object;
        return false;
    }
    // Keeps the QML garbage collector away from an item that the engine itself deletes, in
    // setRootItem or its destructor.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    engine->setRootItem(item);
    return true;
}

bool Engine::loadRoot(const QUrl &url)
{
    QQmlComponent component(_qmlEngine, url, QQmlComponent::PreferSynchronous);
    return finishRoot(this, component);
}

void Engine::runEntry(int (*entry)(int, char **), const QStringList &arguments)
{
    // Both vectors are members because the entry runs after this call has returned, and its argv
    // must still point at living bytes. For the arguments "app" and "-v", _argv holds three
    // pointers, the last one null, and the entry gets an argc of 2.
    _argStorage.clear();
    _argv.clear();
    for (const auto &a : arguments)
        _argStorage.push_back(a.toLocal8Bit());
    for (auto &a : _argStorage)
        _argv.push_back(a.data());
    _argv.push_back(nullptr);
    QMetaObject::invokeMethod(
        this,
        [this, entry] {
            const int rc = entry(int(_argv.size() - 1), _argv.data());
            if (rc != 0)
                reportEntryFailure(rc, QStringLiteral("the application entry returned %1").arg(rc));
        },
        Qt::QueuedConnection);
}

void Engine::reportEntryFailure(int exitCode, const QString &reason)
{
    qWarning().noquote() << "vengine: the application's start-up failed:" << reason;
    Q_EMIT entryFailed(exitCode != 0 ? exitCode : 1);
}

namespace {

/// Runs the handler to its answer; an error or an exception counts as exit.
QCoro::Task<ExitResponse> askApplication(Engine::ExitRequestHandler handler)
{
    // The call is inside the try as well, since a handler can throw before it has returned a task.
    try {
        auto answering = handler();
        const ExitResponse response = co_await answering;
        co_return response;
    } catch (const std::exception &e) {
        qWarning("vengine: the exit handler failed (%s); exiting anyway", e.what());
    } catch (...) {
        qWarning("vengine: the exit handler failed; exiting anyway");
    }
    co_return ExitResponse::exit;
}

} // namespace

void Engine::setExitRequestHandler(ExitRequestHandler handler)
{
    _exitHandler = std::move(handler);
}

bool Engine::requestExit()
{
    // Of two close events in a row, the first gets true and the second false, so the application
    // is asked once. After approval further requests are refused too.
    if (_exitState != ExitState::idle)
        return false;
    _exitState = ExitState::pending;
    if (!_exitHandler) {
        // Answered on a later turn, as a handler's answer would be: the caller (a close
        // event, a signal notifier) finishes first.
        QMetaObject::invokeMethod(
            this, [this] { answerExit(ExitResponse::exit); }, Qt::QueuedConnection);
        return true;
    }
    // The task gets its own copy of the handler, so setExitRequestHandler may replace the member
    // while an answer is pending.
    QCoro::connect(askApplication(_exitHandler), this, [this](ExitResponse response) {
        // The handler may have answered at once; keep the answer on a later turn all the same.
        QMetaObject::invokeMethod(
            this, [this, response] { answerExit(response); }, Qt::QueuedConnection);
    });
    return true;
}

void Engine::answerExit(ExitResponse response)
{
    if (_exitState != ExitState::pending)
        return;
    if (response == ExitResponse::cancel) {
        _exitState = ExitState::idle;
        Q_EMIT exitCancelled();
        return;
    }
    _exitState = ExitState::approved;
    Q_EMIT exitApproved();
}

ViewController::ViewController(QObject *parent) : QObject(parent), _engine(new Engine(this)) {}

ViewController::~ViewController() = default;

void ViewController::attachToWindow(QQuickWindow *window)
{
    _engine->setWindow(window);
}

bool ViewController::loadApp(const QString &libraryPath, const QStringList &arguments,
                             QString *error)
{
    const auto entry = AppLoader::open(libraryPath, error);
    if (!entry)
        return false;
    // True from here on means only that the entry is queued; a failure of the entry itself arrives
    // later through entryFailed.
    _engine->runEntry(entry, arguments);
    return true;
}

} // namespace vengine
