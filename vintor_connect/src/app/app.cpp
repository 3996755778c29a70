#include "app/app.h"

#include "app/composition.h"
#include "core/detach.h"

#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/audio/data/audio_routing_service.h"
#include "features/autoanswer/data/auto_answer_service.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/data/log_categories.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "features/shell/domain/vintor_theme.h"
#include "features/shell/presentation/app_frame.h"
#include "features/shell/presentation/shell_controller.h"

#include <vengine/engine.h>

#include <QCoroSignal>
#include <QCoroTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include "vintor_namespace.h"

namespace vintor {

namespace {

QPointer<App> runningApp;

/// The lines wait for the first frame, but never longer than this.
constexpr int firstFrameWait = 500;

} // namespace

App::App(QObject *parent) : QObject(parent), _scope(std::make_unique<StateScope>())
{
    if (!runningApp)
        runningApp = this;
}

App::~App()
{
    _scope.reset();
}

App *App::instance()
{
    return runningApp.data();
}

void App::start()
{
    if (_started)
        return;
    _started = true;
    StateScope &scope = *_scope;
    // The order is the dependency order: each holder finds what it is built from already
    // made, and the scope tears them down newest first.
    sipEngineProvider.read(scope);
    automatedCallsProvider.read(scope);
    silentCallsProvider.read(scope);
    callMuteDefaultsProvider.read(scope);
    sipControllerProvider.read(scope);
    centralsProvider.read(scope);
    centralFilterProvider.read(scope);
    accountRepositoryProvider.read(scope);
    plainPasswordStorageProvider.read(scope);
    accountsProvider.read(scope);
    selectedCallAccountIdProvider.read(scope);
    callAccountProvider.read(scope);
    // The views read the theme once, so it is the program's before the first of them.
    morvane::MorvaneThemeManager::shared()->setFrameTheme(
        vintorTheme(morvane::MorvaneThemes::glacierSky()));
    readQmlFaces(scope);
    // The background services and the lines' bootstrap once the window has drawn its first
    // frame (the splash's), so that the lines register while the splash is shown and nothing
    // the SIP engine's thread loads meanwhile (liblinphone's libraries) holds that frame up;
    // without a window, on the next turn. A window that draws nothing is waited for only so
    // long.
    const auto startLines = [this] {
        if (!_exiting)
            shellControllerProvider.read(*_scope)->startLines();
    };
    auto *engine = qobject_cast<vengine::Engine *>(parent());
    if (QQuickWindow *window = engine ? engine->window() : nullptr) {
        new AppFrame(window, engine->qmlEngine(), this);
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this, startLines] { QTimer::singleShot(0, this, startLines); },
            Qt::SingleShotConnection);
        QTimer::singleShot(firstFrameWait, this, startLines);
    } else {
        QTimer::singleShot(0, this, startLines);
    }
}

QCoro::Task<> App::exit()
{
    if (_exited)
        co_return;
    if (_exiting) {
        co_await qCoro(this, &App::exited);
        co_return;
    }
    _exiting = true;
    auto exitTask = _exit();
    co_await exitTask;
}

QCoro::Task<vengine::ExitResponse> App::answerExitRequest()
{
    auto exiting = exit();
    co_await exiting;
    co_return vengine::ExitResponse::exit;
}

QCoro::Task<> App::_exit()
{
    QPointer<App> self(this);
    qCInfo(lcApp).noquote() << QStringLiteral("Cerrando");
    SipEngine *engine = sipEngineProvider.read(*_scope);
    // The engine's shutdown unregisters every line; it gets a bounded time and no say over
    // whether the application quits. The gate fires at the bound, or on the turn after the
    // engine is done, whichever comes first.
    QTimer gate;
    gate.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the engine gets its whole time.
    gate.setTimerType(Qt::PreciseTimer);
    gate.start(engineDisposeBound);
    auto disposeTask = [](SipEngine *engine) -> QCoro::Task<> {
        try {
            auto dispose = engine->dispose();
            co_await dispose;
        } catch (...) {
            // A failing shutdown must not keep the application from quitting; it is logged.
            reportDetachedError(QStringLiteral("Cierre del motor SIP"), std::current_exception());
        }
    }(engine);
    QCoro::connect(std::move(disposeTask), &gate, [&gate] { gate.start(0); });
    co_await qCoro(&gate, &QTimer::timeout);
    if (!self)
        co_return;
    // The calls the engine's shutdown ended (one that rang as the user quit) are written to
    // the history before the scope goes, within a bound of their own.
    QTimer written;
    written.setSingleShot(true);
    written.setTimerType(Qt::PreciseTimer);
    written.start(historyWriteBound);
    auto settleTask = callHistoryProvider.read(*_scope)->settle();
    QCoro::connect(std::move(settleTask), &written, [&written] { written.start(0); });
    co_await qCoro(&written, &QTimer::timeout);
    if (!self)
        co_return;
    _scope->dispose();
    _exited = true;
    Q_EMIT exited();
}

} // namespace vintor
