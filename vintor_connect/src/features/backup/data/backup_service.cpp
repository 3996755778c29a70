/*
 * Exports the configuration as one JSON text and imports it back into the holders of centrals,
 * lines, contacts and feature codes. An import stores the sections one after another in that
 * order, because lines take their connection from centrals already stored. Along the way it finds
 * lines whose server changes and drops their saved passwords, so that a password is not sent to a
 * different server. The holders work asynchronously, so the coroutines check after waiting that
 * the service still exists before they touch its members.
 */
#include "features/backup/data/backup_service.h"

#include "features/account/account.h"
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/contacts/contacts.h"

#include <QDateTime>
#include <QHash>

#include "vintor_namespace.h"

namespace vintor {

// Awaited tasks are named locals first: GCC 12 can destroy temporaries of a co_await
// expression twice.

namespace {

/// Where a line registers: what a password is given to.
bool sameServer(const SipAccount &a, const QString &domain, int port, SipTransport transport)
{
    // Host names ignore case, and stray spaces do not count, so " PBX.local" equals "pbx.local".
    // The port and the transport must match exactly: the same host and port over UDP and over TCP
    // are two servers.
    return a.domain().trimmed().compare(domain.trimmed(), Qt::CaseInsensitive) == 0 &&
           a.port() == port && a.transport() == transport;
}

bool sameServer(const SipAccount &a, const SipAccount &b)
{
    return sameServer(a, b.domain(), b.port(), b.transport());
}

bool sameServer(const Central &a, const Central &b)
{
    return a.domain().trimmed().compare(b.domain().trimmed(), Qt::CaseInsensitive) == 0 &&
           a.port() == b.port() && a.transport() == b.transport();
}

} // namespace

int BackupCounts::of(BackupPart part) const
{
    switch (part) {
    case BackupPart::centrals:
        return centrals;
    case BackupPart::accounts:
        return accounts;
    case BackupPart::contacts:
        return contacts;
    case BackupPart::featureCodes:
        return featureCodes;
    }
    // Reached for a value outside the enumerators; the switch has no default, so the compiler can
    // warn when a new part is not handled.
    return 0;
}

BackupService::BackupService(Sources sources, QObject *parent)
    : QObject(parent), _accounts(&sources.accounts), _centrals(&sources.centrals),
      _contacts(&sources.contacts), _featureCodes(&sources.featureCodes)
{
}

BackupCounts BackupService::counts() const
{
    BackupCounts counts;
    // A holder that is gone counts as empty.
    counts.centrals = _centrals ? int(_centrals->state().size()) : 0;
    counts.accounts = _accounts ? int(_accounts->state().size()) : 0;
    counts.contacts = _contacts ? int(_contacts->state().size()) : 0;
    counts.featureCodes = _featureCodes ? int(_featureCodes->state().size()) : 0;
    return counts;
}

QCoro::Task<QString> BackupService::exportText(QSet<BackupPart> chosen, bool passwords)
{
    QPointer<BackupService> self(this);
    // An empty optional means the section was not chosen, while a chosen section without entries
    // is passed to the encoder as an empty list. The three sections below follow the same rule.
    std::optional<QList<AccountBackup>> accounts;
    if (chosen.contains(BackupPart::accounts) && _accounts) {
        // Works on a copy of the list, so a change to the accounts during the waits below does not
        // disturb the loop.
        const QList<SipAccountModel> lines = _accounts->state();
        accounts.emplace();
        for (const SipAccountModel &line : lines) {
            std::optional<QString> password;
            if (passwords && _accounts) {
                auto reading = _accounts->savedPassword(line.id());
                password = co_await reading;
                // The service may have been destroyed during the wait. The local pointer tells
                // this without touching a member.
                if (!self)
                    co_return QString();
                // An empty saved password is exported as no password.
                if (password && password->isEmpty())
                    password.reset();
            }
            accounts->append(AccountBackup{line, password});
        }
    }
    std::optional<QList<Central>> centrals;
    if (chosen.contains(BackupPart::centrals) && _centrals)
        centrals = _centrals->state();
    std::optional<QList<Contact>> contacts;
    if (chosen.contains(BackupPart::contacts) && _contacts)
        contacts = _contacts->state();
    std::optional<QList<FeatureCode>> codes;
    if (chosen.contains(BackupPart::featureCodes) && _featureCodes)
        codes = _featureCodes->state();
    co_return BackupCodec::encode(accounts, centrals, contacts, codes);
}

// Finds the lines that have a saved password and belong to a central about to change its server.
// It must run before the centrals are imported, because it compares the incoming ones with those
// still stored.
QCoro::Task<QList<SipAccountModel>> BackupService::linesOfMovedCentrals(QList<Central> imported)
{
    QPointer<BackupService> self(this);
    QList<SipAccountModel> moving;
    for (const Central &central : imported) {
        if (!_centrals || !_accounts)
            co_return moving;
        const std::optional<Central> stored = _centrals->byId(central.id());
        // A central that is not stored yet moves nothing, and neither does one whose domain, port
        // and transport stay the same, for example when just its name changes.
        if (!stored || sameServer(*stored, central))
            continue;
        const QList<SipAccountModel> lines = _accounts->state();
        for (const SipAccountModel &line : lines) {
            if (line.centralId() != central.id() || !_accounts)
                continue;
            auto reading = _accounts->savedPassword(line.id());
            const std::optional<QString> password = co_await reading;
            if (!self || !_accounts)
                co_return moving;
            // Without a saved password there is nothing to forget and nothing to ask the user for
            // again.
            if (password && !password->isEmpty())
                moving.append(line);
        }
    }
    co_return moving;
}

QCoro::Task<QStringList> BackupService::forgetPasswords(QList<SipAccountModel> lines)
{
    QPointer<BackupService> self(this);
    QStringList forgotten;
    for (const SipAccountModel &line : lines) {
        if (!_accounts)
            co_return forgotten;
        auto forgetting = _accounts->forgetPassword(line.id());
        const Result<void> outcome = co_await forgetting;
        if (!self)
            co_return forgotten;
        // Titles and not ids, because the list ends up in the message shown to the user.
        if (outcome.isSuccess())
            forgotten.append(line.account().title());
    }
    co_return forgotten;
}

// Answers the ids of stored lines whose server would change on import while an old password is
// saved. The lines must already have their central applied, or the comparison would use the wrong
// server. The set is taken by reference across the waits, so the caller keeps it alive.
QCoro::Task<QStringList> BackupService::movedLines(QList<SipAccountModel> lines,
                                                   const QSet<QString> &carried)
{
    QPointer<BackupService> self(this);
    QStringList moved;
    for (const SipAccountModel &line : lines) {
        // The import brings a password for this line, so the old one is not carried over to the
        // new server.
        if (carried.contains(line.id()) || !_accounts)
            continue;
        const std::optional<SipAccountModel> stored = _accounts->byId(line.id());
        // A line that is not stored yet has no earlier server to move from.
        if (!stored || sameServer(stored->account(), line.account()))
            continue;
        auto reading = _accounts->savedPassword(line.id());
        const std::optional<QString> password = co_await reading;
        if (!self)
            co_return moved;
        if (password && !password->isEmpty())
            moved.append(line.id());
    }
    co_return moved;
}

// Imports the chosen sections that the document holds. With `replace` false, incoming lines are
// also compared with the stored ones. An error ends the import at that section, and the sections
// stored before it stay stored.
QCoro::Task<BackupImportOutcome> BackupService::importData(BackupData data, QSet<BackupPart> chosen,
                                                           bool passwords, bool replace)
{
    QPointer<BackupService> self(this);
    // Captures nothing, so it can still be called after the service has been destroyed.
    const auto ended = [] {
        return BackupImportOutcome{
            BackupImportOutcome::Kind::error, QStringLiteral("La importación quedó a medias"), {}};
    };
    QStringList texts;
    // Titles of lines that lost their password, gathered from the centrals step and from the lines
    // step.
    QStringList needPassword;
    const bool linesChosen = chosen.contains(BackupPart::accounts) && data.accounts;
    const bool passwordsImported = passwords && linesChosen;

    if (chosen.contains(BackupPart::centrals) && data.centrals) {
        const QList<Central> imported = *data.centrals;
        // Found while the lines' old connection is still known; forgotten only once the new
        // centrals are stored, so that an import that fails changes nothing.
        auto finding = linesOfMovedCentrals(imported);
        const QList<SipAccountModel> moving = co_await finding;
        if (!self || !_centrals || !_accounts)
            co_return ended();
        auto importing = _centrals->import(imported, replace);
        const Result<int> n = co_await importing;
        if (!self || !_accounts)
            co_return ended();
        // No password has been forgotten yet at this point, so the lines can still register as
        // before.
        if (n.isError())
            co_return BackupImportOutcome{
                BackupImportOutcome::Kind::error, n.failure().message(), {}};
        auto forgetting = forgetPasswords(moving);
        needPassword += co_await forgetting;
        if (!self || !_accounts)
            co_return ended();
        texts.append(QString::number(n.value()) + QStringLiteral(" centrales"));
        for (const Central &central : imported) {
            // Lines already stored take over the connection of their updated central, even when
            // the import brings no lines.
            auto applying = _accounts->applyCentral(central);
            co_await applying;
            if (!self || !_accounts)
                co_return ended();
        }
        auto assigning = _accounts->assignMissingCentrals();
        co_await assigning;
        if (!self)
            co_return ended();
    }

    if (linesChosen && _accounts && _centrals) {
        QList<SipAccountModel> lines;
        QHash<QString, QString> secrets;
        for (const AccountBackup &backup : std::as_const(*data.accounts)) {
            const SipAccountModel &line = backup.account;
            // A line that names a known central registers where that central says.
            const std::optional<Central> central = _centrals->byId(line.centralId());
            const SipAccount account = central ? central->applyTo(line.account()) : line.account();
            // Just the connection comes from the central; the link to it, the automatic
            // registration and the dates stay as the document has them.
            lines.append(SipAccountModel(account, line.autoRegister(), line.centralId(),
                                         line.createdAt(), line.updatedAt()));
            // Without an entry here the line is imported with no password from the document. The
            // keys also tell movedLines which lines to skip.
            if (passwordsImported && backup.password)
                secrets.insert(line.id(), *backup.password);
        }
        if (!replace) {
            const QSet<QString> carried(secrets.keyBegin(), secrets.keyEnd());
            auto checking = movedLines(lines, carried);
            const QStringList moved = co_await checking;
            if (!self || !_accounts)
                co_return ended();
            for (const QString &id : moved) {
                // An empty secret is entered for the moved line, which sets it apart from lines
                // with no entry at all.
                secrets.insert(id, QString());
                // The title is read before the import, so the warning names the line as the user
                // knew it until now.
                if (const auto stored = _accounts->byId(id))
                    needPassword.append(stored->account().title());
            }
        }
        auto importing = _accounts->import(lines, secrets, replace);
        const Result<int> imported = co_await importing;
        if (!self)
            co_return ended();
        if (imported.isError())
            co_return BackupImportOutcome{
                BackupImportOutcome::Kind::error, imported.failure().message(), {}};
        texts.append(QString::number(imported.value()) + QStringLiteral(" cuentas"));
    }

    if (chosen.contains(BackupPart::contacts) && data.contacts && _contacts) {
        auto importing = _contacts->import(*data.contacts, replace);
        const Result<int> imported = co_await importing;
        if (!self)
            co_return ended();
        // The error still carries the titles gathered so far, because those passwords are already
        // gone even though this section failed.
        if (imported.isError())
            co_return BackupImportOutcome{BackupImportOutcome::Kind::error,
                                          imported.failure().message(), needPassword};
        texts.append(QString::number(imported.value()) + QStringLiteral(" contactos"));
    }

    if (chosen.contains(BackupPart::featureCodes) && data.featureCodes && _featureCodes) {
        auto importing = _featureCodes->import(*data.featureCodes, replace);
        const Result<int> imported = co_await importing;
        if (!self)
            co_return ended();
        // Contacts may already be stored here; as above, the titles go along with the error.
        if (imported.isError())
            co_return BackupImportOutcome{BackupImportOutcome::Kind::error,
                                          imported.failure().message(), needPassword};
        texts.append(QString::number(imported.value()) + QStringLiteral(" códigos"));
    }

    BackupImportOutcome outcome;
    // Sections appear in the order they were stored, for example "Importado: 2 centrales, 5
    // cuentas."
    outcome.message =
        QStringLiteral("Importado: ") + texts.join(QStringLiteral(", ")) + QLatin1Char('.');
    // Shown when lines were imported without their passwords, either because the caller left them
    // out or because none were asked for.
    if (linesChosen && !passwordsImported)
        outcome.message +=
            QStringLiteral(" Cargá la contraseña de cada cuenta nueva para registrarla.");
    if (!needPassword.isEmpty()) {
        // A line can be found by its central and again on its own, and two lines can share a
        // title; each title is named once.
        needPassword.removeDuplicates();
        outcome.kind = BackupImportOutcome::Kind::warning;
        outcome.message +=
            QStringLiteral(" Cambió la central de ") + needPassword.join(QStringLiteral(", ")) +
            QStringLiteral(": su contraseña no se usa con otro servidor, cargala de nuevo.");
    }
    outcome.needPassword = needPassword;
    co_return outcome;
}

QString BackupService::exportSummary(const BackupCounts &counts, const QSet<BackupPart> &chosen,
                                     bool passwords)
{
    QStringList parts;
    // Follows the fixed order of the parts, since a QSet has no dependable order of its own. Three
    // chosen contacts add their label followed by " (3)".
    for (BackupPart part : allBackupParts()) {
        if (chosen.contains(part))
            parts.append(backupPartLabel(part) + QStringLiteral(" (") +
                         QString::number(counts.of(part)) + QLatin1Char(')'));
    }
    // Passwords belong to lines, so they are mentioned just when the accounts are chosen.
    if (chosen.contains(BackupPart::accounts))
        parts.append(passwords ? QStringLiteral("con contraseñas")
                               : QStringLiteral("sin contraseñas"));
    return parts.join(QStringLiteral(" · "));
}

QString BackupService::exportFileName(const MorvaneDateTime &at)
{
    const qint64 micros = at.instant().time_since_epoch().count();
    // The instant counts microseconds and Qt wants milliseconds: 1700000000123456 becomes
    // 1700000000123. The name shows local time to the minute, so two exports within one minute are
    // offered the same name.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return QStringLiteral("vintor-configuracion-") +
           local.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".json");
}

} // namespace vintor
