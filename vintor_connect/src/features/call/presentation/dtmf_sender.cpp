#include "features/call/presentation/dtmf_sender.h"

#include "core/detach.h"
#include "features/call/call.h"
#include "qml_face.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

#include "vintor_namespace.h"

namespace vintor {

namespace {

/// After a refusal, about a tone's time before the next one: a send the engine still had under
/// way has left by then, and the next tone is not refused for the same reason.
constexpr std::chrono::milliseconds refusalPause{200};

QString notSentText(const QStringList &notSent, const QString &reason)
{
    if (notSent.size() == 1 && notSent.first().size() == 1)
        return QStringLiteral("No se mandó el tono ") + notSent.first() + QStringLiteral(": ") +
               reason;
    return QStringLiteral("No se mandaron los tonos ") + notSent.join(QStringLiteral(", ")) +
           QStringLiteral(": ") + reason;
}

} // namespace

DtmfSender::DtmfSender(SipController *controller, QObject *parent)
    : ViewObject(parent), _controller(controller)
{
}

void DtmfSender::setCallId(const QString &callId)
{
    if (callId == _callId)
        return;
    _callId = callId;
    Q_EMIT callIdChanged();
}

void DtmfSender::send(const QString &digits)
{
    if (digits.isEmpty())
        return;
    _queue.append(digits);
    Q_EMIT pendingChanged();
    if (_draining)
        return;
    _draining = true;
    detach(_drain(this), QStringLiteral("Tonos del teclado en llamada"));
}

QCoro::Task<> DtmfSender::_drain(QPointer<DtmfSender> self)
{
    while (self && !self->_queue.isEmpty()) {
        const QString digits = self->_queue.first();
        if (!self->_controller) {
            self->_queue.clear();
            self->_draining = false;
            Q_EMIT self->pendingChanged();
            co_return;
        }
        auto sending = self->_controller->sendDtmf(self->_callId, digits);
        const Result<void> result = co_await sending;
        if (!self)
            co_return;
        if (result.isSuccess()) {
            self->_queue.removeFirst();
            self->_sent += digits;
            Q_EMIT self->sentDigitsChanged();
            Q_EMIT self->pendingChanged();
            continue;
        }
        // The rest still goes, in order: an IVR menu gets what was typed after it, and the
        // user is told exactly which tones are missing, to type them again.
        self->_queue.removeFirst();
        self->_notSent.append(digits);
        Q_EMIT self->pendingChanged();
        Q_EMIT self->failed(notSentText(self->_notSent, result.failure().message()));
        if (self && !self->_queue.isEmpty()) {
            auto pausing = QCoro::sleepFor(refusalPause);
            co_await pausing;
        }
    }
    if (self) {
        self->_notSent.clear();
        self->_draining = false;
    }
}

} // namespace vintor
