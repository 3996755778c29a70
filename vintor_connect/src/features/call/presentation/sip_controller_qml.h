#pragma once

#include "features/call/data/sip_controller.h"
#include "qml_face.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The call controller as views see it: the registrations and live calls as list models,
/// the counts the header and the lines screen show, and every call action, each answering
/// with an `ActionResult`.
class SipControllerQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SipController)
    QML_SINGLETON
    /// Lines that are not unregistered, keyed by line id (rows: `AccountRegistration`).
    Q_PROPERTY(vintor::SnapshotListModel *registrations READ registrations CONSTANT)
    /// Live calls in first-seen order, keyed by call id (rows: `SipCall`).
    Q_PROPERTY(vintor::SnapshotListModel *calls READ calls CONSTANT)
    Q_PROPERTY(int ringingCount READ ringingCount NOTIFY stateChanged)
    Q_PROPERTY(int outgoingCount READ outgoingCount NOTIFY stateChanged)
    Q_PROPERTY(int inCallCount READ inCallCount NOTIFY stateChanged)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY stateChanged)
    Q_PROPERTY(int heldCount READ heldCount NOTIFY stateChanged)
    Q_PROPERTY(QStringList registeredIds READ registeredIds NOTIFY stateChanged)
    /// The last call that ended or failed (a `SipCall`), or nothing.
    Q_PROPERTY(QVariant lastEnded READ lastEnded NOTIFY stateChanged)
    Q_PROPERTY(QStringList speakerMuted READ speakerMuted NOTIFY stateChanged)
public:
    explicit SipControllerQml(SipController *controller, QObject *parent = nullptr);
    ~SipControllerQml() override;

    static SipControllerQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *registrations() { return &_registrations; }
    [[nodiscard]] SnapshotListModel *calls() { return &_calls; }
    [[nodiscard]] int ringingCount() const;
    [[nodiscard]] int outgoingCount() const;
    [[nodiscard]] int inCallCount() const;
    [[nodiscard]] int activeCount() const;
    [[nodiscard]] int heldCount() const;
    [[nodiscard]] QStringList registeredIds() const;
    [[nodiscard]] QVariant lastEnded() const;
    [[nodiscard]] QStringList speakerMuted() const;

    /// The line's registration (a `RegistrationState`).
    Q_INVOKABLE QVariant registrationOf(const QString &lineId) const;
    Q_INVOKABLE bool isRegistered(const QString &lineId) const;
    Q_INVOKABLE bool isDialingOn(const QString &lineId) const;
    /// The line's live calls (`SipCall`s) in first-seen order.
    Q_INVOKABLE QVariantList callsOf(const QString &lineId) const;

    Q_INVOKABLE QCoro::QmlTask disconnectLine(const QString &lineId);
    /// The result's `value` is the placed `SipCall`.
    Q_INVOKABLE QCoro::QmlTask call(const QString &target, const QString &lineId);
    Q_INVOKABLE QCoro::QmlTask answer(const QString &callId);
    Q_INVOKABLE QCoro::QmlTask hangup(const QString &callId);
    Q_INVOKABLE QCoro::QmlTask toggleHold(const QString &callId);
    Q_INVOKABLE QCoro::QmlTask resume(const QString &callId);
    Q_INVOKABLE QCoro::QmlTask toggleMute(const QString &callId);
    Q_INVOKABLE QCoro::QmlTask toggleSpeaker(const QString &callId);
    Q_INVOKABLE QCoro::QmlTask sendDtmf(const QString &callId, const QString &digits);
    Q_INVOKABLE QCoro::QmlTask blindTransfer(const QString &callId, const QString &target);
    Q_INVOKABLE QCoro::QmlTask takeOver(const QString &callId);

Q_SIGNALS:
    void stateChanged();

private:
    void _refresh();
    [[nodiscard]] QCoro::QmlTask _noController() const;
    /// The controller's snapshot of the call, for the actions that take one.
    [[nodiscard]] std::optional<SipCall> _callById(const QString &callId) const;

    QPointer<SipController> _controller;
    GadgetListModel<AccountRegistration> _registrations;
    GadgetListModel<SipCall> _calls;
};

} // namespace vintor
