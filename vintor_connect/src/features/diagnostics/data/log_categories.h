#pragma once

#include <QLoggingCategory>
#include <QString>

#include "vintor_namespace.h"

namespace vintor {

// The softphone's logging categories, one per subsystem: every line the softphone writes goes
// through one of them (`qCInfo(lcSip)`, `qCDebug(lcAudio)`, `qCWarning(lcLines)`). The
// process's diagnostic log collects them under its tags (`diagnosticLineFor`). A category is
// turned on or off with QT_LOGGING_RULES ("vintor.audio.debug=false").

/// The program's start and exit.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
/// The lines' records: saving them, their passwords.
Q_DECLARE_LOGGING_CATEGORY(lcAccounts)
/// The call controller: registrations, call states and the engine's failed operations.
Q_DECLARE_LOGGING_CATEGORY(lcSip)
/// The audio profiles, ringtones, sound devices and the audio routing.
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
/// The answering machine: its settings, greetings, messages and service.
Q_DECLARE_LOGGING_CATEGORY(lcAutoAnswer)
/// The centrals.
Q_DECLARE_LOGGING_CATEGORY(lcCentrals)
/// The contacts.
Q_DECLARE_LOGGING_CATEGORY(lcContacts)
/// The feature codes.
Q_DECLARE_LOGGING_CATEGORY(lcFeatureCodes)
/// The call history.
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
/// The keyboard: the dial pad's sounds, the last line used per number, the shortcuts.
Q_DECLARE_LOGGING_CATEGORY(lcKeyboard)
/// The lines: their list, modes, mute defaults and the line for calls.
Q_DECLARE_LOGGING_CATEGORY(lcLines)
/// The shell: its sections' and sub-screens' views.
Q_DECLARE_LOGGING_CATEGORY(lcShell)
/// The tray icon.
Q_DECLARE_LOGGING_CATEGORY(lcTray)

/// One printed line as the diagnostic log keeps it.
struct DiagnosticLine
{
    QString tag;
    QString message;

    friend bool operator==(const DiagnosticLine &, const DiagnosticLine &) = default;
};

/// How the diagnostic log files a line printed with `type` in `category` (Qt's name of it;
/// "default" or none for a plain `qDebug`): warnings, critical and fatal lines under "Error";
/// debug and info lines under "SIP" for the call controller's category, under "App" for any
/// other. A line of a feature's category starts with the feature's bracketed name
/// ("[Vintor Audio] "); any other keeps its text.
[[nodiscard]] DiagnosticLine diagnosticLineFor(QtMsgType type, const char *category,
                                               const QString &message);

/// Which printed lines the process's diagnostic log collects.
enum class PrintedLines {
    /// The lines of the softphone's categories above (from the start of the process).
    ofOurCategories,
    /// Every line of the process: also plain `qDebug`s, the framework's, Qt's and QML's.
    all,
};

/// Has the process's diagnostic log collect `which` printed lines, as `diagnosticLineFor`
/// files them, each then passed on to the message handler installed before; the lines of
/// `lcApp`, `lcAccounts` and `lcSip` (the session's events, callers' numbers among them) stay
/// in the log only, which lives in memory. The lines of our categories are collected from the
/// start of the process; call again when another handler may have taken the place of the
/// log's. Any thread.
void collectPrintedLines(PrintedLines which);

/// Stops collecting printed lines (tests): the handler installed before comes back.
void stopCollectingPrintedLines();

} // namespace vintor
