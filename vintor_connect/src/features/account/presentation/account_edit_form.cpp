/*
 * Holds what is typed in the account editor, judges it, and runs the save and the delete. wire()
 * follows the sources, start() loads an account and resets the fields, the setters change them,
 * and save() or remove() hand the work to the accounts notifier. Fields keep the raw text;
 * trimming and tag parsing happen when they are checked or built into an account. Field changes
 * share one signal, fieldsChanged, since a single edit can alter several problems and hints. The
 * coroutines work on guarded pointers and local copies, because the form can be destroyed while
 * they wait.
 */
#include "features/account/presentation/account_edit_form.h"

#include "core/detach.h"
#include "features/account/domain/account_form_rules.h"
#include "qml_face.h"
#include "sip_uri_check.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Makes a field of spaces count as not given, so that blank text is not stored as a value.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

AccountEditForm::AccountEditForm(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

// Leaves the line clean-up empty, a case remove() tests for and skips.
AccountEditForm::AccountEditForm(AccountsNotifier *accounts, CentralsNotifier *centrals,
                                 QObject *parent)
    : AccountEditForm(Sources{.accounts = accounts, .centrals = centrals, .lineCleanup = {}},
                      parent)
{
}

void AccountEditForm::wire()
{
    // The list feeds both the choices and the validity of the chosen one: deleting the selected
    // central turns hasCentral() false without any edit in the form.
    follow(in().centrals, &CentralsNotifier::stateChanged, [this] {
        Q_EMIT centralsChanged();
        Q_EMIT fieldsChanged();
    });
    watch(in().accounts);
    // Sent once by hand, since what the new sources already hold was announced by no signal.
    Q_EMIT centralsChanged();
    Q_EMIT fieldsChanged();
}

// Signals only after every field is replaced, so no listener sees the old line mixed with the new
// one.
void AccountEditForm::start(SipAccount account, bool isNew, std::optional<QString> preselect)
{
    _account = std::move(account);
    _isNew = isNew;
    _label = _account.label().value_or(QString());
    // The comma form is what normalizeTags splits again in builtAccount(), so untouched tags
    // survive a save.
    _tags = _account.tags().join(QStringLiteral(", "));
    _username = _account.username();
    _password.clear();
    _authUsername = _account.authUsername().value_or(QString());
    _displayName = _account.displayName().value_or(QString());
    _passwordShown = false;
    // Stays false until learnStoredPassword answers; meanwhile an empty password counts as missing
    // on an existing line too.
    _hasStoredPassword = false;
    _attempted = false;
    _advancedOpen = !_authUsername.trimmed().isEmpty();
    _centralId.reset();
    // The central is picked in this order: the stored line's own, the one the caller asked for, or
    // the only one there is. With two or more centrals and no hint the choice stays open. A stored
    // id is taken even if its central is gone, and hasCentral() then reports it as a problem.
    const std::optional<SipAccountModel> stored =
        wired() ? in().accounts->byId(_account.id()) : std::nullopt;
    if (stored && stored->centralId())
        _centralId = stored->centralId();
    else if (preselect && !preselect->isEmpty())
        _centralId = preselect;
    else if (wired() && in().centrals->state().size() == 1)
        _centralId = in().centrals->state().first().id();
    Q_EMIT startedChanged();
    Q_EMIT fieldsChanged();
    if (!_isNew && wired())
        detach(learnStoredPassword(this, in().accounts, _account.id()),
               QStringLiteral("Lectura de la contraseña guardada"));
}

QCoro::Task<void> AccountEditForm::learnStoredPassword(QPointer<AccountEditForm> self,
                                                       QPointer<AccountsNotifier> accounts,
                                                       QString id)
{
    auto reading = accounts->savedPassword(id);
    const std::optional<QString> stored = co_await reading;
    // Only whether one exists stays in the form; the text itself is dropped here.
    if (!self || self->lineId() != id)
        co_return;
    // The guard above also compares ids: without it, a late answer for one line would set the flag
    // of another line opened meanwhile.
    self->_hasStoredPassword = stored && !stored->isEmpty();
    Q_EMIT self->fieldsChanged();
}

void AccountEditForm::startFromView(const QVariant &account, bool isNew, const QString &preselect)
{
    // Anything that does not hold an account, such as an undefined value from the view, starts a
    // blank one; an empty preselect means none.
    start(account.canConvert<SipAccount>() && account.isValid() ? account.value<SipAccount>()
                                                                : newSipAccount(),
          isNew, preselect.isEmpty() ? std::nullopt : std::optional<QString>(preselect));
}

QString AccountEditForm::stackTitle() const
{
    return _isNew ? QStringLiteral("Nueva cuenta") : QStringLiteral("Editar cuenta");
}

void AccountEditForm::setCentralId(const QString &id)
{
    const std::optional<QString> next = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    if (_centralId == next)
        return;
    _centralId = next;
    Q_EMIT fieldsChanged();
}

QVariantList AccountEditForm::centralItems() const
{
    QVariantList items;
    if (!wired())
        return items;
    for (const Central &central : in().centrals->state()) {
        // With the port: centrals on one host differ only by it.
        const QString title = central.title();
        const QString hostPort =
            central.domain() + QLatin1Char(':') + QString::number(central.port());
        // On host "pbx" with port 5060, a central titled "Oficina" reads "Oficina · pbx:5060",
        // while one titled "pbx" reads "pbx:5060", without naming the host twice.
        items.append(QVariantMap{
            {QStringLiteral("id"), central.id()},
            {QStringLiteral("text"),
             title == central.domain() ? hostPort : title + QStringLiteral(" · ") + hostPort}});
    }
    return items;
}

// The position follows the same list order as centralItems(), so the two must change together. It
// is -1 both when nothing is chosen and when the chosen central has left the list.
int AccountEditForm::centralIndex() const
{
    if (!wired() || !_centralId)
        return -1;
    const QList<Central> &all = in().centrals->state();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].id() == *_centralId)
            return int(i);
    }
    return -1;
}

bool AccountEditForm::hasCentral() const
{
    return centralIndex() >= 0;
}

QString AccountEditForm::centralHelp() const
{
    if (!wired() || in().centrals->state().isEmpty())
        return QStringLiteral("Todavía no hay centrales: creá una con +");
    const std::optional<Central> chosen =
        hasCentral() ? in().centrals->byId(_centralId) : std::nullopt;
    // Empty when centrals exist but none is validly chosen; centralProblem() reports that case.
    return chosen ? chosen->address() : QString();
}

QString AccountEditForm::passwordHelp() const
{
    // Goes away as soon as something is typed, because save() then sends the new text in place of
    // the stored one.
    return _hasStoredPassword && _password.isEmpty()
               ? QStringLiteral("Hay una contraseña guardada: dejala vacía para conservarla")
               : QString();
}

void AccountEditForm::setField(QString &field, const QString &text)
{
    // Stops a view that writes back the text it has just read from setting off another round of
    // signals.
    if (field == text)
        return;
    field = text;
    Q_EMIT fieldsChanged();
}

void AccountEditForm::setLabel(const QString &text)
{
    setField(_label, text);
}
void AccountEditForm::setTags(const QString &text)
{
    setField(_tags, text);
}
void AccountEditForm::setUsername(const QString &text)
{
    setField(_username, text);
}
void AccountEditForm::setPassword(const QString &text)
{
    setField(_password, text);
}
void AccountEditForm::setAuthUsername(const QString &text)
{
    setField(_authUsername, text);
}
void AccountEditForm::setDisplayName(const QString &text)
{
    setField(_displayName, text);
}

void AccountEditForm::setPasswordShown(bool shown)
{
    if (_passwordShown == shown)
        return;
    _passwordShown = shown;
    Q_EMIT fieldsChanged();
}

// As in the other problem methods, an empty text means no problem, which is what valid() tests.
QString AccountEditForm::centralProblem() const
{
    return hasCentral() ? QString() : QStringLiteral("Elegí o creá una central");
}

QString AccountEditForm::usernameProblem() const
{
    // Checks the trimmed text because builtAccount() stores it trimmed.
    const QString user = _username.trimmed();
    switch (checkSipUser(user)) {
    case SipFieldProblem::ok:
        return {};
    case SipFieldProblem::empty:
        return QStringLiteral("Obligatorio");
    case SipFieldProblem::percentEscape:
        return percentUserMessage + user;
    case SipFieldProblem::tooLong:
        return QStringLiteral("Interno inválido: como máximo %1 caracteres").arg(maxSipUserLength);
    default:
        return QStringLiteral("Interno inválido: solo letras, números y -_.!~*'()&=+$,#");
    }
}

QString AccountEditForm::passwordProblem() const
{
    // An existing line with a stored password keeps it when the field stays empty.
    if (_password.isEmpty() && !_hasStoredPassword)
        return QStringLiteral("Obligatoria");
    // Empty text gets this far only when a password is stored, so isValidSipPassword must accept
    // it for that password to be kept.
    return isValidSipPassword(_password) ? QString() : invalidPasswordMessage;
}

QString AccountEditForm::authUsernameProblem() const
{
    // The qualifier is needed: inside the class the bare name finds the member without parameters,
    // not the rule.
    return vintor::authUsernameError(_authUsername, _password).value_or(QString());
}

QString AccountEditForm::displayNameProblem() const
{
    switch (checkDisplayName(_displayName.trimmed())) {
    case SipFieldProblem::ok:
        return {};
    case SipFieldProblem::tooLong:
        return longDisplayNameMessage;
    default:
        return invalidDisplayNameMessage;
    }
}

// The error methods repeat the problem texts, but only once a save was tried, so a form just
// opened is not covered in complaints.
QString AccountEditForm::centralError() const
{
    return _attempted ? centralProblem() : QString();
}
QString AccountEditForm::usernameError() const
{
    return _attempted ? usernameProblem() : QString();
}
QString AccountEditForm::passwordError() const
{
    return _attempted ? passwordProblem() : QString();
}
QString AccountEditForm::authUsernameError() const
{
    return _attempted ? authUsernameProblem() : QString();
}
QString AccountEditForm::displayNameError() const
{
    return _attempted ? displayNameProblem() : QString();
}

// Independent of any save attempt and left out of valid(): it advises while typing and does not
// block saving.
QString AccountEditForm::authUsernameWarning() const
{
    return vintor::authUsernameWarning(_authUsername).value_or(QString());
}

QString AccountEditForm::deleteQuestion() const
{
    // Uses the title of the account as loaded, not the edited label, since that is the line
    // remove() deletes.
    return QStringLiteral("Se desregistra y se borra ") + _account.title() +
           QStringLiteral(", con su contraseña.");
}

bool AccountEditForm::valid() const
{
    // Built on the problems, not the errors: those are empty before the first attempt and would
    // let anything pass.
    return centralProblem().isEmpty() && usernameProblem().isEmpty() &&
           passwordProblem().isEmpty() && authUsernameProblem().isEmpty() &&
           displayNameProblem().isEmpty();
}

void AccountEditForm::setSaving(bool saving)
{
    if (_saving == saving)
        return;
    _saving = saving;
    Q_EMIT savingChanged();
}

// Id, domain and codecs come from the loaded account, the rest from the typed text. The chosen
// central is not merged in here: save() passes its id next to the record, and port, transport and
// address stay at their defaults.
SipAccount AccountEditForm::builtAccount() const
{
    SipAccount::Fields f;
    f.id = _account.id();
    f.label = trimmedOrNone(_label);
    f.tags = normalizeTags(_tags);
    f.domain = _account.domain();
    f.username = _username.trimmed();
    f.authUsername = trimmedOrNone(_authUsername);
    f.displayName = trimmedOrNone(_displayName);
    f.codecs = _account.codecs();
    return SipAccount(std::move(f));
}

QCoro::Task<AccountEditForm::SaveOutcome> AccountEditForm::save(bool registerLine)
{
    // Set before the checks, so that a refused save makes the errors visible.
    _attempted = true;
    Q_EMIT fieldsChanged();
    // A second call while one save is running ends here; the flag is raised before the first wait,
    // so a double click saves once.
    if (_saving || !valid() || !wired())
        co_return SaveOutcome{};
    setSaving(true);
    QPointer<AccountEditForm> self(this);
    QPointer<AccountsNotifier> accounts = in().accounts;
    // Taken before the wait: the fields can be edited meanwhile, and the final message must name
    // the account that was sent.
    const SipAccount account = builtAccount();
    // An empty field on a line with a stored password leaves the vault as it is.
    const std::optional<QString> password = _password.isEmpty() && _hasStoredPassword
                                                ? std::nullopt
                                                : std::optional<QString>(_password);
    auto saving = accounts->save(account, _centralId, password, registerLine);
    const Result<void> saved = co_await saving;
    // A closed editor leaves the outcome to the accounts list alone.
    if (!self)
        co_return SaveOutcome{};
    // Lowered before the result is examined, so that the user can try again after any failure.
    setSaving(false);
    if (saved.isSuccess())
        co_return SaveOutcome{Outcome::Saved, (registerLine ? QStringLiteral("Registrada: ")
                                                            : QStringLiteral("Guardada: ")) +
                                                  account.title()};
    // The order decides the message. A keychain refusal carries no text, only its outcome, for the
    // caller to act on. Whatever is neither keychain nor storage is announced as saved but not
    // registered, so a new kind of failure that prevents saving needs its own branch above that.
    const Failure &failure = saved.failure();
    if (failure.isKeychainFailure())
        co_return SaveOutcome{Outcome::KeychainRefused, {}};
    if (failure.isStorageFailure())
        co_return SaveOutcome{Outcome::StorageFailed,
                              QStringLiteral("No se pudo guardar: ") + failure.message()};
    co_return SaveOutcome{Outcome::RegistrationFailed,
                          QStringLiteral("Guardada, pero no se pudo registrar: ") +
                              failure.message()};
}

QCoro::QmlTask AccountEditForm::saveFromView(bool registerLine)
{
    // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension.
    return [](QPointer<AccountEditForm> self, bool registerLine) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant::fromValue(ActionResult::refused({}, int(Outcome::Invalid)));
        auto saving = self->save(registerLine);
        const SaveOutcome outcome = co_await saving;
        const int next = int(outcome.outcome);
        // Only a full success is "done". A line that was saved but failed to register is refused
        // too, and the outcome number lets the view tell the cases apart.
        co_return QVariant::fromValue(outcome.outcome == Outcome::Saved
                                          ? ActionResult::done(outcome.toast, next)
                                          : ActionResult::refused(outcome.toast, next));
    }(this, registerLine);
}

// An empty result means the line was deleted; a text is the reason it was not. Refused while a
// save is running, so that the two do not overlap on one line.
QCoro::Task<std::optional<QString>> AccountEditForm::remove()
{
    if (!wired() || _saving)
        co_return QStringLiteral("No se pudo borrar la cuenta");
    QPointer<AccountsNotifier> accounts = in().accounts;
    const QString id = _account.id();
    // The form may be gone once the line is deleted: the clean-up is taken before.
    const LineCleanup cleanup = in().lineCleanup;
    // From here on only locals are used, so the form may be destroyed during either wait.
    auto removing = accounts->remove(id);
    const Result<void> removed = co_await removing;
    // A failed delete returns before the clean-up, so a line that still exists keeps what belongs
    // to it.
    if (removed.isError())
        co_return removed.failure().message();
    if (cleanup) {
        auto cleaning = cleanup(id);
        co_await cleaning;
    }
    co_return std::nullopt;
}

QCoro::QmlTask AccountEditForm::removeFromView()
{
    // Takes the form as a parameter, not a capture, for the same reason as saveFromView, and turns
    // the optional failure text into a result for the view.
    return [](QPointer<AccountEditForm> self) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant::fromValue(ActionResult::refused());
        auto removing = self->remove();
        const std::optional<QString> failure = co_await removing;
        co_return QVariant::fromValue(failure ? ActionResult::refused(*failure)
                                              : ActionResult::done());
    }(this);
}

} // namespace vintor
