/*
 * Holds one central as typed text, checks it, and saves or deletes it. start() takes a snapshot of
 * the central and fills the fields from it; the setters then change only the fields. save() builds
 * a new Central under the snapshot's id, stores it, and afterwards lays it over the lines of an
 * existing central. remove() works on the same snapshot and refuses while lines use it. Both copy
 * what they need into locals before their first wait, because the form may be gone when they
 * resume. The FromView methods turn their outcomes into results for QML.
 */
#include "features/centrals/presentation/central_edit_form.h"

#include "core/detach.h"
#include "features/centrals/presentation/centrals_qml.h"
#include "sip_uri_check.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString required = QStringLiteral("Obligatorio");

std::optional<QString> trimmedOrNone(const QString &text)
{
    // Blank text becomes "unset" rather than an empty string, so a name of only spaces is not
    // stored and the title falls back to the domain.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

QString accountCountText(int count)
{
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" cuenta") : QStringLiteral(" cuentas"));
}

CentralEditForm::CentralEditForm(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void CentralEditForm::wire()
{
    // CentralLines is not a QObject and cannot be watched itself, so the object it lives in is
    // watched in its place.
    watch(in().centrals);
    watch(in().linesOwner);
}

void CentralEditForm::start(const QString &id)
{
    // An id that is not found, like an empty id or missing sources, opens the form as a new
    // central with a fresh id instead of failing.
    const std::optional<Central> existing =
        wired() && !id.isEmpty() ? in().centrals->byId(id) : std::nullopt;
    _isNew = !existing;
    _base = existing ? *existing : Central::empty();
    _name = _base.name().value_or(QString());
    _domain = _base.domain();
    _port = QString::number(_base.port());
    _wsUrl = _base.wsUrl().value_or(QString());
    _transport = _base.transport();
    // Starting again hides the error messages until the next save attempt, even if the loaded
    // values are invalid.
    _attempted = false;
    Q_EMIT startedChanged();
    Q_EMIT fieldsChanged();
}

QString CentralEditForm::stackTitle() const
{
    return _isNew ? QStringLiteral("Nueva central") : QStringLiteral("Editar central");
}

QStringList CentralEditForm::transports()
{
    // The order must follow the SipTransport enum, since setTransportIndex and transportIndex cast
    // directly between index and enum value: index 3 has to be wss.
    return {QStringLiteral("UDP"), QStringLiteral("TCP"), QStringLiteral("TLS"),
            QStringLiteral("WSS")};
}

void CentralEditForm::setName(const QString &text)
{
    // Setting the same text again emits nothing, so a field bound both ways does not trigger
    // itself; the other setters do the same.
    if (_name == text)
        return;
    _name = text;
    Q_EMIT fieldsChanged();
}

void CentralEditForm::setDomain(const QString &text)
{
    if (_domain == text)
        return;
    _domain = text;
    Q_EMIT fieldsChanged();
}

void CentralEditForm::setPort(const QString &text)
{
    if (_port == text)
        return;
    _port = text;
    Q_EMIT fieldsChanged();
}

void CentralEditForm::setWsUrl(const QString &text)
{
    if (_wsUrl == text)
        return;
    _wsUrl = text;
    Q_EMIT fieldsChanged();
}

void CentralEditForm::setTransportIndex(int index)
{
    // The range check relies on wss being the last enum value. Anything outside it, such as the -1
    // of a selector with no choice, becomes udp.
    const auto transport =
        index >= 0 && index <= int(SipTransport::wss) ? SipTransport(index) : SipTransport::udp;
    if (_transport == transport)
        return;
    _transport = transport;
    Q_EMIT fieldsChanged();
}

QString CentralEditForm::domainProblem() const
{
    // The host is checked trimmed, which is also how save() stores it, so surrounding spaces are
    // not an error.
    const QString host = _domain.trimmed();
    switch (checkSipHost(host)) {
    case SipFieldProblem::ok:
        return {};
    case SipFieldProblem::empty:
        return required;
    case SipFieldProblem::ipv6:
        return noIpv6Message + host;
    case SipFieldProblem::tooLong:
        return longHostMessage;
    default:
        return QStringLiteral("Host o IP inválido: solo letras, números, puntos y guiones");
    }
}

QString CentralEditForm::portProblem() const
{
    return parseSipPort(_port) ? QString() : QStringLiteral("Puerto inválido");
}

QString CentralEditForm::wsUrlProblem() const
{
    // The gateway is required only with wss. With another transport its text stays in the form but
    // is neither checked nor saved.
    return needsGateway() && _wsUrl.trimmed().isEmpty() ? required : QString();
}

void CentralEditForm::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<CentralEditForm::SaveOutcome> CentralEditForm::save()
{
    // Set before the checks so that a refused save also makes the messages appear.
    _attempted = true;
    Q_EMIT fieldsChanged();
    // A save already under way refuses a second one, so a double press stores the central once.
    if (_busy || !domainProblem().isEmpty() || !portProblem().isEmpty() ||
        !wsUrlProblem().isEmpty() || !wired())
        co_return SaveOutcome{};
    // Stays set: the editor closes once the save is done.
    setBusy(true);
    // From here on the work uses locals only: closing the editor during a wait can destroy the
    // form, and its members must not be read afterwards.
    QPointer<CentralEditForm> self(this);
    QPointer<QObject> linesOwner = in().linesOwner;
    CentralLines *lines = in().lines;
    const bool wasNew = _isNew;
    // Dereferencing the port is valid because portProblem() was empty above, which means the same
    // text parsed. The id is the snapshot's, so an edit replaces the central instead of adding
    // one.
    const Central central({_base.id(), trimmedOrNone(_name), _domain.trimmed(),
                           *parseSipPort(_port), _transport,
                           needsGateway() ? trimmedOrNone(_wsUrl) : std::nullopt});
    QPointer<CentralsNotifier> centrals = in().centrals;
    auto saving = centrals->save(central);
    co_await saving;
    int updated = 0;
    // A new central has no lines yet. For an edited one the owner is tested again after the wait,
    // because `lines` is a plain pointer that goes with it.
    if (!wasNew && linesOwner) {
        auto applying = lines->applyCentral(central);
        updated = co_await applying;
    }
    SaveOutcome outcome{true, QStringLiteral("Guardada: ") + central.title(), central};
    // With 3 updated lines and the title "Oficina" the toast reads "Guardada: Oficina (3 cuentas
    // actualizadas)"; with none the bracket is left out.
    if (updated >= 1)
        outcome.toast +=
            QStringLiteral(" (") + accountCountText(updated) + QStringLiteral(" actualizadas)");
    Q_UNUSED(self);
    co_return outcome;
}

QCoro::QmlTask CentralEditForm::saveFromView()
{
    // The pointer is passed as a parameter, not captured: parameters are kept in the coroutine's
    // frame, while captures would die with the temporary lambda at the first suspension.
    return [](QPointer<CentralEditForm> self) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant::fromValue(ActionResult::refused());
        auto saving = self->save();
        const SaveOutcome outcome = co_await saving;
        if (!outcome.saved)
            co_return QVariant::fromValue(ActionResult::refused());
        co_return QVariant::fromValue(ActionResult::done(
            outcome.toast, outcome.central ? QVariant::fromValue(*outcome.central) : QVariant()));
    }(this);
}

QString CentralEditForm::deleteRefusal() const
{
    // A central without lines has no entry in the map, and value() then gives 0, which means no
    // refusal. Missing sources also give 0, so remove() tests wired() separately.
    const int count = wired() ? in().lines->countByCentral().value(_base.id()) : 0;
    if (count < 1)
        return {};
    return _base.title() + QStringLiteral(" tiene ") + accountCountText(count) +
           QStringLiteral(": pasalas a otra central o borralas primero");
}

QCoro::Task<bool> CentralEditForm::remove()
{
    if (!deleteRefusal().isEmpty() || !wired() || _busy)
        co_return false;
    // Everything needed after the wait is copied first, as in save(); the cleanup is a copy too
    // and can run without the form.
    QPointer<CentralsNotifier> centrals = in().centrals;
    const CentralsQml::CentralCleanup cleanup = in().cleanup;
    const QString id = _base.id();
    auto removing = centrals->remove(id);
    co_await removing;
    // What goes with the central is cleared on its own: the editor closes meanwhile.
    if (cleanup)
        detach(cleanup(id), QStringLiteral("Borrado de lo que era de la central"));
    co_return true;
}

QCoro::QmlTask CentralEditForm::removeFromView()
{
    return [](QPointer<CentralEditForm> self) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant::fromValue(ActionResult::refused());
        auto removing = self->remove();
        const bool removed = co_await removing;
        co_return QVariant::fromValue(removed ? ActionResult::done() : ActionResult::refused());
    }(this);
}

} // namespace vintor
