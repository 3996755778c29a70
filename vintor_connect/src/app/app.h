#pragma once

#include "state_scope.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vengine {
enum class ExitResponse;
}

namespace vintor {

/// The application itself: owns the state scope that every holder and service lives in,
/// starts the core in one fixed order and runs the one exit path. Created once by the
/// library's entry; lives until the process ends.
class App : public QObject
{
    Q_OBJECT
public:
    explicit App(QObject *parent = nullptr);
    ~App() override;

    /// The running application, while one exists.
    static App *instance();

    [[nodiscard]] StateScope &scope() { return *_scope; }

    /// Reads the holders and services in their start order, then, once the window has drawn
    /// its first frame (on the next loop turn without a window), starts the background
    /// services and the accounts' bootstrap: load the lines and register those marked for it.
    void start();

    /// The exit handler: disposes the SIP engine, waiting at most `engineDisposeBound` (lines
    /// unregister as the engine shuts down), ignoring its errors, then waits at most
    /// `historyWriteBound` for the history's writes, then disposes the scope.
    /// A second call while one runs waits for the same exit.
    QCoro::Task<> exit();

    [[nodiscard]] bool isExiting() const { return _exiting; }

    /// The exit handler as the UI engine calls it for every request to exit (a closed window,
    /// a termination signal, the end of the session, the tray's quit): runs `exit()` and then
    /// answers that the application may exit.
    QCoro::Task<vengine::ExitResponse> answerExitRequest();

    /// The longest the exit waits for the SIP engine.
    static constexpr std::chrono::milliseconds engineDisposeBound{4000};
    /// The longest the exit then waits for the history to write the calls that shutdown ended.
    static constexpr std::chrono::milliseconds historyWriteBound{800};

Q_SIGNALS:
    /// The exit handler finished; the application may quit.
    void exited();

private:
    QCoro::Task<> _exit();

    std::unique_ptr<StateScope> _scope;
    bool _started = false;
    bool _exiting = false;
    bool _exited = false;
};

} // namespace vintor
