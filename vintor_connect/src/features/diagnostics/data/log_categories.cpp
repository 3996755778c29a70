#include "features/diagnostics/data/log_categories.h"

#include "features/diagnostics/data/diagnostic_log.h"

#include <QCoreApplication>

#include <atomic>
#include <cstring>

#include "vintor_namespace.h"

namespace vintor {

Q_LOGGING_CATEGORY(lcApp, "vintor.app")
Q_LOGGING_CATEGORY(lcAccounts, "vintor.accounts")
Q_LOGGING_CATEGORY(lcSip, "vintor.sip")
Q_LOGGING_CATEGORY(lcAudio, "vintor.audio")
Q_LOGGING_CATEGORY(lcAutoAnswer, "vintor.autoanswer")
Q_LOGGING_CATEGORY(lcCentrals, "vintor.centrals")
Q_LOGGING_CATEGORY(lcContacts, "vintor.contacts")
Q_LOGGING_CATEGORY(lcFeatureCodes, "vintor.codes")
Q_LOGGING_CATEGORY(lcHistory, "vintor.history")
Q_LOGGING_CATEGORY(lcKeyboard, "vintor.keyboard")
Q_LOGGING_CATEGORY(lcLines, "vintor.lines")
Q_LOGGING_CATEGORY(lcShell, "vintor.shell")
Q_LOGGING_CATEGORY(lcTray, "vintor.tray")

namespace {

struct Subsystem
{
    const char *category;
    /// The tag of its debug and info lines; "App" when none.
    const char *tag;
    /// What its lines start with in the log; nothing when none.
    const char *prefix;
    /// Whether its lines also go on to the handler before the log's (the terminal, the
    /// session's journal). The session's events (registrations, calls with the callers'
    /// numbers, failed saves) stay in the log, which lives in memory only.
    bool passedOn;
};

// The names the log gives the features are the ones users and support know from earlier logs.
constexpr Subsystem subsystems[] = {
    {"vintor.app", nullptr, nullptr, false},
    {"vintor.accounts", nullptr, nullptr, false},
    {"vintor.sip", "SIP", nullptr, false},
    {"vintor.audio", nullptr, "[Vintor Audio] ", true},
    {"vintor.autoanswer", nullptr, "[Vintor Contestador] ", true},
    {"vintor.centrals", nullptr, "[Vintor Centrales] ", true},
    {"vintor.contacts", nullptr, "[Vintor Agenda] ", true},
    {"vintor.codes", nullptr, "[Vintor Códigos] ", true},
    {"vintor.history", nullptr, "[Vintor History] ", true},
    {"vintor.keyboard", nullptr, "[Vintor Teclado] ", true},
    {"vintor.lines", nullptr, "[Vintor Líneas] ", true},
    {"vintor.shell", nullptr, nullptr, true},
    {"vintor.tray", nullptr, "[Vintor Bandeja] ", true},
};

const Subsystem *subsystemOf(const char *category)
{
    if (!category)
        return nullptr;
    for (const Subsystem &subsystem : subsystems) {
        if (std::strcmp(category, subsystem.category) == 0)
            return &subsystem;
    }
    return nullptr;
}

DiagnosticLine lineOf(QtMsgType type, const Subsystem *subsystem, const QString &message)
{
    DiagnosticLine line{QStringLiteral("App"), message};
    if (type != QtDebugMsg && type != QtInfoMsg)
        line.tag = QStringLiteral("Error");
    else if (subsystem && subsystem->tag)
        line.tag = QString::fromUtf8(subsystem->tag);
    if (subsystem && subsystem->prefix)
        line.message = QString::fromUtf8(subsystem->prefix) + message;
    return line;
}

std::atomic<QtMessageHandler> previousHandler{nullptr};
std::atomic<bool> collectingAll{false};

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A line printed while the log takes one (the log itself never prints, but a listener
    // might) is passed on without being logged again. One that comes back while the line is
    // passed on (a handler installed after the log's that passes lines on, and that the log's
    // was installed over again) has been taken and passed on already.
    static thread_local bool adding = false;
    static thread_local bool passingOn = false;
    if (passingOn)
        return;
    const Subsystem *subsystem = subsystemOf(context.category);
    if (!adding && !message.isNull() && (subsystem || collectingAll)) {
        adding = true;
        const DiagnosticLine line = lineOf(type, subsystem, message);
        logDiagnostic(line.tag, line.message);
        adding = false;
        if (subsystem && !subsystem->passedOn)
            return;
    }
    if (const QtMessageHandler previous = previousHandler) {
        passingOn = true;
        previous(type, context, message);
        passingOn = false;
    }
}

void collectOurCategories()
{
    collectPrintedLines(PrintedLines::ofOurCategories);
}

} // namespace

// Our categories' lines reach the log from the start, wherever they are printed (also in a
// holder's test, with no program around it).
Q_COREAPP_STARTUP_FUNCTION(collectOurCategories)

DiagnosticLine diagnosticLineFor(QtMsgType type, const char *category, const QString &message)
{
    return lineOf(type, subsystemOf(category), message);
}

void collectPrintedLines(PrintedLines which)
{
    collectingAll = which == PrintedLines::all;
    const QtMessageHandler current = qInstallMessageHandler(&collect);
    if (current != &collect)
        previousHandler = current;
}

void stopCollectingPrintedLines()
{
    collectingAll = false;
    qInstallMessageHandler(previousHandler.exchange(nullptr));
}

} // namespace vintor
