#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vhost {

/// Turns SIGTERM and SIGINT into a request to exit on the event loop. The signal handler only
/// writes one byte into a pipe (all it may safely do); a notifier on the pipe's other end
/// reports each signal on the main thread. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    /// Puts the default handlers back.
    ~TerminationSignals() override;

    /// False when the pipe or the handlers could not be set up; the signals then keep their
    /// default action (the process ends at once).
    [[nodiscard]] bool isActive() const { return _active; }

Q_SIGNALS:
    /// A termination signal arrived; `signalNumber` is SIGTERM or SIGINT.
    void received(int signalNumber);

private:
    void drain();

    bool _active = false;
    std::unique_ptr<QSocketNotifier> _notifier;
};

} // namespace vhost
