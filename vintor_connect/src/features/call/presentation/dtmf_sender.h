#pragma once

#include "features/call/presentation/calls_panel_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

class SipController;

/// The in-call keypad's tones for one call. The engine sends one tone at a time and refuses
/// another meanwhile, so the tones typed go out one after another, in the order typed, each
/// once the one before it has been sent. A tone the engine refuses is left out and the rest
/// still go, in order; `failed` names every tone left out since the keypad was last idle.
/// `sentDigits` holds only what was sent.
class DtmfSender : VINTOR_VIEW_OBJECT(CallsPanelViews, CallsPanelSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The calls views', whose controller sends the tones; handed over by the view that makes
    /// it.
    Q_PROPERTY(vintor::CallsPanelViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(QString callId READ callId WRITE setCallId NOTIFY callIdChanged)
    /// Every tone sent from this keypad, in order.
    Q_PROPERTY(QString sentDigits READ sentDigits NOTIFY sentDigitsChanged)
    /// Tones typed and not sent yet (the one being sent among them).
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)
public:
    /// Sends nothing until its `sources` are set.
    explicit DtmfSender(QObject *parent = nullptr) : ViewObject(parent) {}
    /// Over the controller alone (the only source it sends through).
    DtmfSender(SipController *controller, QObject *parent);

    [[nodiscard]] QString callId() const { return _callId; }
    void setCallId(const QString &callId);
    [[nodiscard]] QString sentDigits() const { return _sent; }
    [[nodiscard]] int pending() const { return int(_queue.size()); }

    /// Queues the tones (one key, or a whole code) behind the ones not sent yet.
    Q_INVOKABLE void send(const QString &digits);

Q_SIGNALS:
    void callIdChanged();
    void sentDigitsChanged();
    void pendingChanged();
    /// A tone (or code) was refused: the message names the ones not sent since the keypad was
    /// last idle, then the engine's reason ("No se mandó el tono 2: …").
    void failed(const QString &message);

protected:
    void wire() override { _controller = in().controller; }

private:
    static QCoro::Task<> _drain(QPointer<DtmfSender> self);

    /// Its own hold of the controller: a keypad made over the controller alone has no other
    /// sources.
    QPointer<SipController> _controller;
    QString _callId;
    QString _sent;
    QStringList _queue;
    /// The tones refused since the queue was last empty.
    QStringList _notSent;
    bool _draining = false;
};

} // namespace vintor
