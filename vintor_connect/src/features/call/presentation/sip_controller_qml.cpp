/*
 * Puts the call controller within reach of QML. Each state change of the controller runs a refresh
 * that updates the two list models and then announces the change, upon which bindings read counts
 * and ids straight from the controller's current state. Actions are forwarded to the controller
 * and their outcome is handed back as an action result. The controller is held by a guarded
 * pointer: once it is destroyed, reads give zero or empty values and actions answer with a
 * failure.
 */
#include "features/call/presentation/sip_controller_qml.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

QVariantList toVariants(const QList<SipCall> &calls)
{
    QVariantList out;
    for (const SipCall &call : calls)
        out.append(QVariant::fromValue(call));
    return out;
}

const QString closedMessage = QStringLiteral("El motor SIP ya se cerró");

} // namespace

SipControllerQml::SipControllerQml(SipController *controller, QObject *parent)
    : QObject(parent), _controller(controller)
{
    // The controller may already have lines and calls by now, so the models are also filled once
    // by hand; otherwise they would stay empty until its next change.
    QObject::connect(controller, &SipController::stateChanged, this, &SipControllerQml::_refresh);
    _refresh();
}

SipControllerQml::~SipControllerQml() = default;

// The constructor needs a controller, so QML cannot build the singleton itself and asks this
// factory for the instance belonging to its engine.
SipControllerQml *SipControllerQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<SipControllerQml>::forEngine(js);
}

// Updates the registrations in one of two ways: only the touched rows when the order of the others
// surely holds, or the whole list. The calls are applied whole each time.
void SipControllerQml::_refresh()
{
    if (!_controller)
        return;
    const SipState &state = _controller->state();
    const TouchedKeys &touched = _controller->touchedLines();
    // A line whose registration changed in place is that row alone, and lines that came are
    // added after the others, as the registrations keep them; one that went changes the list.
    const SipState::Registrations &all = state.registrations();
    bool inPlace = !touched.isAll();
    QList<AccountRegistration> changed;
    qsizetype added = 0;
    // When everything counts as touched there are no single lines to go by: the loop runs over an
    // empty set and the whole list is applied below.
    for (const QString &lineId : inPlace ? touched.keys() : QSet<QString>()) {
        // A touched line that is both registered and shown is a changed row; registered but not
        // shown, a new one; shown but no longer registered, it forces the whole list. One that is
        // neither came and went between refreshes and needs nothing.
        const RegistrationState *registration = all.find(lineId);
        const bool shown = _registrations.indexOf(lineId) >= 0;
        if (!registration && shown) {
            inPlace = false;
            break;
        }
        if (registration && shown)
            changed.append(AccountRegistration(lineId, *registration));
        else if (registration)
            ++added;
    }
    // The lines that came are the registrations' last ones when the rows were the others.
    if (inPlace && _registrations.count() + added != all.size())
        inPlace = false;
    // The counts must agree before rows are patched: 3 rows shown and 1 line added fit 4
    // registrations, while 5 would mean the rows had missed a line, so the whole list is applied
    // instead.
    if (inPlace) {
        _registrations.replaceValues(changed, [](const AccountRegistration &r) { return r.id(); });
        QList<AccountRegistration> tail;
        // The touched keys are a set without order, so the new lines are read from the end of the
        // registrations, which keeps their order. With 4 registrations and 1 added, only index 3
        // is read.
        for (qsizetype i = all.size() - added; i < all.size(); ++i)
            tail.append(AccountRegistration(all.entries().at(i).first, all.entries().at(i).second));
        if (!tail.isEmpty())
            _registrations.appendValues(tail, [](const AccountRegistration &r) { return r.id(); });
    } else {
        QList<AccountRegistration> registrations;
        for (const auto &[lineId, registration] : all)
            registrations.append(AccountRegistration(lineId, registration));
        _registrations.applyValues(registrations,
                                   [](const AccountRegistration &r) { return r.id(); });
    }
    _calls.applyValues(state.calls().values(), [](const SipCall &c) { return c.id(); });
    // Emitted last, so that whoever reacts to it finds both models already up to date.
    Q_EMIT stateChanged();
}

int SipControllerQml::ringingCount() const
{
    return _controller ? int(_controller->state().ringingCalls().size()) : 0;
}

int SipControllerQml::outgoingCount() const
{
    return _controller ? _controller->state().outgoingCount() : 0;
}

int SipControllerQml::inCallCount() const
{
    return _controller ? _controller->state().inCallCount() : 0;
}

int SipControllerQml::activeCount() const
{
    return _controller ? int(_controller->state().activeCalls().size()) : 0;
}

int SipControllerQml::heldCount() const
{
    return _controller ? int(_controller->state().heldCalls().size()) : 0;
}

QStringList SipControllerQml::registeredIds() const
{
    return _controller ? _controller->state().registeredIds() : QStringList();
}

// An empty QVariant, which QML sees as undefined, stands for no ended call.
QVariant SipControllerQml::lastEnded() const
{
    if (!_controller || !_controller->state().lastEnded())
        return {};
    return QVariant::fromValue(*_controller->state().lastEnded());
}

QStringList SipControllerQml::speakerMuted() const
{
    if (!_controller)
        return {};
    QStringList ids(_controller->state().speakerMuted().cbegin(),
                    _controller->state().speakerMuted().cend());
    // Sorted so that the list's order does not hang on how the state stores the ids.
    ids.sort();
    return ids;
}

// Without a controller the view still gets a registration object, a default-built one, so it can
// read its fields without checking first.
QVariant SipControllerQml::registrationOf(const QString &lineId) const
{
    const RegistrationState state =
        _controller ? _controller->state().registrationOf(lineId) : RegistrationState();
    return QVariant::fromValue(state);
}

bool SipControllerQml::isRegistered(const QString &lineId) const
{
    return _controller && _controller->state().isRegistered(lineId);
}

bool SipControllerQml::isDialingOn(const QString &lineId) const
{
    return _controller && _controller->state().isDialingOn(lineId);
}

QVariantList SipControllerQml::callsOf(const QString &lineId) const
{
    return _controller ? toVariants(_controller->state().callsOf(lineId)) : QVariantList();
}

// Returns a copy, which stays usable after the state moves on. Nothing comes back when the call is
// not live or the controller is gone.
std::optional<SipCall> SipControllerQml::_callById(const QString &callId) const
{
    if (!_controller)
        return std::nullopt;
    if (const SipCall *call = _controller->state().calls().find(callId))
        return *call;
    return std::nullopt;
}

QCoro::QmlTask SipControllerQml::_noController() const
{
    return failedAction(closedMessage);
}

QCoro::QmlTask SipControllerQml::disconnectLine(const QString &lineId)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->disconnect(lineId));
}

QCoro::QmlTask SipControllerQml::call(const QString &target, const QString &lineId)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->call(target, lineId));
}

QCoro::QmlTask SipControllerQml::answer(const QString &callId)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->answer(callId));
}

QCoro::QmlTask SipControllerQml::hangup(const QString &callId)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->hangup(callId));
}

// The controller's toggle takes a whole call, so it is looked up at this moment and not taken from
// a row the view may have held for a while. A call found also proves that the controller exists,
// which is why it is not checked again; a missing controller gets the same answer as an ended
// call.
QCoro::QmlTask SipControllerQml::toggleHold(const QString &callId)
{
    const std::optional<SipCall> call = _callById(callId);
    if (!call)
        return failedAction(QStringLiteral("La llamada ya terminó"));
    return toActionResult(_controller->toggleHold(*call));
}

QCoro::QmlTask SipControllerQml::resume(const QString &callId)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->resume(callId));
}

// Looks the call up first for the same reasons as toggleHold.
QCoro::QmlTask SipControllerQml::toggleMute(const QString &callId)
{
    const std::optional<SipCall> call = _callById(callId);
    if (!call)
        return failedAction(QStringLiteral("La llamada ya terminó"));
    return toActionResult(_controller->toggleMute(*call));
}

// Passes the id alone, so unlike toggleMute it does not check here that the call is still live.
QCoro::QmlTask SipControllerQml::toggleSpeaker(const QString &callId)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->toggleSpeaker(callId));
}

// Passes the digits on at once, without the queue that DtmfSender keeps; a caller sending several
// tones has to wait for each result itself.
QCoro::QmlTask SipControllerQml::sendDtmf(const QString &callId, const QString &digits)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->sendDtmf(callId, digits));
}

// The target goes on as given, with no check or trimming here.
QCoro::QmlTask SipControllerQml::blindTransfer(const QString &callId, const QString &target)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->blindTransfer(callId, target));
}

QCoro::QmlTask SipControllerQml::takeOver(const QString &callId)
{
    if (!_controller)
        return _noController();
    return toActionResult(_controller->takeOver(callId));
}

} // namespace vintor
