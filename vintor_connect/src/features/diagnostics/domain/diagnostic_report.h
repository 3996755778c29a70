#pragma once

#include "features/diagnostics/domain/diagnostic_entry.h"
#include "features/diagnostics/domain/health_check.h"
#include "sip_types.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What the diagnostic report is made of.
struct DiagnosticReportInputs
{
    QString version;
    QString platform;
    QDateTime sessionStart;
    QDateTime exportedAt;
    bool plainPasswords = false;
    /// None when the checks could not be computed: the "Estado" section is left out.
    std::optional<QList<HealthCheck>> checks;
    QList<SipAccount> lines;
    QMap<QString, RegistrationState> registrations;
    QList<DiagnosticEntry> entries;
    /// The engine's log files of this run, already read; none when there are none.
    std::optional<QString> engineLog;
    /// Every password the program held this run; none of them may appear in the report.
    QStringList passwords;
};

/// The report's text, line by line, every line ending in a line feed, with the engine log's
/// authorization headers and every password hidden.
[[nodiscard]] QString buildDiagnosticReport(const DiagnosticReportInputs &inputs);

/// `text` with every form of each password of 4 characters or more that the program or its
/// libraries may have written replaced by "********": as typed, escaped inside a JSON string
/// or for XML (each quote raw or escaped, as the writers differ), percent-encoded in a URL's
/// user part, a SIP URI or a form (the escapes' hex digits in either case), and the base64 of
/// "user:password" for each of `users`, and for any user where the password fills two of
/// base64's groups or more. Every Basic authorization's credentials are hidden too, whoever
/// the user. Shorter passwords are left: hiding every occurrence of so short a text would
/// change unrelated parts of the report.
[[nodiscard]] QString redactSecrets(QString text, const QStringList &passwords,
                                    const QStringList &users = {});

/// "vintor-connect-diagnostico-YYYYMMDD-HHmm.txt" for the local time `at`.
[[nodiscard]] QString diagnosticReportFileName(const QDateTime &at);

} // namespace vintor
