#pragma once

#include "sip_engine.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vintor {

class CoreEventInbox;
class LinphoneCoreSession;
class LinphoneCoreThread;

/// Why an incoming call that came while the stack already had as many calls as it takes at
/// once ended: the stack answered the caller busy, and the call is reported ended, not answered.
inline const QString tooManyCallsReason = QStringLiteral("Ocupado: demasiadas llamadas a la vez");

/// The completion of one operation run on the core thread, delivered on the engine's thread.
class CoreReply : public QObject
{
    Q_OBJECT
public:
    bool finished = false;
    std::exception_ptr error;

Q_SIGNALS:
    void done();
};

/// The SIP engine over liblinphone's C interface, opened at run time. liblinphone runs on a
/// thread of its own (`LinphoneCoreThread`), where every call into it is made; the operations'
/// tasks complete and both streams deliver on the thread that owns the engine, in order.
class LinphoneSipEngine : public SipEngine
{
    Q_OBJECT
public:
    /// `dataFolder` holds liblinphone's data and configuration; `logFolder` its log file.
    /// Nothing of liblinphone is touched until the first operation that needs the core.
    LinphoneSipEngine(QString dataFolder, QString logFolder, QObject *parent = nullptr);
    /// Without `dispose`, lets liblinphone go without waiting for the PBX; waits for the core
    /// thread to end.
    ~LinphoneSipEngine() override;

    QMap<QString, RegistrationState> registrations() const override { return _states; }
    RegistrationStream *registrationChanges() override { return _registrationEvents; }
    CallUpdateStream *callUpdates() override { return _callEvents; }
    QList<SipCall> activeCalls() const override { return _liveCalls; }

    /// Loads liblinphone and creates its core on the core thread ahead of the first
    /// operation, without starting it: lines registered next go into it before it starts.
    QCoro::Task<> prepare();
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
    QCoro::Task<> setAutoAnswerLines(AutoAnswerLines lines) override;

    QCoro::Task<> playLocal(QString path, std::optional<QString> outputId = {}) override;
    QCoro::Task<> stopLocalPlayback() override;
    QCoro::Task<> startMicRecording(QString path, std::optional<QString> inputId = {}) override;
    QCoro::Task<std::chrono::milliseconds> stopMicRecording() override;
    double micRecordingLevel() const override { return _micLevel.load(); }

    QCoro::Task<> dispose() override;

    /// The level in 0..1 for a recorder's capture volume (linear up to 1, negative in dB).
    [[nodiscard]] static double levelFromCaptureVolume(float volume);
    /// The "bline" contact parameter value of a line id.
    [[nodiscard]] static QString lineParamValue(const QString &lineId);
    /// Sets a WAV file's RIFF and data sizes from what the file holds (the engine does it to
    /// every call recording once the call's media has stopped).
    static void repairWavSizes(const QString &path);
    /// How long `registerAccount` waits for the outcome; 15 s unless a test shortens it.
    void setRegistrationWait(std::chrono::milliseconds wait);
    /// The name the engine announces itself with, followed by liblinphone's version. Takes
    /// effect when the core is created; without one, liblinphone's own name is used.
    void setUserAgentName(QString name) { _userAgentName = std::move(name); }
    /// Whether the log file gets the SIP stack's trace of every message (off by default).
    void setSipMessageLog(bool on);
    /// True once the core has been started (for tests of the lazy start).
    [[nodiscard]] bool hasCore() const { return _core.load() != nullptr; }
    /// True while the thread that drives the core runs.
    [[nodiscard]] bool isCoreThreadRunning() const;
    /// How many times the core thread has stepped liblinphone so far (0 before it runs); for
    /// tests of the pace at which an idle core is stepped.
    [[nodiscard]] quint64 coreSteps() const;
    /// True once `dispose` was called.
    [[nodiscard]] bool isDisposed() const { return _disposed; }
    /// The liblinphone core, null before start and after dispose; for diagnostics and tests,
    /// which must not call into it from this thread (see `runOnCoreThread`).
    [[nodiscard]] void *nativeCore() const { return _core.load(); }
    /// Runs `action` with the core (null before start) on the core thread and waits for it;
    /// for tests and diagnostics that read liblinphone's own state.
    void runOnCoreThread(const std::function<void(void *core)> &action);

private:
    template <typename T> struct Pending;

    /// Runs `operation` on the session, on the core thread; the task completes here.
    template <typename T>
    QCoro::Task<T> _onCore(std::function<QCoro::Task<T>(LinphoneCoreSession &)> operation);
    LinphoneCoreThread &_thread();

    QString _dataFolder;
    QString _logFolder;
    std::chrono::milliseconds _registrationWait{15000};
    QString _userAgentName;
    bool _sipMessageLog = false;
    RegistrationStream *_registrationEvents;
    CallUpdateStream *_callEvents;
    CoreEventInbox *_inbox;
    QMap<QString, RegistrationState> _states;
    QList<SipCall> _liveCalls;
    std::atomic<double> _micLevel{0.0};
    std::atomic<void *> _core{nullptr};
    std::unique_ptr<LinphoneCoreThread> _coreThread;
    bool _disposed = false;
};

} // namespace vintor
