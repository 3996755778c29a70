#pragma once

#include "features/diagnostics/data/diagnostics_sources.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class DiagnosticLog;
class HealthChecksNotifier;

/// Asks the user where to save a file of `suggestedName` (plain text, "Texto"): the chosen
/// path, or none when the user cancelled. Throws when the dialog fails.
using SavePathChooser = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;

/// Builds the diagnostic report from the program's current state and saves it.
class DiagnosticReporter
{
public:
    enum class Saved { saved, cancelled };

    DiagnosticReporter(DiagnosticsSources sources, QPointer<HealthChecksNotifier> health,
                       QPointer<DiagnosticLog> log, SavePathChooser chooseSavePath,
                       std::function<QDateTime()> now = {});

    /// The finished report, every password of this run hidden.
    [[nodiscard]] QCoro::Task<QString> report() const;

    /// Builds the report and writes it where the user chooses, readable by the owner only.
    /// Throws when the dialog or the write fails.
    [[nodiscard]] QCoro::Task<Saved> exportReport() const;

private:
    DiagnosticsSources _sources;
    QPointer<HealthChecksNotifier> _health;
    QPointer<DiagnosticLog> _log;
    SavePathChooser _chooseSavePath;
    std::function<QDateTime()> _now;
};

/// Writes `bytes` to `path` (replacing it), the file readable and writable by its owner only.
/// Throws with the reason when it cannot.
void writeOwnerOnlyFile(const QString &path, const QByteArray &bytes);

/// The operating system and its version ("debian 12").
[[nodiscard]] QString platformDescription();

/// The program's version, the configuration's branding `versionText` (what the splash and the
/// settings screen show); empty while the framework is not initialised or none is set.
[[nodiscard]] QString configuredVersion();

} // namespace vintor
