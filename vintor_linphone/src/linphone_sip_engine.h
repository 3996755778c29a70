#pragma once

#include "linphone_bindings.h"
#include "sip_engine.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

/// The outcome a waiting `registerAccount` or `unregister` receives from the registration
/// callback.
class RegistrationWaiter : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] bool isDone() const { return _result.has_value(); }
    [[nodiscard]] const std::optional<RegistrationState> &result() const { return _result; }
    void complete(const RegistrationState &state);

Q_SIGNALS:
    void completed(const RegistrationState &state);

private:
    std::optional<RegistrationState> _result;
};

/// The SIP engine over liblinphone's C interface, opened at run time. liblinphone is stepped by
/// a 20 ms timer on the owning thread's event loop; its callbacks run inside those steps.
class LinphoneSipEngine : public SipEngine
{
    Q_OBJECT
public:
    /// `dataFolder` holds liblinphone's data and configuration; `logFolder` its log file.
    /// Nothing of liblinphone is touched until the first operation that needs the core.
    LinphoneSipEngine(QString dataFolder, QString logFolder, QObject *parent = nullptr);
    ~LinphoneSipEngine() override;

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

    QCoro::Task<> playLocal(QString path, std::optional<QString> outputId = {}) override;
    QCoro::Task<> stopLocalPlayback() override;
    QCoro::Task<> startMicRecording(QString path, std::optional<QString> inputId = {}) override;
    QCoro::Task<std::chrono::milliseconds> stopMicRecording() override;
    double micRecordingLevel() const override;

    QCoro::Task<> dispose() override;

    /// The level in 0..1 for a recorder's capture volume (linear up to 1, negative in dB).
    [[nodiscard]] static double levelFromCaptureVolume(float volume);
    /// The "bline" contact parameter value of a line id.
    [[nodiscard]] static QString lineParamValue(const QString &lineId);
    /// How long `registerAccount` waits for the outcome; 15 s unless a test shortens it.
    void setRegistrationWait(std::chrono::milliseconds wait) { _registrationWait = wait; }
    /// True once the core has been created (for tests of the lazy start).
    [[nodiscard]] bool hasCore() const { return _core != nullptr; }
    /// The liblinphone core, null before start and after dispose; for diagnostics and tests.
    [[nodiscard]] void *nativeCore() const { return _core; }

private:
    struct AccountEntry
    {
        SipAccount account;
        void *native = nullptr;
        std::shared_ptr<RegistrationWaiter> pending;
    };

    struct CallEntry
    {
        void *native = nullptr;
        SipCall call;
        SipCall::MonotonicTime startedMonotonic;
        std::optional<QString> localEndReason;
        bool silent = false;
        bool speakerMuted = false;
    };

    struct DevicePair
    {
        void *native;
        AudioDevice device;
    };

    static void callStateChangedThunk(void *core, void *call, int32_t state, const char *message);
    static void callCreatedThunk(void *core, void *call);
    static void registrationChangedThunk(void *core, void *account, int32_t state,
                                         const char *message);

    const LinphoneBindings &_ensureCore();
    void _iterate();
    void _changeWaitingRegistrations(int delta);
    void _ensureTransport(SipTransport transport);
    void _applyAudioSettings();
    void _resolveDefaultRingFile();

    // Registration.
    void _onRegistrationChanged(void *account, int32_t state, const char *message);
    void _setRegistration(const QString &lineId, const RegistrationState &state);
    QCoro::Task<> _removeAccount(QString lineId, bool sendUnregister);
    void _removeAuth(const SipAccount &account);
    void _configureCodecs(const QStringList &names);
    AccountEntry *_entryOf(const QString &lineId);
    AccountEntry *_accountFor(void *native);
    AccountEntry &_requireRegistered(const QString &lineId);
    std::optional<QString> _errorInfoText(void *errorInfo) const;

    // Calls.
    void _onCallCreated(void *call);
    void _onCallStateChanged(void *call, int32_t state, const char *message);
    std::shared_ptr<CallEntry> _entryFor(void *native);
    std::shared_ptr<CallEntry> _findCall(void *native) const;
    std::shared_ptr<CallEntry> _require(const QString &callId) const;
    void _update(CallEntry &entry, const SipCall &snapshot);
    void _emit(const SipCall &call);
    QString _callAccountId(void *native);
    std::optional<QString> _lineOfProxyConfig(void *proxyConfig) const;
    CallState _endState(const CallEntry &entry) const;
    QString _endReason(const CallEntry &entry) const;
    void _setEndTones(bool enable);
    void _stopRinging(const CallEntry &entry);
    void _check(int32_t result, const QString &message) const;
    void *_address(const QString &uri);
    void _setCallParamsAccount(void *params, const AccountEntry &entry);
    void _markConnected(CallEntry &entry, SipCall::Changes &changes) const;
    void _markEnded(CallEntry &entry, SipCall::Changes &changes) const;

    // Devices, routes and ringtones.
    void _withDevices(const std::function<void(const std::vector<DevicePair> &)> &action);
    void _applyRoute(const QString &lineId, void *call, void *params);
    std::optional<QString> _ringtoneFile(const QString &value) const;

    // Playback.
    /// `stillWanted` lives in the caller's frame (a by-value std::function parameter of a
    /// coroutine is miscompiled by GCC 12).
    /// `callFileDuration` is set for a call's player, which cannot report duration or position.
    QCoro::Task<> _untilPlayed(void *player, const std::function<bool()> *stillWanted,
                               std::optional<int32_t> callFileDuration);
    int32_t _fileDuration(const QString &path);

    QString _dataFolder;
    QString _logFolder;
    QString _userAgentName = QStringLiteral("VintorConnect");
    std::chrono::milliseconds _registrationWait{15000};
    RegistrationStream *_registrationEvents;
    CallUpdateStream *_callEvents;
    std::vector<std::shared_ptr<CallEntry>> _calls;
    std::vector<AccountEntry> _lines;
    std::vector<std::pair<QString, RegistrationState>> _states;
    std::vector<SipTransport> _transports;
    std::optional<LinphoneBindings> _bindings;
    void *_factory = nullptr;
    void *_core = nullptr;
    void *_callbacks = nullptr;
    QTimer *_iterateTimer = nullptr;
    int _callSequence = 0;
    bool _disposed = false;
    void *_micRecorder = nullptr;
    QString _micRecordingPath;
    QMap<QString, AudioRoute> _audioRoutes;
    CallAudioSettings _callAudioSettings;
    std::optional<QString> _defaultRingFile;
    QMap<QString, QString> _contactRingtones;
    void *_localPlayer = nullptr;
    std::optional<QString> _defaultRingerDevice;
    int _silentHangups = 0;
    int _runningPlaybacks = 0;
    int _waitingRegistrations = 0;
};

} // namespace vintor
