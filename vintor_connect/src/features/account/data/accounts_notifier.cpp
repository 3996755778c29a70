/*
 * Keeps the list of configured SIP lines in memory and coordinates what happens when one changes:
 * the repository stores it with its password, the centrals supply its connection, and the
 * controller registers it. The operations are coroutines that usually store first, then publish
 * the new list through `setState` or `putLine`, then talk to the controller. Because the notifier,
 * the centrals or the controller may disappear during an await, guarded pointers are tested again
 * afterwards. Registration changes that would disturb a live call are parked by line id in
 * `_afterCalls` and started by `runAfterCalls` when the controller reports new state.
 */
#include "features/account/data/accounts_notifier.h"

#include "core/detach.h"
#include "features/account/domain/central_assignment.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/diagnostics.h"
#include "sip_uri_check.h"

#include <QSet>

#include <utility>
#include <vector>

#include "vintor_namespace.h"

namespace vintor {

namespace {

Result<void> unknown(const QString &message)
{
    return Result<void>::err(UnknownFailure(message));
}

/// The line's error when its stored password could not be read.
QString unreadPasswordMessage(const QString &problem)
{
    return QStringLiteral("No se pudo leer la contraseña: ") + problem;
}

// Gives the log text for what lies behind a failure; one that carries no cause yields the literal
// `null`, so the log line keeps its shape.
QString causeText(const Failure &failure)
{
    return failure.cause() ? describeThrown(failure.cause()) : QStringLiteral("null");
}

/// Whether registering `next` would register the line as `current` already does: the texts
/// that only name or group the line (label, tags) play no part in its registration.
bool sameRegistration(const SipAccount &current, const SipAccount &next)
{
    // Example: two accounts that differ only in their tags compare equal and the line is left
    // alone, while a port going from 5060 to 5061 makes them differ. A field that starts to
    // influence registration must be added here, or `settleRegistration` will treat its change as
    // no change.
    return current.id() == next.id() && current.domain() == next.domain() &&
           current.port() == next.port() && current.transport() == next.transport() &&
           current.username() == next.username() && current.authUsername() == next.authUsername() &&
           current.displayName() == next.displayName() && current.wsUrl() == next.wsUrl() &&
           current.codecs() == next.codecs();
}

} // namespace

// Every awaited task is first held in a named value: GCC 12 destroys temporaries of a co_await
// expression twice.

AccountsNotifier::AccountsNotifier(AccountRepository *repository, CentralsNotifier *centrals,
                                   SipController *controller, QObject *parent)
    : QObject(parent), _repository(repository), _centrals(centrals), _controller(controller)
{
    // Any controller state change may mean that a call has ended, so each one triggers a look at
    // the waiting lines. Without a controller there is no sender to connect to.
    if (controller)
        QObject::connect(controller, &SipController::stateChanged, this,
                         &AccountsNotifier::runAfterCalls);
}

SipController *AccountsNotifier::controller() const
{
    return _controller.data();
}

void AccountsNotifier::setState(QList<SipAccountModel> lines)
{
    // The list is replaced before the signal goes out, so directly connected listeners that read
    // `state()` already see the new lines.
    _state = std::move(lines);
    Q_EMIT stateChanged();
}

// Works on a copy and publishes it through `setState`, giving one signal per call. A known id
// keeps its position; an unknown one goes to the end, which preserves the load order.
void AccountsNotifier::putLine(const SipAccountModel &line)
{
    QList<SipAccountModel> next = _state;
    bool replaced = false;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next[i].id() == line.id()) {
            next.replace(i, line);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        next.append(line);
    setState(std::move(next));
}

std::optional<SipAccountModel> AccountsNotifier::byId(const QString &lineId) const
{
    for (const SipAccountModel &line : _state) {
        if (line.id() == lineId)
            return line;
    }
    return std::nullopt;
}

// The id is taken by value, as in the other coroutines here: the parameter then lives in the
// coroutine frame and stays valid after a suspension, which a reference to a caller's temporary
// would not.
QCoro::Task<std::optional<QString>> AccountsNotifier::savedPassword(QString lineId)
{
    auto reading = _repository->readPassword(std::move(lineId));
    auto outcome = co_await reading;
    co_return outcome;
}

QMap<QString, int> AccountsNotifier::countByCentral() const
{
    QMap<QString, int> counts;
    for (const SipAccountModel &line : _state) {
        // `operator[]` starts a missing id at 0, so three lines with central ids a, a and b give
        // a=2 and b=1.
        if (line.centralId())
            ++counts[*line.centralId()];
    }
    return counts;
}

QCoro::Task<void> AccountsNotifier::bootstrap()
{
    QPointer<AccountsNotifier> self(this);
    // A replacing import that a killed run left half done is finished or undone before any
    // line or password is read.
    auto recovering = _repository->recoverImport();
    // A failed recovery is logged and start-up carries on with loading.
    if (const Result<void> recovered = co_await recovering; recovered.isError())
        qCWarning(lcAccounts).noquote() << QStringLiteral("%1 (%2)").arg(
            recovered.failure().message(), causeText(recovered.failure()));
    if (!self)
        co_return;
    auto loading = _repository->loadAll();
    const Result<QList<SipAccountModel>> loaded = co_await loading;
    if (!self)
        co_return;
    // When loading fails the list becomes empty, and the steps below run with no lines.
    const QList<SipAccountModel> lines =
        loaded.isSuccess() ? loaded.value() : QList<SipAccountModel>();
    setState(lines);
    auto assigning = assignMissingCentrals();
    co_await assigning;
    if (!self)
        co_return;
    auto registering = registerAll(lines);
    co_await registering;
}

// Run for one line at start-up. The password is read first, and the controller is tested again
// after that await because it may have gone in the meantime.
QCoro::Task<void> AccountsNotifier::registerWithStoredPassword(SipAccount account)
{
    QPointer<AccountsNotifier> self(this);
    auto reading = _repository->readPassword(account.id());
    const std::optional<QString> password = co_await reading;
    if (!self || !_controller)
        co_return;
    if (!password || password->isEmpty()) {
        // A line without a stored password stays unregistered without a word; one whose
        // password could not be read says why.
        auto asking = _repository->readProblem();
        // The problem is asked for only after a read that gave nothing usable, and it separates
        // two cases: no problem means there is simply no password, a problem means the store could
        // not be read.
        const std::optional<QString> problem = co_await asking;
        if (self && _controller && problem)
            _controller->reportNotRegistered(account, unreadPasswordMessage(*problem));
        co_return;
    }
    // The outcome is the controller's to log; a line that does not register stays so.
    auto connecting = _controller->connect(std::move(account), *password);
    [[maybe_unused]] const auto outcome = co_await connecting;
}

QCoro::Task<void> AccountsNotifier::registerAll(QList<SipAccountModel> lines)
{
    // Tasks start running when created: all of them are under way before the first is awaited.
    std::vector<QCoro::Task<void>> running;
    for (const SipAccountModel &line : lines) {
        if (line.autoRegister())
            running.push_back(registerWithStoredPassword(line.account()));
    }
    // Awaiting in list order does not serialise the work. The loop ends once the slowest line has
    // finished, whichever place it has in the list.
    for (auto &task : running)
        co_await task;
}

QCoro::Task<void> AccountsNotifier::assignMissingCentrals()
{
    QPointer<AccountsNotifier> self(this);
    QPointer<CentralsNotifier> centrals = _centrals;
    if (!centrals)
        co_return;
    // The centrals must have been loaded before the assignment, since it compares the lines with
    // `centrals->state()`; against a list still being loaded, existing centrals would look absent.
    auto loading = centrals->loaded();
    co_await loading;
    if (!self || !centrals)
        co_return;
    // The time in microseconds keeps ids from separate runs apart, and the number appended by the
    // lambda keeps those of one run apart: at time 1000 with `created` equal to 2 the id is
    // `pbx-1000-2`.
    const QString prefix =
        QStringLiteral("pbx-") + QString::number(currentEpochMicros()) + QLatin1Char('-');
    const CentralAssignment assignment =
        assignCentrals(_state, centrals->state(),
                       [&prefix](int created) { return prefix + QString::number(created); });
    // New centrals are saved ahead of the lines, because the lines saved below carry the ids of
    // these centrals.
    for (const Central &central : assignment.created) {
        auto saving = centrals->save(central);
        co_await saving;
        if (!self || !centrals)
            co_return;
    }
    for (const SipAccountModel &line : assignment.accounts) {
        auto saving = _repository->save(line);
        const Result<void> saved = co_await saving;
        if (!self)
            co_return;
        // Memory follows the store: a line whose save failed keeps its earlier record in the list,
        // and the loop goes on with the next one.
        if (saved.isSuccess())
            putLine(line);
    }
}

QMetaObject::Connection AccountsNotifier::onLinesChanged(QObject *context,
                                                         std::function<void()> changed)
{
    return QObject::connect(this, &AccountsNotifier::stateChanged, context, std::move(changed));
}

// Order matters here: the central is resolved, the record is stored, the list is updated, and only
// then is the controller asked. A storage failure therefore leaves both the list and the
// registration as they were.
QCoro::Task<Result<void>> AccountsNotifier::save(SipAccount account,
                                                 std::optional<QString> centralId,
                                                 std::optional<QString> password, bool registerLine)
{
    QPointer<AccountsNotifier> self(this);
    const std::optional<SipAccountModel> existing = byId(account.id());
    const std::optional<Central> central = _centrals ? _centrals->byId(centralId) : std::nullopt;
    // What the user saves now takes the place of what waited for the line's calls to end.
    _afterCalls.remove(account.id());
    if (!central)
        co_return unknown(QStringLiteral("No existe la central"));
    const MorvaneDateTime now = MorvaneDateTime::now();
    // The account is rebuilt with the central's connection laid over it, so connection values
    // passed in by the caller do not bypass the central. An existing line keeps its creation time;
    // a new one gets the same instant for both times.
    const SipAccountModel record(central->applyTo(account), registerLine, central->id(),
                                 existing ? existing->createdAt() : now, now);
    auto saving = _repository->save(record, password);
    const Result<void> saved = co_await saving;
    if (saved.isError()) {
        qCWarning(lcAccounts).noquote()
            << QStringLiteral("No se guardó %1@%2: %3 (%4)")
                   .arg(record.account().username(), record.account().domain(),
                        saved.failure().message(), causeText(saved.failure()));
        co_return saved;
    }
    // The record is already stored at this point, so the storage result is returned even though
    // there is no list left to update.
    if (!self)
        co_return saved;
    putLine(record);
    if (!_controller)
        co_return saved;
    if (registerLine) {
        std::optional<QString> secret = password;
        if (!secret) {
            auto reading = _repository->readPassword(record.id());
            secret = co_await reading;
            if (!self || !_controller)
                co_return saved;
            // Reached when the caller gave no password and the store has none either. The record
            // stays saved; the error concerns the registration alone.
            if (!secret || secret->isEmpty())
                co_return Result<void>::err(
                    NetworkFailure(missingPasswordMessage, QStringLiteral("401")));
        }
        auto connecting = _controller->connect(record.account(), *secret);
        auto outcome = co_await connecting;
        co_return outcome;
    }
    auto disconnecting = _controller->disconnect(record.id());
    auto outcome = co_await disconnecting;
    co_return outcome;
}

QCoro::Task<Result<void>> AccountsNotifier::remove(QString lineId)
{
    QPointer<AccountsNotifier> self(this);
    // Drops a waiting registration change, which would otherwise run for a deleted line when its
    // calls end.
    _afterCalls.remove(lineId);
    if (_controller) {
        auto disconnecting = _controller->disconnect(lineId);
        // The line is taken off the controller before its record goes. The outcome is not
        // examined, so a failed unregistration does not prevent the deletion.
        [[maybe_unused]] const auto outcome = co_await disconnecting;
    }
    if (!self)
        co_return unknown(QStringLiteral("No existe la cuenta"));
    auto removing = _repository->remove(lineId);
    const Result<void> removed = co_await removing;
    if (self && removed.isSuccess()) {
        QList<SipAccountModel> next;
        // The list is filtered from `_state` as it is after the awaits, so lines added or changed
        // meanwhile are kept.
        for (const SipAccountModel &line : _state) {
            if (line.id() != lineId)
                next.append(line);
        }
        setState(std::move(next));
    }
    co_return removed;
}

// Leaves the registration itself alone; `connect` and `disconnect` call it before they turn to the
// controller. A mark that already has the wanted value causes neither a write nor a signal.
QCoro::Task<void> AccountsNotifier::setAutoRegister(SipAccountModel line, bool autoRegister)
{
    if (line.autoRegister() == autoRegister)
        co_return;
    QPointer<AccountsNotifier> self(this);
    const SipAccountModel changed = line.copyWith(std::nullopt, autoRegister);
    auto saving = _repository->save(changed);
    [[maybe_unused]] const auto outcome = co_await saving;
    if (self)
        putLine(changed);
}

QCoro::Task<Result<void>> AccountsNotifier::connect(QString lineId)
{
    QPointer<AccountsNotifier> self(this);
    // An explicit request overrides what was waiting for the calls to end; a parked unregistration
    // would otherwise undo this registration later.
    _afterCalls.remove(lineId);
    const std::optional<SipAccountModel> line = byId(lineId);
    if (!line)
        co_return unknown(QStringLiteral("No existe la cuenta"));
    auto reading = _repository->readPassword(lineId);
    const std::optional<QString> password = co_await reading;
    if (!password || password->isEmpty()) {
        auto asking = _repository->readProblem();
        const std::optional<QString> problem = co_await asking;
        co_return Result<void>::err(
            NetworkFailure(problem ? unreadPasswordMessage(*problem) : missingPasswordMessage,
                           QStringLiteral("401")));
    }
    if (!self)
        co_return unknown(QStringLiteral("No existe la cuenta"));
    // Marking comes after the password check, so a line that cannot register for lack of a
    // password is not marked for automatic registration.
    auto marking = setAutoRegister(*line, true);
    co_await marking;
    if (!self || !_controller)
        co_return unknown(QStringLiteral("No existe la cuenta"));
    auto connecting = _controller->connect(line->account(), *password);
    auto outcome = co_await connecting;
    co_return outcome;
}

QCoro::Task<Result<void>> AccountsNotifier::disconnect(QString lineId)
{
    QPointer<AccountsNotifier> self(this);
    _afterCalls.remove(lineId);
    // A line missing from the list has no mark to clear, but the controller is still asked to
    // disconnect that id.
    if (const std::optional<SipAccountModel> line = byId(lineId)) {
        auto marking = setAutoRegister(*line, false);
        co_await marking;
        if (!self)
            co_return unknown(QStringLiteral("No existe la cuenta"));
    }
    if (!_controller)
        co_return unknown(QStringLiteral("No existe la cuenta"));
    auto disconnecting = _controller->disconnect(lineId);
    auto outcome = co_await disconnecting;
    co_return outcome;
}

// Stores and publishes the line without involving the controller, since tags play no part in
// registration.
QCoro::Task<Result<void>> AccountsNotifier::addTag(QString lineId, QString tag)
{
    QPointer<AccountsNotifier> self(this);
    const std::optional<SipAccountModel> line = byId(lineId);
    if (!line)
        co_return unknown(QStringLiteral("No existe la cuenta"));
    if (line->account().tags().contains(tag))
        co_return Result<void>::ok();
    const SipAccountModel tagged =
        line->copyWith(line->account().copyWith(line->account().tags() + QStringList{tag}));
    auto saving = _repository->save(tagged);
    const Result<void> saved = co_await saving;
    if (self && saved.isSuccess())
        putLine(tagged);
    co_return saved;
}

QCoro::Task<int> AccountsNotifier::applyCentral(Central central)
{
    QPointer<AccountsNotifier> self(this);
    // The affected lines are collected first because `putLine` replaces `_state` and other
    // operations may change it during the awaits; iterating over the member across them would not
    // be reliable.
    QList<SipAccountModel> lines;
    for (const SipAccountModel &line : _state) {
        if (line.centralId() == central.id())
            lines.append(line);
    }
    int saved = 0;
    for (const SipAccountModel &line : lines) {
        const SipAccountModel record(central.applyTo(line.account()), line.autoRegister(),
                                     line.centralId(), line.createdAt());
        auto saving = _repository->save(record);
        const Result<void> result = co_await saving;
        if (!self)
            co_return saved;
        // A line that could not be saved is left out of the count and the others still proceed:
        // with three lines and one failure the result is 2.
        if (result.isError())
            continue;
        ++saved;
        putLine(record);
        // Lines that are unregistered only get their new record stored. For the others
        // `settleRegistration` decides, by comparing the account the controller knows with the new
        // one.
        if (_controller && _controller->state().registrationOf(record.id()).status() !=
                               RegistrationStatus::unregistered) {
            // The password stays: only a changed connection registers the line again.
            auto reading = _repository->readPassword(record.id());
            // Read after the save and passed on as the earlier password, so the comparison in
            // `settleRegistration` finds it equal and the connection alone decides.
            const std::optional<QString> password = co_await reading;
            if (!self)
                co_return saved;
            auto settling = settleRegistration(record.account(), true, password);
            co_await settling;
            if (!self)
                co_return saved;
        }
    }
    co_return saved;
}

QCoro::Task<Result<int>> AccountsNotifier::import(QList<SipAccountModel> lines,
                                                  QHash<QString, QString> passwords, bool replace)
{
    QPointer<AccountsNotifier> self(this);
    const auto gone = [] {
        return Result<int>::err(UnknownFailure(QStringLiteral("No existe la cuenta")));
    };
    // The passwords the registered lines use now, to tell afterwards whether one changed.
    QHash<QString, std::optional<QString>> passwordsBefore;
    // This must run before anything is stored, since storing may overwrite the passwords it
    // remembers. Lines that are unregistered get no entry: they have no registration that could be
    // left as it is.
    for (const SipAccountModel &line : lines) {
        if (!_controller || _controller->state().registrationOf(line.id()).status() ==
                                RegistrationStatus::unregistered)
            continue;
        auto reading = _repository->readPassword(line.id());
        std::optional<QString> password = co_await reading;
        if (!self)
            co_return gone();
        passwordsBefore.insert(line.id(), std::move(password));
    }
    if (replace) {
        auto replacing = replaceWith(lines, passwords);
        const Result<void> replaced = co_await replacing;
        if (!self)
            co_return gone();
        if (replaced.isError())
            co_return Result<int>::err(replaced.failure());
    } else {
        for (const SipAccountModel &line : lines) {
            // A registered line stays registered while it is stored: whether it registers
            // again is settled once every line is in.
            const std::optional<SipAccountModel> existing = byId(line.id());
            const MorvaneDateTime now = MorvaneDateTime::now();
            const SipAccountModel record(line.account(), line.autoRegister(), line.centralId(),
                                         existing ? existing->createdAt() : now, now);
            // Asks `contains` rather than testing the value, because an empty password and an
            // absent one mean different things: the empty one is handed on as a value, the absent
            // one becomes `nullopt`.
            const std::optional<QString> password =
                passwords.contains(line.id()) ? std::optional<QString>(passwords.value(line.id()))
                                              : std::nullopt;
            auto saving = _repository->save(record, password);
            const Result<void> saved = co_await saving;
            if (!self)
                co_return gone();
            // The first failure ends the import. Lines stored earlier in this loop remain stored
            // and in the list.
            if (saved.isError())
                co_return Result<int>::err(saved.failure());
            putLine(record);
        }
    }
    // Comes before the registrations are settled because the assignment may replace a line's
    // record in the list.
    auto assigning = assignMissingCentrals();
    co_await assigning;
    if (!self)
        co_return gone();
    // Tasks start running when created: all of them are under way before the first is awaited.
    std::vector<QCoro::Task<void>> settling;
    for (const SipAccountModel &line : lines) {
        // Looks the line up again to register with the record as it stands after the assignment;
        // the imported one is the fallback when the id is no longer in the list.
        const std::optional<SipAccountModel> stored = byId(line.id());
        // For a line without a remembered password `value` gives `nullopt`, which never equals a
        // usable password, so such a line is not taken for unchanged.
        settling.push_back(settleRegistration(stored ? stored->account() : line.account(),
                                              line.autoRegister(),
                                              passwordsBefore.value(line.id())));
    }
    for (auto &task : settling)
        co_await task;
    co_return Result<int>::ok(int(lines.size()));
}

QCoro::Task<Result<void>> AccountsNotifier::replaceWith(QList<SipAccountModel> lines,
                                                        QHash<QString, QString> passwords)
{
    QPointer<AccountsNotifier> self(this);
    // Refused before anything changes, as a single save refuses it.
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it) {
        // One invalid password refuses the whole replacement, before the repository is called.
        if (!isValidSipPassword(it.value()))
            co_return Result<void>::err(StorageFailure(invalidPasswordMessage));
    }
    const MorvaneDateTime now = MorvaneDateTime::now();
    QList<SipAccountModel> records;
    for (const SipAccountModel &line : lines) {
        // Both times are set to now, also for ids that existed before; unlike the merging import,
        // a replacement does not carry over creation times.
        records.append(
            SipAccountModel(line.account(), line.autoRegister(), line.centralId(), now, now));
    }
    // The lines and their passwords change together or not at all, also when the program is
    // killed meanwhile: the given passwords, and the removal of those of the lines before, are
    // staged beside the stored ones and committed with the lines (`replaceAll`).
    const QList<SipAccountModel> previous = _state;
    PasswordVault::Entries changes;
    for (const SipAccountModel &line : previous) {
        // A removal is recorded for any earlier line without a given password, including one that
        // stays in the list. Example: with lines A and B before and passwords given for B and C,
        // the changes are A removed, B set and C set.
        if (!passwords.contains(line.id()))
            changes.insert(line.id(), std::nullopt);
    }
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it)
        changes.insert(it.key(), it.value());
    auto replacing = _repository->replaceAll(records, changes);
    const Result<void> replaced = co_await replacing;
    if (!self)
        co_return unknown(QStringLiteral("No existe la cuenta"));
    if (replaced.isError())
        co_return replaced;
    // The list is published only after the store has accepted the replacement, so a refused one
    // leaves the earlier lines visible.
    setState(records);
    QSet<QString> kept;
    for (const SipAccountModel &line : records)
        kept.insert(line.id());
    // The lines before that are gone from the store go off the PBX (once their calls have
    // ended); a line that stays is settled with the others.
    for (const SipAccountModel &line : previous) {
        if (_controller && !kept.contains(line.id())) {
            // By now the line is gone from the list, but unregistering needs just its id. If it
            // has live calls this returns at once and leaves the work in `_afterCalls`.
            auto unregistering = reRegisterWhenIdle(line.id(), false);
            co_await unregistering;
        }
        if (!self)
            co_return unknown(QStringLiteral("No existe la cuenta"));
    }
    co_return Result<void>::ok();
}

QCoro::Task<Result<void>> AccountsNotifier::forgetPassword(QString lineId)
{
    QPointer<AccountsNotifier> self(this);
    auto clearing = _repository->writePassword(lineId, std::nullopt);
    const Result<void> outcome = co_await clearing;
    if (!self)
        co_return unknown(QStringLiteral("No existe la cuenta"));
    // Without its password the line could not register again, so a line that is not unregistered
    // is taken off too, after any live calls. The returned outcome is that of the password
    // removal.
    if (_controller &&
        _controller->state().registrationOf(lineId).status() != RegistrationStatus::unregistered) {
        auto unregistering = reRegisterWhenIdle(lineId, false);
        co_await unregistering;
    }
    co_return outcome;
}

QCoro::Task<void> AccountsNotifier::settleRegistration(SipAccount account, bool registerLine,
                                                       std::optional<QString> passwordBefore)
{
    QPointer<AccountsNotifier> self(this);
    if (!_controller)
        co_return;
    const QString lineId = account.id();
    const RegistrationStatus status = _controller->state().registrationOf(lineId).status();
    // Nothing to undo for a line that is already unregistered, but an older waiting request is
    // dropped so that it cannot register the line later.
    if (!registerLine) {
        if (status == RegistrationStatus::unregistered) {
            _afterCalls.remove(lineId);
            co_return;
        }
        auto unregistering = reRegisterWhenIdle(lineId, false);
        co_await unregistering;
        co_return;
    }
    auto reading = _repository->readPassword(lineId);
    const std::optional<QString> password = co_await reading;
    if (!self || !_controller)
        co_return;
    const bool hasPassword = password && !password->isEmpty();
    const auto known = _controller->knownLines().constFind(lineId);
    // All conditions must hold to leave the line alone. Example: a registered line with the same
    // account whose password went from `a` to `b` registers again, and so does one whose earlier
    // password is unknown. A failed registration does not count as unchanged, so it is tried
    // again.
    const bool unchanged =
        (status == RegistrationStatus::registered || status == RegistrationStatus::registering) &&
        known != _controller->knownLines().cend() && sameRegistration(*known, account) &&
        hasPassword && password == passwordBefore;
    // An earlier change may still be waiting for a call to end; now that the wanted state equals
    // the current one, running it would only interrupt the registration.
    if (unchanged) {
        _afterCalls.remove(lineId);
        co_return;
    }
    if (!hasPassword && status == RegistrationStatus::unregistered) {
        _afterCalls.remove(lineId);
        co_return;
    }
    // Without a password the flag is false, so a line that still has a registration is
    // unregistered instead of registered again.
    auto reRegistering = reRegisterWhenIdle(lineId, hasPassword);
    co_await reRegistering;
}

QCoro::Task<void> AccountsNotifier::reRegisterWhenIdle(QString lineId, bool registerLine)
{
    // Registering again or unregistering would end the line's calls (or take their dialog's
    // account away): that waits until the last of them has ended.
    if (_controller && !_controller->state().callsOf(lineId).isEmpty()) {
        // One entry per line: a later request replaces the earlier one, so the last wish wins. The
        // coroutine finishes here without waiting for the call, and callers awaiting it are not
        // held up.
        _afterCalls.insert(lineId, registerLine);
        co_return;
    }
    _afterCalls.remove(lineId);
    auto running = reRegisterNow(lineId, registerLine);
    co_await running;
}

QCoro::Task<void> AccountsNotifier::reRegisterNow(QString lineId, bool registerLine)
{
    QPointer<AccountsNotifier> self(this);
    if (!_controller)
        co_return;
    std::optional<QString> password;
    // The record and the password are read at this moment, not when the change was requested, so a
    // line that waited through a call registers with its latest data.
    const std::optional<SipAccountModel> line = registerLine ? byId(lineId) : std::nullopt;
    if (line) {
        auto reading = _repository->readPassword(lineId);
        password = co_await reading;
        if (!self || !_controller)
            co_return;
    }
    // The outcomes are the controller's to log.
    if (line && password && !password->isEmpty()) {
        auto connecting = _controller->connect(line->account(), *password);
        [[maybe_unused]] const auto outcome = co_await connecting;
        co_return;
    }
    // Also reached when registration was asked for but the line is no longer in the list or has no
    // usable password; it is then unregistered.
    auto disconnecting = _controller->disconnect(lineId);
    [[maybe_unused]] const auto outcome = co_await disconnecting;
}

void AccountsNotifier::runAfterCalls()
{
    if (_afterCalls.isEmpty() || !_controller)
        return;
    // Ready lines are taken out of the hash before any work starts. The tasks run as soon as they
    // are created and may change `_afterCalls` or trigger this slot again; removing the entries
    // first keeps the iterator valid and prevents a second start.
    QList<std::pair<QString, bool>> ready;
    for (auto it = _afterCalls.begin(); it != _afterCalls.end();) {
        if (_controller->state().callsOf(it.key()).isEmpty()) {
            ready.append({it.key(), it.value()});
            // `erase` already returns the following entry, so the iterator is advanced by hand
            // only for lines that keep waiting.
            it = _afterCalls.erase(it);
        } else {
            ++it;
        }
    }
    // A slot cannot await, so each task is detached with a text that names its line.
    for (const auto &[lineId, registerLine] : ready)
        detach(reRegisterNow(lineId, registerLine), QStringLiteral("Registro de la línea ") +
                                                        lineId +
                                                        QStringLiteral(" tras sus llamadas"));
}

} // namespace vintor
