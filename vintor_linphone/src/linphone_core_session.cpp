#include "linphone_core_session.h"

#include "linphone_loader.h"
#include "sip_uri_check.h"
#include "stack_account_lookup.h"
#include "stack_list_copy.h"
#include "stack_pulse_streams.h"
#include "stack_sip_input_guard.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <mutex>

#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vintor {

namespace {

// liblinphone calls plain C functions; each core is mapped back to the session that owns it.
// Each engine's core runs on a thread of its own, so the map is shared between them.
class SessionsByCore
{
public:
    void insert(void *core, LinphoneCoreSession *session)
    {
        std::lock_guard lock(_mutex);
        _sessions.insert(core, session);
    }
    void remove(void *core)
    {
        std::lock_guard lock(_mutex);
        _sessions.remove(core);
    }
    LinphoneCoreSession *value(void *core) const
    {
        std::lock_guard lock(_mutex);
        return _sessions.value(core);
    }

private:
    mutable std::mutex _mutex;
    QHash<void *, LinphoneCoreSession *> _sessions;
};

SessionsByCore &enginesByCore()
{
    static SessionsByCore sessions;
    return sessions;
}

void silentLogHandler(const char *, BctbxLogLevel, const char *, va_list) {}

constexpr int warningsAndWorse = BCTBX_LOG_WARNING | BCTBX_LOG_ERROR | BCTBX_LOG_FATAL;

QString withTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

SipException disposedError()
{
    return SipException(QStringLiteral("El motor SIP ya se cerró"));
}

const QString startFailedMessage = QStringLiteral("liblinphone no pudo arrancar");

#ifndef Q_OS_MACOS
constexpr auto defaultRingName = "notes_of_the_optimistic.mkv";
#endif

/// The folder of liblinphone's sounds (ringback, hold music; its rings in "rings"): its own when
/// the ringback is there, else the first "sounds/linphone" of the system's data folders that
/// holds it. Debian installs them under /usr/share/sounds/linphone, while liblinphone 5.1 looks
/// in a folder of its own that does not exist there. Empty when none is found.
QString installedSoundsFolder(const std::optional<QString> &builtIn)
{
    const QString probe = QStringLiteral("/ringback.wav");
    if (builtIn && QFileInfo::exists(*builtIn + probe))
        return *builtIn;
    for (const QString &data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = data + QStringLiteral("/sounds/linphone");
        if (QFileInfo::exists(folder + probe))
            return folder;
    }
    return {};
}

/// How many bytes of SIP answers the UDP socket may hold while the core thread is busy: a start
/// with 1000 lines sends 1000 REGISTERs in one step, and the registrar's 1000 challenges come
/// back before the thread reads any. With the system's default (about 200 kB, some 150
/// answers) the rest were dropped, resent by the stack a while later and challenged again, and
/// with the thread behind, the lines' registrations ran out of time. The system caps it (its
/// largest receive buffer).
constexpr int kSipReceiveBufferBytes = 8 * 1024 * 1024;

/// The port a socket is bound to, or -1.
int boundPort(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

/// A UDP port no socket of this machine holds now, for the stack's SIP socket; -1 (the stack's
/// own random port) when none can be had. The stack binds its port allowing it to be shared
/// (SO_REUSEADDR), and so does its random choice: two programs (or two cores) could then listen
/// on one port, and the answers meant for one go to the other. A socket that allows no sharing,
/// bound to port 0, is given a port that nobody holds.
int unsharedUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    int port = -1;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0) {
        const int bound = boundPort(fd);
        if (bound > 0)
            port = bound;
    }
    ::close(fd);
    return port;
}

/// Widens the receive buffer of this process's UDP sockets bound to `port` (the stack's SIP
/// socket; it does not say which descriptor it is).
void widenUdpReceiveBuffer(int port)
{
    if (port <= 0)
        return;
    QFile capFile(QStringLiteral("/proc/sys/net/core/rmem_max"));
    bool capRead = false;
    const int cap =
        capFile.open(QIODevice::ReadOnly) ? capFile.readAll().trimmed().toInt(&capRead) : 0;
    if (!capRead)
        return;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::Files | QDir::System)) {
        bool isNumber = false;
        const int fd = name.toInt(&isNumber);
        if (!isNumber)
            continue;
        int type = 0;
        socklen_t length = sizeof(type);
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM ||
            boundPort(fd) != port)
            continue;
        // The system makes it twice what is asked, up to its cap; a cap below what the socket
        // has already would shrink it.
        int before = 0;
        length = sizeof(before);
        if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &before, &length) != 0 ||
            2 * std::min(kSipReceiveBufferBytes, cap) <= before)
            continue;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSipReceiveBufferBytes,
                     sizeof(kSipReceiveBufferBytes));
    }
}

} // namespace

void RegistrationWaiter::complete(const RegistrationState &state)
{
    if (_result)
        return;
    _result = state;
    // Delivered on a later turn: the waiting operation must not resume inside a liblinphone
    // callback, where calling back into the core is not allowed.
    QMetaObject::invokeMethod(
        this, [this, state] { Q_EMIT completed(state); }, Qt::QueuedConnection);
}

LinphoneCoreSession::LinphoneCoreSession(QString dataFolder, QString logFolder,
                                         CoreSessionSink sink, QObject *parent)
    : QObject(parent), _dataFolder(std::move(dataFolder)), _logFolder(std::move(logFolder)),
      _sink(std::move(sink))
{
}

LinphoneCoreSession::~LinphoneCoreSession()
{
    // A disposed engine has released everything; otherwise let go without waiting for the PBX.
    if (!_core)
        return;
    const auto &b = *_bindings;
    if (_localPlayer) {
        b.linphone_player_close(*_localPlayer);
        _localPlayer->reset();
    }
    if (_micRecorder) {
        b.linphone_recorder_close(_micRecorder);
        _micRecorder.reset();
    }
    // Other threads stop waking the stack's loop before it goes.
    _sink.core(nullptr, -1);
    _stopWatchingWakeFd();
    _mainLoop = nullptr;
    b.linphone_core_remove_callbacks(_core, _callbacks);
    _callbacks.reset();
    b.linphone_core_stop(_core);
    // The calls' and lines' references go before the core's.
    for (const auto &entry : _calls)
        entry->native.reset();
    _lines.clear();
    LinphoneCore *core = _core;
    _core.reset();
    enginesByCore().remove(core);
}

const LinphoneBindings &LinphoneCoreSession::_ensureCore()
{
    if (_disposed)
        throw disposedError();
    if (_bindings)
        return *_bindings;

    LinphoneBindings b(loadLinphone());
    // Before the stack makes any list: with many lines its copies of them are most of the work
    // of registering.
    copyStackListsInOnePass();
    // Before the sound library makes any stream.
    releasePulseStreamsUnderLock();
    // Before any call comes in: each is answered as the line it rang on.
    lookUpIncomingCallAccountsByIdentity();
    // Before the stack opens a socket: what arrives past its parser's limits is refused.
    guardStackSipInput();

    QDir().mkpath(_dataFolder);
    QDir().mkpath(_logFolder);
    // An empty folder of our own: Debian's mediastreamer2 plug-ins include a Qt5 video one
    // that aborts a Qt6 process, and video is off anyway.
    const QString pluginsFolder = _dataFolder + QStringLiteral("/msplugins");
    QDir().mkpath(pluginsFolder);

    auto *logging = b.linphone_logging_service_get();
    b.linphone_logging_service_set_log_level_mask(logging, 60);
    b.linphone_logging_service_set_log_file(logging, _logFolder.toUtf8().constData(),
                                            "linphone.log", 10485760);
    // liblinphone's own domain at warnings: at 100 lines it writes a line per account on every
    // other account's change.
    if (b.bctbx_set_log_level_mask)
        b.bctbx_set_log_level_mask("liblinphone", warningsAndWorse);
    // belle-sip writes every SIP message it sends or receives, on the core thread, at each
    // registration and refresh of every line; only what goes wrong is kept unless asked.
    _applySipMessageLog(b);
    // liblinphone also prints every line on stdout; the log file keeps being written.
    if (b.bctbx_set_log_handler)
        b.bctbx_set_log_handler(&silentLogHandler);

    auto *factory = b.linphone_factory_get();
    // Without the trailing "/" liblinphone writes its files beside the folder.
    b.linphone_factory_set_data_dir(factory, withTrailingSlash(_dataFolder).toUtf8().constData());
    b.linphone_factory_set_config_dir(factory, withTrailingSlash(_dataFolder).toUtf8().constData());
    b.linphone_factory_set_msplugins_dir(factory, pluginsFolder.toUtf8().constData());
    // The core takes its ringback, hold music and ring from these folders when it is created.
    _soundsFolder =
        installedSoundsFolder(readCString(b.linphone_factory_get_sound_resources_dir(factory)));
    if (!_soundsFolder.isEmpty()) {
        b.linphone_factory_set_sound_resources_dir(factory, _soundsFolder.toUtf8().constData());
        b.linphone_factory_set_ring_resources_dir(
            factory, (_soundsFolder + QStringLiteral("/rings")).toUtf8().constData());
    }

    auto *core = b.linphone_factory_create_core_3(factory, nullptr, nullptr, nullptr);
    if (!core)
        throw SipException(QStringLiteral("liblinphone no pudo crear el core"));
    if (b.bctbx_set_log_handler)
        b.bctbx_set_log_handler(&silentLogHandler); // creating the core put the printer back

    auto *callbacks = b.linphone_factory_create_core_cbs(factory);
    b.linphone_core_cbs_set_call_state_changed(callbacks, &callStateChangedThunk);
    b.linphone_core_cbs_set_call_created(callbacks, &callCreatedThunk);
    b.linphone_core_cbs_set_call_log_updated(callbacks, &callLogUpdatedThunk);
    b.linphone_core_cbs_set_account_registration_state_changed(callbacks,
                                                               &registrationChangedThunk);
    b.linphone_core_add_callbacks(core, callbacks);

    b.linphone_core_enable_auto_iterate(core, 0);
    b.linphone_core_enable_video_capture(core, 0);
    b.linphone_core_enable_video_display(core, 0);
    // Audio calls only: with liblinphone's default policy every call's parameters would ask for
    // video (and the log says so each time they are made).
    const auto videoPolicy = adopt(b, b.linphone_factory_create_video_activation_policy(factory));
    b.linphone_video_activation_policy_set_automatically_initiate(videoPolicy, 0);
    b.linphone_video_activation_policy_set_automatically_accept(videoPolicy, 0);
    b.linphone_core_set_video_activation_policy(core, videoPolicy);

    _factory = factory;
    _core = adopt(b, core);
    _callbacks = adopt(b, callbacks);
    _bindings.emplace(b);
    enginesByCore().insert(core, this);

    _applyAudioSettings();
    b.linphone_core_enable_ipv6(core, 0);
    b.linphone_core_set_use_rfc2833_for_dtmf(core, 1);
    b.linphone_core_set_audio_port_range(core, 10000, 20000);
    b.linphone_core_set_inc_timeout(core, 180);
    // Shared media resources: accepting or placing a call does not pause the others; the
    // application holds them itself when it wants to (exclusive mode, 0, would pause them).
    b.linphone_core_set_media_resource_mode(core, LinphoneSharedMediaResources);
    auto *config = b.linphone_core_get_config(core);
    b.linphone_config_set_int(config, "sip", "reject_duplicated_calls", 0);
    // Passwords stay in liblinphone's authentication info only, never in its configuration.
    b.linphone_config_set_int(config, "sip", "save_auth_info", 0);
    b.linphone_config_set_int(config, "sip", "store_auth_info", 0);
    b.linphone_config_set_int(config, "sip", "store_ha1_passwd", 0);
    // liblinphone keeps chats, its own call history and ZRTP secrets in three SQLite files,
    // which it would create (or open and migrate) as the core starts, syncing each to disk on
    // the core thread while the lines wait to register. The engine uses none of them: the
    // program keeps its own call history.
    for (const char *database : {"uri", "call_logs_db_uri", "zrtp_secrets_db_uri"})
        b.linphone_config_set_string(config, "storage", database, "null");
    if (!_userAgentName.isEmpty())
        b.linphone_core_set_user_agent(core, _userAgentName.toUtf8().constData(),
                                       b.linphone_core_get_version());

    _ensureTransport(SipTransport::udp);
    return *_bindings;
}

const LinphoneBindings &LinphoneCoreSession::_ensureStarted()
{
    const LinphoneBindings &b = _ensureCore();
    if (_started)
        return b;
    // Once only, as a failed start is not tried again.
    _started = true;
    if (b.linphone_core_start(_core) != 0)
        throw SipException(startFailedMessage);

    // The stack's main loop, so that the core thread can wait on the SIP sockets and timers
    // instead of stepping the core on a short timer.
    if (b.linphone_core_get_sal && b.sal_get_stack_impl && b.belle_sip_stack_get_main_loop &&
        b.belle_sip_main_loop_sleep && b.belle_sip_main_loop_quit && b.belle_sip_fd_source_new &&
        b.belle_sip_main_loop_add_source && b.belle_sip_main_loop_remove_source &&
        b.belle_sip_object_unref) {
        if (auto *sal = b.linphone_core_get_sal(_core)) {
            if (auto *stack = b.sal_get_stack_impl(sal))
                _mainLoop = b.belle_sip_stack_get_main_loop(stack);
        }
    }
    _watchWakeFd();
    _sink.core(_core, _wakeFd);
    _widenSipReceiveBuffer();

    _defaultRingerDevice = readCString(b.linphone_core_get_ringer_device(_core));
    _defaultRingFile = readCString(b.linphone_core_get_ring(_core));
    _resolveDefaultRingFile();
    return b;
}

void LinphoneCoreSession::startIfPending()
{
    if (!_core || _started || _disposed || !_startWanted)
        return;
    try {
        _ensureStarted();
    } catch (const SipException &) {
        // The lines added meanwhile learn it as their outcome.
        for (auto &line : _lines) {
            if (line.pending && !line.pending->isDone())
                line.pending->complete(
                    RegistrationState(RegistrationStatus::failed, startFailedMessage));
        }
    }
}

void LinphoneCoreSession::setSipMessageLog(bool on)
{
    _sipMessageLog = on;
    if (_bindings)
        _applySipMessageLog(*_bindings);
}

void LinphoneCoreSession::_applySipMessageLog(const LinphoneBindings &b)
{
    if (b.bctbx_set_log_level_mask)
        b.bctbx_set_log_level_mask(
            "belle-sip", _sipMessageLog ? BCTBX_LOG_MESSAGE | warningsAndWorse : warningsAndWorse);
}

void LinphoneCoreSession::_resolveDefaultRingFile()
{
#ifndef Q_OS_MACOS
    if (_defaultRingFile && QFileInfo::exists(*_defaultRingFile))
        return;
    const QString name = _defaultRingFile ? QFileInfo(*_defaultRingFile).fileName()
                                          : QString::fromLatin1(defaultRingName);
    if (_soundsFolder.isEmpty())
        return;
    const QString installed = _soundsFolder + QStringLiteral("/rings/") + name;
    if (QFileInfo::exists(installed))
        _defaultRingFile = installed;
#endif
}

void LinphoneCoreSession::step()
{
    if (!_core || !_started)
        return;
    _bindings->linphone_core_iterate(_core);
    if (_micRecorder)
        _sink.micLevel(micRecordingLevel());
}

std::shared_ptr<void> LinphoneCoreSession::operationUnderWay()
{
    ++_operationsUnderWay;
    return std::shared_ptr<void>(nullptr, [self = QPointer<LinphoneCoreSession>(this)](void *) {
        if (self && --self->_operationsUnderWay == 0 && self->_noneLeft)
            self->_noneLeft();
    });
}

void LinphoneCoreSession::leave(std::function<void()> noneLeft)
{
    _noneLeft = std::move(noneLeft);
    _leaving = true;
    _disposed = true;
    _localPlayer = nullptr;
    for (const auto &line : _lines) {
        if (line.pending)
            line.pending->complete(
                RegistrationState(RegistrationStatus::failed, disposedError().message()));
    }
}

void LinphoneCoreSession::waitInStack(int ms)
{
    if (!_mainLoop)
        return;
    // The stack reads the wake-up descriptor in every turn of its loop, liblinphone's iterate
    // included, where there is no wait to end. Lost there, the wake-up would leave the next
    // wait to run its whole time while the core that asked for the turn waits. That core asks
    // again as soon as this one's turn begins, which is when this one steps, so once lost it
    // would be lost every second: the other core would get a turn a second.
    const bool blocking = ms > 0;
    if (blocking && std::exchange(_wakePending, false))
        ms = 0;
    _bindings->belle_sip_main_loop_sleep(_mainLoop, ms);
    if (blocking)
        _wakePending = false;
}

void LinphoneCoreSession::_watchWakeFd()
{
    // Other threads end the wait with a write only: the stack's own deferred call would create
    // one of its objects on the calling thread, and its objects are not made to be created
    // off the loop's thread (its count of live objects, kept for leak checks, is a plain list
    // that two threads corrupt).
    if (!_mainLoop)
        return;
    const auto &b = *_bindings;
    _wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_wakeFd < 0) {
        _mainLoop = nullptr; // stepped on the short timer instead
        return;
    }
    constexpr unsigned readable = 1;             // BELLE_SIP_EVENT_READ
    constexpr unsigned noTimeout = unsigned(-1); // a descriptor's source without a timer
    _wakeSource = LinphoneRef<void>(b.belle_sip_fd_source_new(&LinphoneCoreSession::_onWake, this,
                                                              _wakeFd, readable, noTimeout),
                                    b.belle_sip_object_unref);
    b.belle_sip_main_loop_add_source(_mainLoop, _wakeSource);
}

void LinphoneCoreSession::_stopWatchingWakeFd()
{
    if (_wakeSource) {
        const auto &b = *_bindings;
        b.belle_sip_main_loop_remove_source(_mainLoop, _wakeSource);
        _wakeSource.reset();
    }
    if (_wakeFd >= 0) {
        ::close(_wakeFd);
        _wakeFd = -1;
    }
}

int LinphoneCoreSession::_onWake(void *session, unsigned int)
{
    // On the core thread, inside the stack's loop: the wait ends once this turn of it is over.
    auto *self = static_cast<LinphoneCoreSession *>(session);
    eventfd_t count = 0;
    (void)::eventfd_read(self->_wakeFd, &count);
    self->_wakePending = true;
    self->_bindings->belle_sip_main_loop_quit(self->_mainLoop);
    return 1; // BELLE_SIP_CONTINUE: the source stays
}

void LinphoneCoreSession::_noteCallback()
{
    // What a callback started (a waiting operation resumed, an event queued) is run by the
    // core thread's loop: the stack's wait is ended so that the loop turns at once.
    _hadCallback = true;
    if (_mainLoop)
        _bindings->belle_sip_main_loop_quit(_mainLoop);
}

void LinphoneCoreSession::_ensureTransport(SipTransport transport)
{
    if (std::find(_transports.begin(), _transports.end(), transport) != _transports.end())
        return;
    _transports.push_back(transport);
    const auto &b = *_bindings;
    auto has = [this](SipTransport t) {
        return std::find(_transports.begin(), _transports.end(), t) != _transports.end();
    };
    const auto transports = adopt(b, b.linphone_factory_create_transports(_factory));
    if (has(SipTransport::udp) && _udpPort == 0)
        _udpPort = unsharedUdpPort();
    b.linphone_transports_set_udp_port(transports, has(SipTransport::udp) ? _udpPort : 0);
    b.linphone_transports_set_tcp_port(transports, has(SipTransport::tcp) ? -1 : 0);
    b.linphone_transports_set_tls_port(transports, has(SipTransport::tls) ? -1 : 0);
    b.linphone_transports_set_dtls_port(transports, 0);
    b.linphone_core_set_transports(_core, transports);
    // A started core has made its sockets again.
    if (_started)
        _widenSipReceiveBuffer();
}

void LinphoneCoreSession::_widenSipReceiveBuffer()
{
    const auto &b = *_bindings;
    if (!b.linphone_core_get_transports_used || !b.linphone_transports_get_udp_port)
        return;
    const auto used = adopt(b, b.linphone_core_get_transports_used(_core));
    if (!used)
        return;
    widenUdpReceiveBuffer(b.linphone_transports_get_udp_port(used));
}

void LinphoneCoreSession::_applyAudioSettings()
{
    const auto &b = *_bindings;
    b.linphone_core_set_audio_jittcomp(_core, _callAudioSettings.jitterBufferMs);
    b.linphone_core_enable_audio_adaptive_jittcomp(_core, 1);
    b.linphone_core_enable_echo_cancellation(_core, _callAudioSettings.echoCancellation ? 1 : 0);
}

void LinphoneCoreSession::callStateChangedThunk(LinphoneCore *core, LinphoneCall *call,
                                                LinphoneCallState state, const char *message)
{
    if (auto *engine = enginesByCore().value(core)) {
        engine->_noteCallback();
        engine->_onCallStateChanged(call, state, message);
    }
}

void LinphoneCoreSession::callCreatedThunk(LinphoneCore *core, LinphoneCall *call)
{
    if (auto *engine = enginesByCore().value(core)) {
        engine->_noteCallback();
        engine->_onCallCreated(call);
    }
}

void LinphoneCoreSession::callLogUpdatedThunk(LinphoneCore *core, LinphoneCallLog *log)
{
    if (auto *engine = enginesByCore().value(core)) {
        engine->_noteCallback();
        engine->_onCallLogUpdated(log);
    }
}

void LinphoneCoreSession::registrationChangedThunk(LinphoneCore *core, LinphoneAccount *account,
                                                   LinphoneRegistrationState state,
                                                   const char *message)
{
    if (auto *engine = enginesByCore().value(core)) {
        engine->_noteCallback();
        engine->_onRegistrationChanged(account, state, message);
    }
}

// ---------------------------------------------------------------------------------------------
// Registration

QString LinphoneCoreSession::lineParamValue(const QString &lineId)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9\\-_.]"));
    QString value = lineId;
    value.replace(other, QStringLiteral("_"));
    return value;
}

LinphoneCoreSession::AccountEntry *LinphoneCoreSession::_entryOf(const QString &lineId)
{
    for (auto &line : _lines) {
        if (line.account.id() == lineId)
            return &line;
    }
    return nullptr;
}

LinphoneCoreSession::AccountEntry *LinphoneCoreSession::_accountFor(const LinphoneAccount *native)
{
    if (!native)
        return nullptr;
    for (auto &line : _lines) {
        if (line.native == native)
            return &line;
    }
    return nullptr;
}

LinphoneCoreSession::AccountEntry &LinphoneCoreSession::_requireRegistered(const QString &lineId)
{
    auto *entry = _entryOf(lineId);
    const auto it = std::find_if(_states.begin(), _states.end(),
                                 [&](const auto &pair) { return pair.first == lineId; });
    if (!entry || it == _states.end() || it->second.status() != RegistrationStatus::registered)
        throw SipException(QStringLiteral("La cuenta no está registrada"));
    return *entry;
}

std::optional<QString> LinphoneCoreSession::_errorInfoText(const LinphoneErrorInfo *errorInfo) const
{
    if (!errorInfo)
        return std::nullopt;
    const int code = _bindings->linphone_error_info_get_protocol_code(errorInfo);
    if (code == 0)
        return std::nullopt;
    QString text = QString::number(code);
    const auto phrase = readCString(_bindings->linphone_error_info_get_phrase(errorInfo));
    if (phrase && !phrase->isEmpty())
        text += QLatin1Char(' ') + *phrase;
    return text;
}

void LinphoneCoreSession::_setRegistration(const QString &lineId, const RegistrationState &state)
{
    auto it = std::find_if(_states.begin(), _states.end(),
                           [&](const auto &pair) { return pair.first == lineId; });
    if (it != _states.end()) {
        if (it->second == state)
            return;
        it->second = state;
    } else {
        _states.emplace_back(lineId, state);
    }
    _sink.registration(AccountRegistration(lineId, state));
}

void LinphoneCoreSession::_configureCodecs(const QStringList &names)
{
    // Enabling payload types makes liblinphone rewrite its configuration: only a change of the
    // set is applied.
    QStringList wanted;
    for (const auto &name : names)
        wanted << name.toUpper();
    wanted.removeDuplicates();
    wanted.sort();
    if (wanted == _appliedCodecs)
        return;
    const auto &b = *_bindings;
    const auto list =
        adoptList<LinphonePayloadType>(b, b.linphone_core_get_audio_payload_types(_core));
    forEachListElement<LinphonePayloadType>(list, [&](LinphonePayloadType *payload) {
        const auto mime = readCString(b.linphone_payload_type_get_mime_type(payload));
        const bool enable = mime && wanted.contains(mime->toUpper());
        b.linphone_payload_type_enable(payload, enable ? 1 : 0);
    });
    _appliedCodecs = wanted;
}

QCoro::Task<> LinphoneCoreSession::prepare()
{
    _ensureCore();
    co_return;
}

QCoro::Task<> LinphoneCoreSession::registerAccount(SipAccount account, QString password)
{
    if (account.transport() == SipTransport::wss)
        throw SipException(
            QStringLiteral("WSS es solo para la versión web; en nativo usar UDP, TCP o TLS"));
    if (const auto refusal = sipAccountRefusal(account, password))
        throw SipException(*refusal);
    const QString aor = account.aor();
    const QString server = sipServerUri(account);
    const bool hasAuthUser = account.authUsername() && !account.authUsername()->isEmpty();

    _ensureCore();
    QPointer<LinphoneCoreSession> self(this);
    const QString lineId = account.id();

    if (_entryOf(lineId)) {
        co_await _removeAccount(lineId, true);
        if (!self || !_core)
            throw disposedError();
    }
    const auto &b = *_bindings;
    _ensureTransport(account.transport());

    QStringList codecs;
    for (const auto &line : _lines)
        codecs << line.account.codecs();
    codecs << account.codecs();
    _configureCodecs(codecs);

    const auto userId = hasAuthUser ? account.authUsername()->toUtf8() : QByteArray();
    // What is made for the line is released before the wait for its outcome.
    auto info =
        adopt(b, b.linphone_factory_create_auth_info_2(
                     _factory, account.username().toUtf8().constData(),
                     userId.isNull() ? nullptr : userId.constData(), password.toUtf8().constData(),
                     nullptr, nullptr, account.domain().toUtf8().constData(), nullptr));
    b.linphone_core_add_auth_info(_core, info);
    info.reset();

    auto params = adopt(b, b.linphone_core_create_account_params(_core));
    auto address = adopt(b, b.linphone_factory_create_address(_factory, aor.toUtf8().constData()));
    if (!address) {
        _removeAuth(account);
        throw SipException(invalidSipAddressMessage + aor);
    }
    if (account.displayName() && !account.displayName()->isEmpty())
        b.linphone_address_set_display_name(address, account.displayName()->toUtf8().constData());
    b.linphone_account_params_set_identity_address(params, address);
    address.reset();
    if (b.linphone_account_params_set_server_addr(params, server.toUtf8().constData()) != 0) {
        _removeAuth(account);
        throw SipException(invalidServerMessage + server);
    }
    b.linphone_account_params_enable_register(params, 1);
    b.linphone_account_params_set_expires(params, 600);
    b.linphone_account_params_set_contact_uri_parameters(
        params, (QStringLiteral("bline=") + lineParamValue(lineId)).toUtf8().constData());
    if (b.linphone_account_params_set_idkey)
        b.linphone_account_params_set_idkey(params, lineId.toUtf8().constData());

    LinphoneAccount *native = b.linphone_core_create_account(_core, params);
    params.reset();
    auto waiter = std::make_shared<RegistrationWaiter>();
    _lines.push_back(AccountEntry{account, adopt(b, native), waiter});
    _setRegistration(lineId, RegistrationState::registering());
    b.linphone_core_add_account(_core, native);
    _startWanted = true;
    if (_lines.size() == 1)
        b.linphone_core_set_default_account(_core, native);

    if (!waiter->isDone())
        co_await qCoro(waiter.get(), &RegistrationWaiter::completed, _registrationWait);
    if (!self || !_core || _disposed)
        throw disposedError();
    const RegistrationState outcome = waiter->result().value_or(RegistrationState(
        RegistrationStatus::failed, QStringLiteral("Sin respuesta de la central")));
    auto *entry = _entryOf(lineId);
    const bool stillOurs = entry && entry->native == native;
    if (stillOurs && entry->pending == waiter)
        entry->pending.reset();
    if (outcome.status() == RegistrationStatus::registered)
        co_return;
    if (!stillOurs && outcome.status() == RegistrationStatus::unregistered)
        throw SipException(QStringLiteral("La cuenta se dio de baja antes de registrarse"));

    std::optional<int> code;
    if (stillOurs) {
        auto *errorInfo = b.linphone_account_get_error_info(native);
        if (errorInfo) {
            const int protocolCode = b.linphone_error_info_get_protocol_code(errorInfo);
            if (protocolCode != 0)
                code = protocolCode;
        }
        co_await _removeAccount(lineId, false);
        if (!self || !_core)
            throw disposedError();
        _setRegistration(lineId, outcome);
    }
    if (code == 401 || code == 403)
        throw SipException(QStringLiteral("Usuario o contraseña incorrectos"), code);
    if (!code && outcome.message() == QStringLiteral("Sin respuesta de la central"))
        code = 408;
    throw SipException(outcome.message().value_or(QStringLiteral("No se pudo registrar")), code);
}

void LinphoneCoreSession::_onRegistrationChanged(LinphoneAccount *account,
                                                 LinphoneRegistrationState state,
                                                 const char *message)
{
    auto *entry = _accountFor(account);
    if (!entry)
        return;
    const QString lineId = entry->account.id();
    RegistrationState current = RegistrationState::unregistered();
    for (const auto &[id, s] : _states) {
        if (id == lineId)
            current = s;
    }
    // Newer liblinphone adds a refreshing state right after 5.1's last one: nothing changes.
    if (int(state) == int(LinphoneRegistrationFailed) + 1)
        return;
    RegistrationState next;
    switch (state) {
    case LinphoneRegistrationNone:
    case LinphoneRegistrationCleared:
        next = RegistrationState::unregistered();
        break;
    case LinphoneRegistrationProgress:
        if (current.status() == RegistrationStatus::registered)
            return;
        next = RegistrationState::registering();
        break;
    case LinphoneRegistrationOk:
        next = RegistrationState::registered();
        break;
    case LinphoneRegistrationFailed: {
        auto reason = _errorInfoText(_bindings->linphone_account_get_error_info(account));
        if (!reason)
            reason = readCString(message);
        next = RegistrationState(RegistrationStatus::failed,
                                 reason.value_or(QStringLiteral("Error de registro")));
        break;
    }
    default:
        next = RegistrationState::unregistered();
        break;
    }
    if (entry->pending && !entry->pending->isDone() && state != LinphoneRegistrationProgress) {
        entry->pending->complete(next);
        if (next.status() != RegistrationStatus::registered &&
            current.status() == RegistrationStatus::registering)
            return;
    }
    _setRegistration(lineId, next);
}

void LinphoneCoreSession::_removeAuth(const SipAccount &account)
{
    // liblinphone keys credentials by user and domain: while another line has the same pair,
    // its credentials are the same entry and stay.
    for (const auto &line : _lines) {
        if (line.account.username() == account.username() &&
            line.account.domain() == account.domain())
            return;
    }
    const auto &b = *_bindings;
    auto *info =
        b.linphone_core_find_auth_info(_core, nullptr, account.username().toUtf8().constData(),
                                       account.domain().toUtf8().constData());
    if (info)
        b.linphone_core_remove_auth_info(_core, info);
}

QCoro::Task<> LinphoneCoreSession::_removeAccount(QString lineId, bool sendUnregister)
{
    if (!_core || !_entryOf(lineId))
        co_return;
    QPointer<LinphoneCoreSession> self(this);
    const auto &b = *_bindings;
    LinphoneAccount *native = _entryOf(lineId)->native;
    const bool registered = std::any_of(_states.begin(), _states.end(), [&](const auto &pair) {
        return pair.first == lineId && pair.second.status() == RegistrationStatus::registered;
    });
    if (sendUnregister && registered && !_leaving) {
        auto waiter = std::make_shared<RegistrationWaiter>();
        _entryOf(lineId)->pending = waiter;
        auto clone =
            adopt(b, b.linphone_account_params_clone(b.linphone_account_get_params(native)));
        b.linphone_account_params_enable_register(clone, 0);
        b.linphone_account_set_params(native, clone);
        clone.reset();
        if (!waiter->isDone())
            co_await qCoro(waiter.get(), &RegistrationWaiter::completed,
                           std::chrono::milliseconds(3000));
        if (!self || !_core)
            co_return;
        auto *entry = _entryOf(lineId);
        if (!entry || entry->native != native)
            co_return; // replaced or removed while we waited
        entry->pending.reset();
    }
    auto it = std::find_if(_lines.begin(), _lines.end(),
                           [&](const AccountEntry &e) { return e.native == native; });
    const SipAccount account = it->account;
    // A registration still waiting for this line ends now, with the line's end.
    const auto pending = std::move(it->pending);
    auto removed = std::move(it->native);
    _lines.erase(it);
    if (pending && !pending->isDone())
        pending->complete(RegistrationState::unregistered());
    b.linphone_core_remove_account(_core, removed);
    removed.reset();
    _removeAuth(account);
    if (!_lines.empty())
        b.linphone_core_set_default_account(_core, _lines.front().native);
}

QCoro::Task<> LinphoneCoreSession::unregister(QString lineId)
{
    if (!_core)
        co_return;
    QPointer<LinphoneCoreSession> self(this);
    const auto calls = _calls;
    for (const auto &entry : calls) {
        if (entry->call.isLive() && entry->call.accountId() == lineId) {
            entry->localEndReason = QStringLiteral("Cuenta desregistrada");
            _bindings->linphone_call_terminate(entry->native);
        }
    }
    co_await _removeAccount(lineId, true);
    if (!self)
        co_return;
    auto it = std::find_if(_states.begin(), _states.end(),
                           [&](const auto &pair) { return pair.first == lineId; });
    if (it != _states.end()) {
        _setRegistration(lineId, RegistrationState::unregistered());
        _states.erase(std::find_if(_states.begin(), _states.end(),
                                   [&](const auto &pair) { return pair.first == lineId; }));
        _sink.untracked(lineId);
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

QCoro::Task<> LinphoneCoreSession::dispose()
{
    if (_disposed)
        co_return;
    _disposed = true;
    QPointer<LinphoneCoreSession> self(this);
    if (_core) {
        QStringList ids;
        for (const auto &line : _lines)
            ids << line.account.id();
        for (const auto &id : ids) {
            try {
                co_await unregister(id);
            } catch (const SipException &) {
            }
            if (!self)
                co_return;
        }
        try {
            co_await stopMicRecording();
        } catch (const SipException &) {
        }
        co_await stopLocalPlayback();
        // Playbacks still polling their player must let go before the core is released.
        for (int i = 0; self && _runningPlaybacks > 0 && i < 100; ++i)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (!self)
            co_return;
        const auto &b = *_bindings;
        _sink.core(nullptr, -1);
        _stopWatchingWakeFd();
        _mainLoop = nullptr;
        b.linphone_core_remove_callbacks(_core, _callbacks);
        _callbacks.reset();
        b.linphone_core_stop(_core);
        // An operation may still hold a call's entry: its reference goes now, with the core's.
        for (const auto &entry : _calls)
            entry->native.reset();
        _calls.clear();
        _lines.clear();
        LinphoneCore *core = _core;
        _core.reset();
        enginesByCore().remove(core);
    }
}

} // namespace vintor
