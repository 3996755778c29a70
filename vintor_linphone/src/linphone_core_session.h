#pragma once

#include "linphone_ref.h"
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

/// Where a session reports what the engine's user sees: called on the core thread, in order.
struct CoreSessionSink
{
    /// A line's new state; the line is tracked from its first one on.
    std::function<void(const AccountRegistration &)> registration;
    /// A line is no longer tracked (without an event of its own).
    std::function<void(const QString &lineId)> untracked;
    /// A call's new snapshot, with the live calls after it.
    std::function<void(const SipCall &, const QList<SipCall> &)> call;
    /// The core exists, with the descriptor that any thread writes to end the core thread's
    /// wait in the stack's main loop (-1 when the stack does not expose its loop); or, null and
    /// -1, it is about to go.
    std::function<void(void *core, int wakeFd)> core;
    /// The running microphone recording's level (0 when none runs).
    std::function<void(double level)> micLevel;
};

/// liblinphone and everything the engine keeps about it, used on the core thread only: every
/// liblinphone call, every callback and every member of this class belong to that thread.
/// `LinphoneSipEngine` hands the operations over and brings their outcomes back.
class LinphoneCoreSession : public QObject
{
    Q_OBJECT
public:
    /// `dataFolder` holds liblinphone's data and configuration; `logFolder` its log file.
    /// Nothing of liblinphone is touched until the first operation that needs the core.
    LinphoneCoreSession(QString dataFolder, QString logFolder, CoreSessionSink sink,
                        QObject *parent = nullptr);
    ~LinphoneCoreSession() override;

    QList<SipCall> activeCalls() const;

    /// Loads liblinphone and creates the core, without starting it.
    QCoro::Task<> prepare();
    QCoro::Task<> registerAccount(SipAccount account, QString password);
    QCoro::Task<> unregister(QString lineId);

    QCoro::Task<SipCall> call(QString target, QString lineId);
    QCoro::Task<> answer(QString callId, std::optional<QString> recordTo = {});
    QCoro::Task<> hangup(QString callId, bool silent = false);
    QCoro::Task<> setHold(QString callId, bool hold);
    QCoro::Task<> setMute(QString callId, bool muted);
    QCoro::Task<> setSpeakerMuted(QString callId, bool muted);
    QCoro::Task<> blindTransfer(QString callId, QString target);
    QCoro::Task<> sendDtmf(QString callId, QString digits);

    QCoro::Task<> playToCall(QString callId, QString path);
    QCoro::Task<> startRecording(QString callId);
    QCoro::Task<> stopRecording(QString callId);

    QCoro::Task<> playKeyTone(QString key);
    QCoro::Task<QList<AudioDevice>> audioDevices(bool reload = false);
    QCoro::Task<QStringList> builtInRingtones();
    QCoro::Task<std::optional<QString>> ringtoneFile(QString ringtone);
    QCoro::Task<> setAudioRoutes(QMap<QString, AudioRoute> routes);
    QCoro::Task<> setContactRingtones(QMap<QString, QString> ringtones);
    QCoro::Task<> setCallAudioSettings(CallAudioSettings settings);
    QCoro::Task<> setAutoAnswerLines(AutoAnswerLines lines);

    QCoro::Task<> playLocal(QString path, std::optional<QString> outputId = {});
    QCoro::Task<> stopLocalPlayback();
    QCoro::Task<> startMicRecording(QString path, std::optional<QString> inputId = {});
    QCoro::Task<std::chrono::milliseconds> stopMicRecording();
    double micRecordingLevel() const;

    QCoro::Task<> dispose();

    /// Writes the sizes a WAV file's header should hold: the RIFF size from the file's length
    /// and the data chunk's from the bytes after its header (liblinphone's call recorder writes
    /// the whole file's length there). A file that is not RIFF/WAVE is left as it is.
    static void repairWavSizes(const QString &path);
    /// The level in 0..1 for a recorder's capture volume (linear up to 1, negative in dB).
    [[nodiscard]] static double levelFromCaptureVolume(float volume);
    /// The "bline" contact parameter value of a line id.
    [[nodiscard]] static QString lineParamValue(const QString &lineId);
    /// How long `registerAccount` waits for the outcome; 15 s unless a test shortens it.
    void setRegistrationWait(std::chrono::milliseconds wait) { _registrationWait = wait; }
    void setUserAgentName(QString name) { _userAgentName = std::move(name); }
    /// The liblinphone core, null before start and after dispose.
    [[nodiscard]] void *nativeCore() const { return _core; }
    /// The SIP stack's main loop once the core runs and the stack exposes it, else null.
    [[nodiscard]] void *mainLoop() const { return _mainLoop; }
    /// Starts a core that lines were added to before it started (the SIP stack then sends
    /// what they need); does nothing otherwise. Adding lines to a core that has not
    /// started spares liblinphone rewriting every line's configuration for each new line.
    void startIfPending();
    /// Whether the stack's trace of every SIP message goes into the log file (off unless
    /// set).
    void setSipMessageLog(bool on);
    /// One step of a started core: liblinphone's iterate, then the recording level.
    void step();
    /// Waits inside the stack's main loop for up to `ms` (sockets and timers are served
    /// meanwhile); a callback or another thread's wake-up ends the wait. A wake-up the stack
    /// read while no such wait was under way (in liblinphone's iterate, or while the stack was
    /// served between operations) ends the next wait at once.
    void waitInStack(int ms);
    /// Lets the stack serve what is ready now (a datagram per socket), without waiting.
    void serveStack() { waitInStack(0); }
    /// True once if a liblinphone callback ran since the last call.
    [[nodiscard]] bool takeCallback() { return std::exchange(_hadCallback, false); }
    /// Whether something is under way that liblinphone carries out step by step: a call (until
    /// liblinphone has released it), an operation waiting for its outcome, a playback or the
    /// microphone's recording. Otherwise the stack's own loop serves the registered lines.
    [[nodiscard]] bool busy() const
    {
        return !_calls.empty() || _operationsUnderWay > 0 || _runningPlaybacks > 0 ||
               _localPlayer || _micRecorder;
    }
    /// Counts an operation as under way until the token is released, on the core thread.
    [[nodiscard]] std::shared_ptr<void> operationUnderWay();
    [[nodiscard]] bool hasOperationsUnderWay() const { return _operationsUnderWay > 0; }
    /// For a core thread that ends with operations still under way, which nothing would resume
    /// once it is gone: what they wait for ends now (a registration fails as after a dispose,
    /// a line goes without waiting for the PBX's answer, a playback stops) and later ones fail.
    /// `noneLeft` is called when the last one has ended.
    void leave(std::function<void()> noneLeft);

private:
    struct AccountEntry
    {
        SipAccount account;
        LinphoneRef<LinphoneAccount> native;
        std::shared_ptr<RegistrationWaiter> pending;
    };

    struct CallEntry
    {
        /// Released when liblinphone releases the call (or the core goes), even while an
        /// operation still holds the entry.
        LinphoneRef<LinphoneCall> native;
        SipCall call;
        SipCall::MonotonicTime startedMonotonic;
        std::optional<QString> localEndReason;
        bool silent = false;
        bool speakerMuted = false;
        /// Between startRecording and stopRecording.
        bool recording = false;
        /// The file `answer` asked liblinphone to record the call into.
        std::optional<QString> recordFile;
        /// Answered by the engine as it arrived, its line answering by itself.
        bool answeredAtOnce = false;
    };

    struct DevicePair
    {
        LinphoneAudioDevice *native;
        AudioDevice device;
    };

    static void callStateChangedThunk(LinphoneCore *core, LinphoneCall *call,
                                      LinphoneCallState state, const char *message);
    static void callCreatedThunk(LinphoneCore *core, LinphoneCall *call);
    static void callLogUpdatedThunk(LinphoneCore *core, LinphoneCallLog *log);
    static void registrationChangedThunk(LinphoneCore *core, LinphoneAccount *account,
                                         LinphoneRegistrationState state, const char *message);

    /// Creates and configures the core, without starting it.
    const LinphoneBindings &_ensureCore();
    /// `_ensureCore`, then starts the core once.
    const LinphoneBindings &_ensureStarted();
    void _noteCallback();
    void _applySipMessageLog(const LinphoneBindings &b);
    void _ensureTransport(SipTransport transport);
    /// Lets the SIP socket hold the answers to every line's REGISTER while the thread is busy.
    void _widenSipReceiveBuffer();
    void _watchWakeFd();
    void _stopWatchingWakeFd();
    static int _onWake(void *session, unsigned int events);
    void _applyAudioSettings();
    void _resolveDefaultRingFile();

    // Registration.
    void _onRegistrationChanged(LinphoneAccount *account, LinphoneRegistrationState state,
                                const char *message);
    void _setRegistration(const QString &lineId, const RegistrationState &state);
    QCoro::Task<> _removeAccount(QString lineId, bool sendUnregister);
    void _removeAuth(const SipAccount &account);
    void _configureCodecs(const QStringList &names);
    AccountEntry *_entryOf(const QString &lineId);
    AccountEntry *_accountFor(const LinphoneAccount *native);
    AccountEntry &_requireRegistered(const QString &lineId);
    std::optional<QString> _errorInfoText(const LinphoneErrorInfo *errorInfo) const;

    // Calls.
    void _onCallCreated(LinphoneCall *call);
    /// An incoming call the stack refused before it made a call of it (its limit of calls at
    /// once): reported as a call that came and ended, so that the caller is not lost.
    void _onCallLogUpdated(LinphoneCallLog *log);
    void _onCallStateChanged(LinphoneCall *call, LinphoneCallState state, const char *message);
    std::shared_ptr<CallEntry> _entryFor(LinphoneCall *native);
    std::shared_ptr<CallEntry> _findCall(const LinphoneCall *native) const;
    std::shared_ptr<CallEntry> _require(const QString &callId) const;
    /// Applies the entry's speaker mute to its native call.
    void _applySpeakerMute(CallEntry &entry);
    void _update(CallEntry &entry, const SipCall &snapshot);
    void _emit(const SipCall &call);
    QString _callAccountId(LinphoneCall *native);
    /// The line a call to `to` from `remote` is for: the one line with the To's user at the
    /// To's (else the caller's) domain, else `paramsLine`, else the one line with the To's
    /// user, else the first line.
    QString _lineOfAddresses(const LinphoneAddress *to, const LinphoneAddress *remote,
                             const std::optional<QString> &paramsLine) const;
    std::optional<QString> _lineOfProxyConfig(LinphoneProxyConfig *proxyConfig) const;
    /// For a connected call that the engine itself ended on a media or network error (no
    /// audio for the no-RTP time, among them), what ended it; else nothing.
    std::optional<QString> _lostCallReason(const CallEntry &entry) const;
    CallState _endState(const CallEntry &entry) const;
    QString _endReason(const CallEntry &entry) const;
    void _setEndTones(bool enable);
    void _stopRinging(const CallEntry &entry);
    /// Accepts the ringing call with its line's devices, recording into `recordTo` when given.
    void _accept(CallEntry &entry, const std::optional<QString> &recordTo);
    /// Whether the call is one its line answers by itself, now.
    [[nodiscard]] bool _answersAtOnce(const CallEntry &entry) const;
    /// Whether a call coming in on `lineId` is answered as it arrives (`callId` is the call's
    /// own, or empty before it has one).
    [[nodiscard]] bool _lineAnswersAtOnce(const QString &lineId, const QString &callId) const;
    void _check(int32_t result, const QString &message) const;
    LinphoneRef<LinphoneAddress> _address(const QString &uri);
    void _setCallParamsAccount(LinphoneCallParams *params, const AccountEntry &entry);
    void _markConnected(CallEntry &entry, SipCall::Changes &changes) const;
    void _markEnded(CallEntry &entry, SipCall::Changes &changes) const;

    // Devices, routes and ringtones.
    void _withDevices(const std::function<void(const std::vector<DevicePair> &)> &action);
    void _applyRoute(const QString &lineId, LinphoneCall *call, LinphoneCallParams *params);
    std::optional<QString> _ringtoneFile(const QString &value) const;

    // Playback.
    /// `stillWanted` lives in the caller's frame (a by-value std::function parameter of a
    /// coroutine is miscompiled by GCC 12).
    /// `callFileDuration` is set for a call's player, which cannot report duration or position.
    QCoro::Task<> _untilPlayed(LinphonePlayer *player, const std::function<bool()> *stillWanted,
                               std::optional<int32_t> callFileDuration);
    int32_t _fileDuration(const QString &path);

    QString _dataFolder;
    QString _logFolder;
    /// Where liblinphone's installed sounds are, found when the core is created.
    QString _soundsFolder;
    QString _userAgentName;
    std::chrono::milliseconds _registrationWait{15000};
    CoreSessionSink _sink;
    std::vector<std::shared_ptr<CallEntry>> _calls;
    std::vector<AccountEntry> _lines;
    std::vector<std::pair<QString, RegistrationState>> _states;
    std::vector<SipTransport> _transports;
    /// The UDP port the stack listens on, chosen once (0 until UDP is used).
    int _udpPort = 0;
    std::optional<LinphoneBindings> _bindings;
    LinphoneFactory *_factory = nullptr;
    LinphoneRef<LinphoneCore> _core;
    LinphoneRef<LinphoneCoreCbs> _callbacks;
    void *_mainLoop = nullptr;
    /// What other threads write to end the wait in the stack's loop, and the loop's source
    /// reading it.
    int _wakeFd = -1;
    LinphoneRef<void> _wakeSource;
    /// A wake-up came that no wait has ended on yet.
    bool _wakePending = false;
    bool _hadCallback = false;
    bool _started = false;
    /// Lines were added to the core before it started: it is to start once they are in.
    bool _startWanted = false;
    bool _sipMessageLog = false;
    QStringList _appliedCodecs;
    int _callSequence = 0;
    bool _disposed = false;
    /// The thread is ending: nothing more waits for the PBX.
    bool _leaving = false;
    std::function<void()> _noneLeft;
    LinphoneRef<LinphoneRecorder> _micRecorder;
    QString _micRecordingPath;
    QMap<QString, AudioRoute> _audioRoutes;
    CallAudioSettings _callAudioSettings;
    AutoAnswerLines _autoAnswerLines;
    /// The incoming call liblinphone is not to ring for (its line answers it at once), until
    /// its first state has been taken in; never dereferenced.
    const LinphoneCall *_ringHeldBackFor = nullptr;
    std::optional<QString> _defaultRingFile;
    QMap<QString, QString> _contactRingtones;
    /// The running local playback's player, held by its `playLocal` (which releases it as it
    /// ends), or null once it is stopped.
    LinphoneRef<LinphonePlayer> *_localPlayer = nullptr;
    std::optional<QString> _defaultRingerDevice;
    int _silentHangups = 0;
    int _runningPlaybacks = 0;
    int _operationsUnderWay = 0;
};

} // namespace vintor
