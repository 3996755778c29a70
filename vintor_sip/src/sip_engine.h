#pragma once

#include "sip_types.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>

#include <chrono>
#include <optional>

namespace vintor {

/// A broadcast event stream: events reach listeners asynchronously (on a later turn of the
/// event loop) and in the order they were added; `closed` follows the last event.
class SipEventStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] bool isClosed() const { return _closed; }
    /// Stops accepting events; `closed` is delivered after those already added.
    void close();

Q_SIGNALS:
    void closed();

protected:
    /// Delivers `emitter` on a later turn unless the stream is closed.
    template <typename F> void post(F emitter)
    {
        if (_closed)
            return;
        QMetaObject::invokeMethod(this, std::move(emitter), Qt::QueuedConnection);
    }

private:
    bool _closed = false;
};

/// The stream behind `SipEngine::registrationChanges`.
class RegistrationStream : public SipEventStream
{
    Q_OBJECT
public:
    using SipEventStream::SipEventStream;
    void add(const AccountRegistration &event);

Q_SIGNALS:
    void registrationChanged(const AccountRegistration &event);
};

/// The stream behind `SipEngine::callUpdates`.
class CallUpdateStream : public SipEventStream
{
    Q_OBJECT
public:
    using SipEventStream::SipEventStream;
    void add(const SipCall &call);

Q_SIGNALS:
    /// Each update, just before `callUpdated`: for what acts on a call at once (the answers of
    /// the lines' modes, the answering machine's wait), so that it never waits behind what
    /// shows the call.
    void callUpdatedFirst(const SipCall &call);
    void callUpdated(const SipCall &call);
};

/// The abstract SIP engine: the only way the application reaches SIP signalling, media, sound
/// devices, tones, local playback and microphone recording. Every failing operation throws
/// `SipException`. Operations that create the SIP stack on first use also fail with
/// "El motor SIP ya se cerró" after `dispose`.
class SipEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SipEngine() override = default;

    /// A copy of the state of every tracked line.
    [[nodiscard]] virtual QMap<QString, RegistrationState> registrations() const = 0;
    [[nodiscard]] virtual RegistrationStream *registrationChanges() = 0;
    [[nodiscard]] virtual CallUpdateStream *callUpdates() = 0;
    /// Live calls (neither ended nor failed) in the order the engine first saw them.
    [[nodiscard]] virtual QList<SipCall> activeCalls() const = 0;

    /// Registers the line (replacing one with the same id) and completes once it is registered.
    /// Named `registerAccount` because `register` is reserved in C++.
    virtual QCoro::Task<> registerAccount(SipAccount account, QString password) = 0;
    /// Ends the line's calls, unregisters it and stops tracking it. Never fails.
    virtual QCoro::Task<> unregister(QString lineId) = 0;

    /// Places an audio call; completes with the `calling` snapshot, already emitted.
    virtual QCoro::Task<SipCall> call(QString target, QString lineId) = 0;
    /// Answers a ringing call; with `recordTo` the call can later record into that file.
    virtual QCoro::Task<> answer(QString callId, std::optional<QString> recordTo = {}) = 0;
    /// Declines a ringing incoming call, else terminates it; `silent` turns end tones off.
    virtual QCoro::Task<> hangup(QString callId, bool silent = false) = 0;
    virtual QCoro::Task<> setHold(QString callId, bool hold) = 0;
    virtual QCoro::Task<> setMute(QString callId, bool muted) = 0;
    virtual QCoro::Task<> setSpeakerMuted(QString callId, bool muted) = 0;
    virtual QCoro::Task<> blindTransfer(QString callId, QString target) = 0;
    /// Sends the digits (0-9, *, #, A-D, any case) upper-cased as RFC 2833 events; completes
    /// once the last one has been sent. A send while another is under way may be refused.
    virtual QCoro::Task<> sendDtmf(QString callId, QString digits) = 0;

    /// Plays a file into the call; completes when played, when the call ends or at a deadline.
    virtual QCoro::Task<> playToCall(QString callId, QString path) = 0;
    /// Starts recording into the file given to `answer`.
    virtual QCoro::Task<> startRecording(QString callId) = 0;
    virtual QCoro::Task<> stopRecording(QString callId) = 0;

    /// Plays a key of exactly one character as its DTMF tone for 120 ms; other keys do nothing.
    virtual QCoro::Task<> playKeyTone(QString key) = 0;
    virtual QCoro::Task<QList<AudioDevice>> audioDevices(bool reload = false) = 0;
    /// File names of the built-in ringtones that are present, in a fixed order.
    virtual QCoro::Task<QStringList> builtInRingtones() = 0;
    /// The file of a ringtone value ("builtin:" + name, or a path), absent when missing.
    virtual QCoro::Task<std::optional<QString>> ringtoneFile(QString ringtone) = 0;
    virtual QCoro::Task<> setAudioRoutes(QMap<QString, AudioRoute> routes) = 0;
    /// Keys are `ringtoneKey` values of contact numbers.
    virtual QCoro::Task<> setContactRingtones(QMap<QString, QString> ringtones) = 0;
    virtual QCoro::Task<> setCallAudioSettings(CallAudioSettings settings) = 0;
    /// Replaces the lines the engine answers by itself. A call it answered is reported as
    /// ringing, then connected, like any other; `answer` on it then does nothing.
    virtual QCoro::Task<> setAutoAnswerLines(AutoAnswerLines lines) = 0;

    /// Plays a file locally on the output with `outputId` (default output when absent).
    virtual QCoro::Task<> playLocal(QString path, std::optional<QString> outputId = {}) = 0;
    virtual QCoro::Task<> stopLocalPlayback() = 0;
    /// Records the microphone (`inputId`, else the default input) into a WAV file.
    virtual QCoro::Task<> startMicRecording(QString path, std::optional<QString> inputId = {}) = 0;
    /// Stops the microphone recording and returns its length (zero when none runs).
    virtual QCoro::Task<std::chrono::milliseconds> stopMicRecording() = 0;
    /// Input level of the running microphone recording, 0 to 1.
    [[nodiscard]] virtual double micRecordingLevel() const = 0;

    /// Unregisters every line, shuts the SIP stack down and closes both streams. Runs once.
    virtual QCoro::Task<> dispose() = 0;
};

} // namespace vintor
