#pragma once

#include "sip_engine.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

using namespace vintor;

/// A scriptable SIP engine for tests that need no network. It keeps lines and calls like the
/// real engine, reports them through the real event streams (asynchronously, in order) and
/// records every operation it is asked for in `operations()`, e.g. "setHold c1 true".
///
/// By default a registration succeeds (registering, then registered), `call` places an
/// outgoing call in state calling, `answer` connects a ringing call, `hangup` ends a call
/// ("603 Decline" for a ringing incoming one, else "Colgada"). Tests script the rest:
/// registration outcomes, incoming calls, state changes, failures of any operation, latency.
class FakeSipEngine : public SipEngine
{
    Q_OBJECT
public:
    explicit FakeSipEngine(QObject *parent = nullptr);
    ~FakeSipEngine() override;

    // --- SipEngine ----------------------------------------------------------------------
    QMap<QString, RegistrationState> registrations() const override;
    RegistrationStream *registrationChanges() override { return _registrationEvents; }
    CallUpdateStream *callUpdates() override { return _callEvents; }
    QList<SipCall> activeCalls() const override;

    QCoro::Task<> registerAccount(SipAccount account, QString password) override;
    QCoro::Task<> unregister(QString lineId) override;
    QCoro::Task<SipCall> call(QString target, QString lineId) override;
    QCoro::Task<> answer(QString callId, std::optional<QString> recordTo = {}) override;
    QCoro::Task<> hangup(QString callId, bool silent = false) override;
    QCoro::Task<> setHold(QString callId, bool hold) override;
    QCoro::Task<> setMute(QString callId, bool muted) override;
    QCoro::Task<> setSpeakerMuted(QString callId, bool muted) override;
    QCoro::Task<> blindTransfer(QString callId, QString target) override;
    QCoro::Task<> sendDtmf(QString callId, QString digits) override;
    QCoro::Task<> playToCall(QString callId, QString path) override;
    QCoro::Task<> startRecording(QString callId) override;
    QCoro::Task<> stopRecording(QString callId) override;
    QCoro::Task<> playKeyTone(QString key) override;
    QCoro::Task<QList<AudioDevice>> audioDevices(bool reload = false) override;
    QCoro::Task<QStringList> builtInRingtones() override;
    QCoro::Task<std::optional<QString>> ringtoneFile(QString ringtone) override;
    QCoro::Task<> setAudioRoutes(QMap<QString, AudioRoute> routes) override;
    QCoro::Task<> setContactRingtones(QMap<QString, QString> ringtones) override;
    QCoro::Task<> setCallAudioSettings(CallAudioSettings settings) override;
    /// Kept, not carried out: the fake's incoming calls wait for `answer` as before.
    QCoro::Task<> setAutoAnswerLines(AutoAnswerLines lines) override;
    QCoro::Task<> playLocal(QString path, std::optional<QString> outputId = {}) override;
    QCoro::Task<> stopLocalPlayback() override;
    QCoro::Task<> startMicRecording(QString path, std::optional<QString> inputId = {}) override;
    QCoro::Task<std::chrono::milliseconds> stopMicRecording() override;
    double micRecordingLevel() const override { return _micLevel; }
    QCoro::Task<> dispose() override;

    // --- What the engine was asked --------------------------------------------------------
    /// Every operation in order: its name and arguments joined by spaces ("call 100 l1").
    [[nodiscard]] const QStringList &operations() const { return _operations; }
    /// The operations whose name is `name`, as recorded.
    [[nodiscard]] QStringList operationsNamed(const QString &name) const;
    void clearOperations() { _operations.clear(); }
    /// The password given at the latest registration of each line.
    [[nodiscard]] const QHash<QString, QString> &passwords() const { return _passwords; }
    [[nodiscard]] const QHash<QString, SipAccount> &accounts() const { return _accounts; }
    /// Calls whose speaker is muted.
    [[nodiscard]] const QSet<QString> &speakerMuted() const { return _speakerMuted; }
    [[nodiscard]] std::optional<SipCall> callById(const QString &callId) const;
    [[nodiscard]] bool isDisposed() const { return _disposed; }
    [[nodiscard]] const QMap<QString, AudioRoute> &audioRoutes() const { return _routes; }
    [[nodiscard]] const QMap<QString, QString> &contactRingtones() const { return _ringtones; }
    [[nodiscard]] const CallAudioSettings &callAudioSettings() const { return _audioSettings; }
    [[nodiscard]] const AutoAnswerLines &autoAnswerLines() const { return _autoAnswerLines; }

    // --- Scripting ------------------------------------------------------------------------
    /// The next registration of the line ends failed with the exception's message and throws
    /// it (the line stays tracked as failed, as with the real engine).
    void failRegistrationOf(const QString &lineId, SipException error);
    /// The next call of the operation named `name` (as in `operations()`) throws `error`
    /// after recording itself; failures of one operation are used in order.
    void failNext(const QString &name, SipException error);
    /// As `failNext`, with anything thrown (errors that are not engine exceptions).
    void failNextWith(const QString &name, std::exception_ptr error);
    /// Every operation first waits this long (zero: none).
    void setLatency(std::chrono::milliseconds latency) { _latency = latency; }
    /// `call` (after recording itself) waits for `releaseCalls` before it goes on or fails.
    void setCallsGated(bool gated) { _callsGated = gated; }
    /// Lets waiting `call`s go on.
    void releaseCalls();
    /// `sendDtmf` takes this long per digit before it completes and, like liblinphone,
    /// refuses another send meanwhile (zero: at once, never refused).
    void setDtmfDigitTime(std::chrono::milliseconds perDigit) { _dtmfDigitTime = perDigit; }
    /// The state of a line as the registrar would change it (unregistered stops tracking).
    void emitRegistration(const QString &lineId, RegistrationState state);
    /// A new incoming call on the line, ringing; returns its first snapshot (already emitted).
    SipCall ringIncoming(const QString &lineId, const QString &remoteUri,
                         std::optional<QString> displayName = std::nullopt);
    /// Changes a call's state and emits it: connected sets `connectedAt` once; ended and
    /// failed set `endedAt` and the reason and stop tracking the call.
    SipCall setCallState(const QString &callId, CallState state,
                         std::optional<QString> endReason = std::nullopt);
    /// Emits any snapshot as it is (a call update the test builds itself); tracks it.
    void emitCall(const SipCall &call);
    void setAudioDeviceList(QList<AudioDevice> devices) { _devices = std::move(devices); }
    void setBuiltInRingtoneList(QStringList names) { _builtIns = std::move(names); }
    void setMicLevel(double level) { _micLevel = level; }

Q_SIGNALS:
    void callsReleased();

private:
    /// Records the operation, waits the latency and throws a failure scripted for it.
    QCoro::Task<> _step(const char *operation, QStringList args);
    [[nodiscard]] SipCall _heldCall(const QString &callId) const;
    void _setRegistration(const QString &lineId, const RegistrationState &state);
    void _track(const SipCall &call);
    QString _newCallId();

    RegistrationStream *_registrationEvents;
    CallUpdateStream *_callEvents;
    std::vector<std::pair<QString, RegistrationState>> _states;
    QHash<QString, SipAccount> _accounts;
    QHash<QString, QString> _passwords;
    QList<SipCall> _calls;
    QSet<QString> _speakerMuted;
    QHash<QString, SipException> _registrationFailures;
    QHash<QString, QList<std::exception_ptr>> _failures;
    QStringList _operations;
    QMap<QString, AudioRoute> _routes;
    QMap<QString, QString> _ringtones;
    CallAudioSettings _audioSettings;
    AutoAnswerLines _autoAnswerLines;
    QList<AudioDevice> _devices;
    QStringList _builtIns;
    std::chrono::milliseconds _latency{0};
    std::chrono::milliseconds _dtmfDigitTime{0};
    bool _dtmfSending = false;
    bool _callsGated = false;
    double _micLevel = 0;
    int _nextCall = 1;
    bool _disposed = false;
};
