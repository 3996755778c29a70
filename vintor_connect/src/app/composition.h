#pragma once

// The composition root's accessors: the values built from more than one feature, or from the
// platform. A feature's public header declares only the accessors the feature defines itself;
// whatever joins two features is defined (and declared) here, and nowhere else.

#include "state_scope.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class AudioDevicesNotifier;
class AudioRoutesNotifier;
class AudioRoutingService;
class AutoAnswerService;
class BuiltInRingtonesNotifier;
class CallAccountNotifier;
class CallHistoryNotifier;
class CallPlacer;
class HealthChecksNotifier;
class CallsIndicator;
class DiagnosticLog;
class FileDialogClient;
class HistoryReadNotifier;
class LineModesService;
class LineStatusesNotifier;
class ShellController;
class TrayService;
class SipController;
class SipEngine;
class VisibleLinesNotifier;
struct LineModeSources;

/// The single SIP engine of the state scope (the platform's), created on first read; disposed
/// when the scope ends.
extern const Provider<SipEngine> sipEngineProvider;
/// The application's call controller over `sipEngineProvider`, with `automatedCallsProvider`
/// and the lines' mute defaults; lives for the whole run.
extern const Provider<SipController> sipControllerProvider;

/// The configured lines (they register through the call controller and are assigned
/// centrals).
extern const Provider<AccountsNotifier> accountsProvider;
/// The account used for outgoing calls, or nothing.
extern const Provider<CallAccountNotifier> callAccountProvider;

/// Each line's resolved profile and its route (it reads the configured lines).
extern const Provider<AudioRoutesNotifier> audioRoutesProvider;
/// The engine's sound devices.
extern const Provider<AudioDevicesNotifier> audioDevicesProvider;
/// The engine's installed built-in ringtones.
extern const Provider<BuiltInRingtonesNotifier> builtInRingtonesProvider;
/// The service keeping the engine supplied with routes, ringtones and call audio settings;
/// runs from the first read.
extern const Provider<AudioRoutingService> audioRoutingServiceProvider;

/// The call history over the scope's SIP engine; recording starts with the first read.
extern const Provider<CallHistoryNotifier> callHistoryProvider;
/// What the user has seen of the history and the voice messages ("vintor_history_read").
extern const Provider<HistoryReadNotifier> historyReadProvider;
/// The history badge's count.
extern const Provider<CallsIndicator> callsIndicatorProvider;

/// The answering machine; runs from the first read.
extern const Provider<AutoAnswerService> autoAnswerServiceProvider;

/// The holders a line's effective mode is made of (the line modes and the answering
/// machine's settings and greetings), read from the scope.
[[nodiscard]] LineModeSources lineModeSources(StateScope &scope);
/// The service carrying out the line modes; runs from the first read.
extern const Provider<LineModesService> lineModesServiceProvider;
/// Every line as shown (account, registration, calls, newest history entry, default mark).
extern const Provider<LineStatusesNotifier> lineStatusesProvider;
/// The lines the list shows, filtered and sorted.
extern const Provider<VisibleLinesNotifier> visibleLinesProvider;

/// The health checks over the lines, their registrations, the password mode, the engine, the
/// sound devices and the notifications; computed while a view watches them.
extern const Provider<HealthChecksNotifier> healthChecksProvider;

/// What the diagnostics screens take from the platform: the session's log they show and
/// report, and where the user saves a report.
struct DiagnosticsPlatform
{
    DiagnosticLog *log = nullptr;
    /// The path chosen for the report (`suggestedName` offered), none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> chooseSavePath;
};
/// The process's log and the program's save dialog, for a text file.
extern const Provider<DiagnosticsPlatform> diagnosticsPlatformProvider;

/// The file dialogs the audio and answering-machine screens open to pick a sound file.
struct SoundFileDialogs
{
    std::shared_ptr<const FileDialogClient> client;
};
/// The program's file dialogs (the host's).
extern const Provider<SoundFileDialogs> soundFileDialogsProvider;

/// Places calls.
extern const Provider<CallPlacer> callPlacerProvider;

/// The tray service over the platform's tray driver; none where the desktop shows no tray
/// (closing the window then quits, as without a tray).
extern const Provider<TrayService> trayServiceProvider;

/// A background service the shell starts by reading its accessor.
struct ShellService
{
    QString name;
    void (*start)(StateScope &scope);
};

/// The background services in the order the shell starts them: the call history (it records
/// every ended call from then on), the answering machine, the audio routing, the line modes, the
/// tray.
[[nodiscard]] const QList<ShellService> &shellServices();

/// The main navigation shell's behaviour over the scope's holders; it starts the services and
/// the accounts' bootstrap when its view starts it.
extern const Provider<ShellController> shellControllerProvider;

/// Creates the QML faces of the holders (one each, in the scope) and hands them to the views
/// as their singletons, with the sources of the objects the views make for themselves. The
/// holders they show are read first.
void readQmlFaces(StateScope &scope);

} // namespace vintor
