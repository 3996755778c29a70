#include "features/call/presentation/dtmf_sender.h"

#include "core/detach.h"
#include "features/call/call.h"
#include "features/dialer/dialer.h"
#include "qml_face.h"

#include "vintor_namespace.h"

namespace vintor {

DtmfSender::DtmfSender(QObject *parent)
    : DtmfSender(ViewSources<DialerSources>::current().placer
                     ? ViewSources<DialerSources>::current().placer->controller()
                     : nullptr,
                 parent)
{
}

DtmfSender::DtmfSender(SipController *controller, QObject *parent)
    : QObject(parent), _controller(controller)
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
        // What was typed after a tone that did not go out would reach the far end out of
        // order, or not mean what was meant: it is not sent.
        self->_queue.clear();
        Q_EMIT self->pendingChanged();
        Q_EMIT self->failed(result.failure().message());
    }
    if (self)
        self->_draining = false;
}

} // namespace vintor
