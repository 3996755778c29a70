#include "linphone_sip_engine.h"

#include "linphone_loader.h"
#include "sip_uri_check.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

namespace vintor {

namespace {

// liblinphone calls plain C functions; each core is mapped back to the engine that owns it.
QHash<void *, LinphoneSipEngine *> &enginesByCore()
{
    static QHash<void *, LinphoneSipEngine *> engines;
    return engines;
}

void silentLogHandler(const char *, int, const char *, va_list) {}

QString withTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString transportName(SipTransport transport)
{
    switch (transport) {
    case SipTransport::tcp:
        return QStringLiteral("tcp");
    case SipTransport::tls:
        return QStringLiteral("tls");
    default:
        return QStringLiteral("udp");
    }
}

SipException disposedError()
{
    return SipException(QStringLiteral("El motor SIP ya se cerró"));
}

#ifndef Q_OS_MACOS
// Where Debian's linphone-common installs the ring files; liblinphone's own ring path points
// into a folder that does not exist there.
constexpr auto kDebianRingsFolder = "/usr/share/sounds/linphone/rings";
constexpr auto kDefaultRingName = "notes_of_the_optimistic.mkv";
#endif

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

LinphoneSipEngine::LinphoneSipEngine(QString dataFolder, QString logFolder, QObject *parent)
    : SipEngine(parent), _dataFolder(std::move(dataFolder)), _logFolder(std::move(logFolder)),
      _registrationEvents(new RegistrationStream(this)), _callEvents(new CallUpdateStream(this))
{
}

LinphoneSipEngine::~LinphoneSipEngine()
{
    // A disposed engine has released everything; otherwise let go without waiting for the PBX.
    if (!_core)
        return;
    delete _iterateTimer;
    _iterateTimer = nullptr;
    const auto &b = *_bindings;
    if (_localPlayer) {
        b.linphone_player_close(_localPlayer);
        b.linphone_player_unref(_localPlayer);
    }
    if (_micRecorder) {
        b.linphone_recorder_close(_micRecorder);
        b.linphone_recorder_unref(_micRecorder);
    }
    b.linphone_core_remove_callbacks(_core, _callbacks);
    b.linphone_core_cbs_unref(_callbacks);
    b.linphone_core_stop(_core);
    for (const auto &entry : _calls)
        b.linphone_call_unref(entry->native);
    for (const auto &line : _lines)
        b.linphone_account_unref(line.native);
    b.linphone_core_unref(_core);
    enginesByCore().remove(_core);
}

QMap<QString, RegistrationState> LinphoneSipEngine::registrations() const
{
    QMap<QString, RegistrationState> copy;
    for (const auto &[id, state] : _states)
        copy.insert(id, state);
    return copy;
}

const LinphoneBindings &LinphoneSipEngine::_ensureCore()
{
    if (_disposed)
        throw disposedError();
    if (_bindings)
        return *_bindings;

    LinphoneBindings b(loadLinphone());

    QDir().mkpath(_dataFolder);
    QDir().mkpath(_logFolder);
    // An empty folder of our own: Debian's mediastreamer2 plug-ins include a Qt5 video one
    // that aborts a Qt6 process, and video is off anyway.
    const QString pluginsFolder = _dataFolder + QStringLiteral("/msplugins");
    QDir().mkpath(pluginsFolder);

    void *logging = b.linphone_logging_service_get();
    b.linphone_logging_service_set_log_level_mask(logging, 60);
    b.linphone_logging_service_set_log_file(logging, _logFolder.toUtf8().constData(),
                                            "linphone.log", 10485760);
    // liblinphone also prints every line on stdout; the log file keeps being written.
    if (b.bctbx_set_log_handler)
        b.bctbx_set_log_handler(&silentLogHandler);

    void *factory = b.linphone_factory_get();
    // Without the trailing "/" liblinphone writes its files beside the folder.
    b.linphone_factory_set_data_dir(factory, withTrailingSlash(_dataFolder).toUtf8().constData());
    b.linphone_factory_set_config_dir(factory, withTrailingSlash(_dataFolder).toUtf8().constData());
    b.linphone_factory_set_msplugins_dir(factory, pluginsFolder.toUtf8().constData());

    void *core = b.linphone_factory_create_core_3(factory, nullptr, nullptr, nullptr);
    if (!core)
        throw SipException(QStringLiteral("liblinphone no pudo crear el core"));
    if (b.bctbx_set_log_handler)
        b.bctbx_set_log_handler(&silentLogHandler); // creating the core put the printer back

    void *callbacks = b.linphone_factory_create_core_cbs(factory);
    b.linphone_core_cbs_set_call_state_changed(callbacks, &callStateChangedThunk);
    b.linphone_core_cbs_set_call_created(callbacks, &callCreatedThunk);
    b.linphone_core_cbs_set_account_registration_state_changed(callbacks,
                                                               &registrationChangedThunk);
    b.linphone_core_add_callbacks(core, callbacks);

    b.linphone_core_enable_auto_iterate(core, 0);
    b.linphone_core_enable_video_capture(core, 0);
    b.linphone_core_enable_video_display(core, 0);

    _factory = factory;
    _core = core;
    _callbacks = callbacks;
    _bindings.emplace(b);
    enginesByCore().insert(core, this);

    _applyAudioSettings();
    b.linphone_core_enable_ipv6(core, 0);
    b.linphone_core_set_use_rfc2833_for_dtmf(core, 1);
    b.linphone_core_set_audio_port_range(core, 10000, 20000);
    b.linphone_core_set_inc_timeout(core, 180);
    // Shared media resources: accepting or placing a call does not pause the others; the
    // application holds them itself when it wants to (exclusive mode, 0, would pause them).
    b.linphone_core_set_media_resource_mode(core, 1);
    void *config = b.linphone_core_get_config(core);
    b.linphone_config_set_int(config, "sip", "reject_duplicated_calls", 0);
    // Passwords stay in liblinphone's authentication info only, never in its configuration.
    b.linphone_config_set_int(config, "sip", "save_auth_info", 0);
    b.linphone_config_set_int(config, "sip", "store_auth_info", 0);
    b.linphone_config_set_int(config, "sip", "store_ha1_passwd", 0);
    b.linphone_core_set_user_agent(core, _userAgentName.toUtf8().constData(),
                                   b.linphone_core_get_version());

    _ensureTransport(SipTransport::udp);
    if (b.linphone_core_start(core) != 0)
        throw SipException(QStringLiteral("liblinphone no pudo arrancar"));

    _iterateTimer = new QTimer(this);
    _iterateTimer->setInterval(20);
    connect(_iterateTimer, &QTimer::timeout, this, &LinphoneSipEngine::_iterate);
    _iterateTimer->start();

    _defaultRingerDevice = readCString(b.linphone_core_get_ringer_device(core));
    _defaultRingFile = readCString(b.linphone_core_get_ring(core));
    _resolveDefaultRingFile();
    return *_bindings;
}

void LinphoneSipEngine::_resolveDefaultRingFile()
{
#ifndef Q_OS_MACOS
    if (_defaultRingFile && QFileInfo::exists(*_defaultRingFile))
        return;
    const QString name = _defaultRingFile ? QFileInfo(*_defaultRingFile).fileName()
                                          : QString::fromLatin1(kDefaultRingName);
    const QString installed = QString::fromLatin1(kDebianRingsFolder) + QLatin1Char('/') + name;
    if (QFileInfo::exists(installed))
        _defaultRingFile = installed;
#endif
}

void LinphoneSipEngine::_changeWaitingRegistrations(int delta)
{
    // liblinphone moves each account's registration on by about one step per iterate, so while
    // a registration waits the core is stepped every 2 ms: a hundred lines then register in
    // about a second instead of several. Back to 20 ms once none waits.
    _waitingRegistrations += delta;
    if (_iterateTimer)
        _iterateTimer->setInterval(_waitingRegistrations > 0 ? 2 : 20);
}

void LinphoneSipEngine::_iterate()
{
    if (_core)
        _bindings->linphone_core_iterate(_core);
}

void LinphoneSipEngine::_ensureTransport(SipTransport transport)
{
    if (std::find(_transports.begin(), _transports.end(), transport) != _transports.end())
        return;
    _transports.push_back(transport);
    const auto &b = *_bindings;
    auto has = [this](SipTransport t) {
        return std::find(_transports.begin(), _transports.end(), t) != _transports.end();
    };
    void *transports = b.linphone_factory_create_transports(_factory);
    b.linphone_transports_set_udp_port(transports, has(SipTransport::udp) ? -1 : 0);
    b.linphone_transports_set_tcp_port(transports, has(SipTransport::tcp) ? -1 : 0);
    b.linphone_transports_set_tls_port(transports, has(SipTransport::tls) ? -1 : 0);
    b.linphone_transports_set_dtls_port(transports, 0);
    b.linphone_core_set_transports(_core, transports);
    b.linphone_transports_unref(transports);
}

void LinphoneSipEngine::_applyAudioSettings()
{
    const auto &b = *_bindings;
    b.linphone_core_set_audio_jittcomp(_core, _callAudioSettings.jitterBufferMs);
    b.linphone_core_enable_audio_adaptive_jittcomp(_core, 1);
    b.linphone_core_enable_echo_cancellation(_core, _callAudioSettings.echoCancellation ? 1 : 0);
}

void LinphoneSipEngine::callStateChangedThunk(void *core, void *call, int32_t state,
                                              const char *message)
{
    if (auto *engine = enginesByCore().value(core))
        engine->_onCallStateChanged(call, state, message);
}

void LinphoneSipEngine::callCreatedThunk(void *core, void *call)
{
    if (auto *engine = enginesByCore().value(core))
        engine->_onCallCreated(call);
}

void LinphoneSipEngine::registrationChangedThunk(void *core, void *account, int32_t state,
                                                 const char *message)
{
    if (auto *engine = enginesByCore().value(core))
        engine->_onRegistrationChanged(account, state, message);
}

// ---------------------------------------------------------------------------------------------
// Registration

QString LinphoneSipEngine::lineParamValue(const QString &lineId)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9\\-_.]"));
    QString value = lineId;
    value.replace(other, QStringLiteral("_"));
    return value;
}

LinphoneSipEngine::AccountEntry *LinphoneSipEngine::_entryOf(const QString &lineId)
{
    for (auto &line : _lines) {
        if (line.account.id() == lineId)
            return &line;
    }
    return nullptr;
}

LinphoneSipEngine::AccountEntry *LinphoneSipEngine::_accountFor(void *native)
{
    if (!native)
        return nullptr;
    for (auto &line : _lines) {
        if (line.native == native)
            return &line;
    }
    return nullptr;
}

LinphoneSipEngine::AccountEntry &LinphoneSipEngine::_requireRegistered(const QString &lineId)
{
    auto *entry = _entryOf(lineId);
    const auto it = std::find_if(_states.begin(), _states.end(),
                                 [&](const auto &pair) { return pair.first == lineId; });
    if (!entry || it == _states.end() || it->second.status() != RegistrationStatus::registered)
        throw SipException(QStringLiteral("La cuenta no está registrada"));
    return *entry;
}

std::optional<QString> LinphoneSipEngine::_errorInfoText(void *errorInfo) const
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

void LinphoneSipEngine::_setRegistration(const QString &lineId, const RegistrationState &state)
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
    _registrationEvents->add(AccountRegistration(lineId, state));
}

void LinphoneSipEngine::_configureCodecs(const QStringList &names)
{
    const auto &b = *_bindings;
    QStringList wanted;
    for (const auto &name : names)
        wanted << name.toUpper();
    BctbxList *list = b.linphone_core_get_audio_payload_types(_core);
    forEachListElement(list, [&](void *payload) {
        const auto mime = readCString(b.linphone_payload_type_get_mime_type(payload));
        const bool enable = mime && wanted.contains(mime->toUpper());
        b.linphone_payload_type_enable(payload, enable ? 1 : 0);
    });
    if (list)
        b.bctbx_list_free_with_data(list, b.linphone_payload_type_unref);
}

QCoro::Task<> LinphoneSipEngine::registerAccount(SipAccount account, QString password)
{
    if (account.transport() == SipTransport::wss)
        throw SipException(
            QStringLiteral("WSS es solo para la versión web; en nativo usar UDP, TCP o TLS"));
    _ensureCore();
    QPointer<LinphoneSipEngine> self(this);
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

    // User texts reach URIs only when they are plain user parts and hosts, so that nothing
    // can add URI parameters or headers.
    const QString aor = account.aor();
    const QString server = QStringLiteral("sip:%1:%2;transport=%3")
                               .arg(account.domain())
                               .arg(account.port())
                               .arg(transportName(account.transport()));
    if (!isValidSipUser(account.username()) || !isValidSipHost(account.domain()))
        throw SipException(QStringLiteral("Dirección SIP inválida: ") + aor);
    if (account.port() < 1 || account.port() > 65535)
        throw SipException(QStringLiteral("Dirección de la central inválida: ") + server);

    const auto userId = account.authUsername() && !account.authUsername()->isEmpty()
                            ? account.authUsername()->toUtf8()
                            : QByteArray();
    void *info = b.linphone_factory_create_auth_info_2(
        _factory, account.username().toUtf8().constData(),
        userId.isNull() ? nullptr : userId.constData(), password.toUtf8().constData(), nullptr,
        nullptr, account.domain().toUtf8().constData(), nullptr);
    b.linphone_core_add_auth_info(_core, info);
    b.linphone_auth_info_unref(info);

    void *params = b.linphone_core_create_account_params(_core);
    void *address = b.linphone_factory_create_address(_factory, aor.toUtf8().constData());
    if (!address) {
        b.linphone_account_params_unref(params);
        _removeAuth(account);
        throw SipException(QStringLiteral("Dirección SIP inválida: ") + aor);
    }
    if (account.displayName() && !account.displayName()->isEmpty())
        b.linphone_address_set_display_name(address, account.displayName()->toUtf8().constData());
    b.linphone_account_params_set_identity_address(params, address);
    b.linphone_address_unref(address);
    if (b.linphone_account_params_set_server_addr(params, server.toUtf8().constData()) != 0) {
        b.linphone_account_params_unref(params);
        _removeAuth(account);
        throw SipException(QStringLiteral("Dirección de la central inválida: ") + server);
    }
    b.linphone_account_params_enable_register(params, 1);
    b.linphone_account_params_set_expires(params, 600);
    b.linphone_account_params_set_contact_uri_parameters(
        params, (QStringLiteral("bline=") + lineParamValue(lineId)).toUtf8().constData());
    if (b.linphone_account_params_set_idkey)
        b.linphone_account_params_set_idkey(params, lineId.toUtf8().constData());

    void *native = b.linphone_core_create_account(_core, params);
    b.linphone_account_params_unref(params);
    auto waiter = std::make_shared<RegistrationWaiter>();
    _lines.push_back(AccountEntry{account, native, waiter});
    _setRegistration(lineId, RegistrationState::registering());
    b.linphone_core_add_account(_core, native);
    if (_lines.size() == 1)
        b.linphone_core_set_default_account(_core, native);

    _changeWaitingRegistrations(+1);
    {
        const auto stepNormally = qScopeGuard([self] {
            if (self)
                self->_changeWaitingRegistrations(-1);
        });
        if (!waiter->isDone())
            co_await qCoro(waiter.get(), &RegistrationWaiter::completed, _registrationWait);
    }
    if (!self || !_core)
        throw disposedError();
    const RegistrationState outcome = waiter->result().value_or(RegistrationState(
        RegistrationStatus::failed, QStringLiteral("Sin respuesta de la central")));
    auto *entry = _entryOf(lineId);
    const bool stillOurs = entry && entry->native == native;
    if (stillOurs && entry->pending == waiter)
        entry->pending.reset();
    if (outcome.status() == RegistrationStatus::registered)
        co_return;

    std::optional<int> code;
    if (stillOurs) {
        void *errorInfo = b.linphone_account_get_error_info(native);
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

void LinphoneSipEngine::_onRegistrationChanged(void *account, int32_t state, const char *message)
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
    RegistrationState next;
    switch (state) {
    case 0:
        next = RegistrationState::unregistered();
        break;
    case 1:
        if (current.status() == RegistrationStatus::registered)
            return;
        next = RegistrationState::registering();
        break;
    case 2:
        next = RegistrationState::registered();
        break;
    case 3:
        next = RegistrationState::unregistered();
        break;
    case 4: {
        auto reason = _errorInfoText(_bindings->linphone_account_get_error_info(account));
        if (!reason)
            reason = readCString(message);
        next = RegistrationState(RegistrationStatus::failed,
                                 reason.value_or(QStringLiteral("Error de registro")));
        break;
    }
    case 5:
        return;
    default:
        next = RegistrationState::unregistered();
        break;
    }
    if (entry->pending && !entry->pending->isDone() && state != 1) {
        entry->pending->complete(next);
        if (next.status() != RegistrationStatus::registered &&
            current.status() == RegistrationStatus::registering)
            return;
    }
    _setRegistration(lineId, next);
}

void LinphoneSipEngine::_removeAuth(const SipAccount &account)
{
    // liblinphone keys credentials by user and domain: while another line has the same pair,
    // its credentials are the same entry and stay.
    for (const auto &line : _lines) {
        if (line.account.username() == account.username() &&
            line.account.domain() == account.domain())
            return;
    }
    const auto &b = *_bindings;
    void *info =
        b.linphone_core_find_auth_info(_core, nullptr, account.username().toUtf8().constData(),
                                       account.domain().toUtf8().constData());
    if (info)
        b.linphone_core_remove_auth_info(_core, info);
}

QCoro::Task<> LinphoneSipEngine::_removeAccount(QString lineId, bool sendUnregister)
{
    if (!_core || !_entryOf(lineId))
        co_return;
    QPointer<LinphoneSipEngine> self(this);
    const auto &b = *_bindings;
    void *native = _entryOf(lineId)->native;
    const bool registered = std::any_of(_states.begin(), _states.end(), [&](const auto &pair) {
        return pair.first == lineId && pair.second.status() == RegistrationStatus::registered;
    });
    if (sendUnregister && registered) {
        auto waiter = std::make_shared<RegistrationWaiter>();
        _entryOf(lineId)->pending = waiter;
        void *clone = b.linphone_account_params_clone(b.linphone_account_get_params(native));
        b.linphone_account_params_enable_register(clone, 0);
        b.linphone_account_set_params(native, clone);
        b.linphone_account_params_unref(clone);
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
    _lines.erase(it);
    b.linphone_core_remove_account(_core, native);
    b.linphone_account_unref(native);
    _removeAuth(account);
    if (!_lines.empty())
        b.linphone_core_set_default_account(_core, _lines.front().native);
}

QCoro::Task<> LinphoneSipEngine::unregister(QString lineId)
{
    if (!_core)
        co_return;
    QPointer<LinphoneSipEngine> self(this);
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
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

QCoro::Task<> LinphoneSipEngine::dispose()
{
    if (_disposed)
        co_return;
    _disposed = true;
    QPointer<LinphoneSipEngine> self(this);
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
        delete _iterateTimer;
        _iterateTimer = nullptr;
        const auto &b = *_bindings;
        b.linphone_core_remove_callbacks(_core, _callbacks);
        b.linphone_core_cbs_unref(_callbacks);
        _callbacks = nullptr;
        b.linphone_core_stop(_core);
        for (const auto &entry : _calls)
            b.linphone_call_unref(entry->native);
        _calls.clear();
        for (const auto &line : _lines)
            b.linphone_account_unref(line.native);
        _lines.clear();
        b.linphone_core_unref(_core);
        enginesByCore().remove(_core);
        _core = nullptr;
    }
    _registrationEvents->close();
    co_await qCoro(_registrationEvents, &SipEventStream::closed, std::chrono::milliseconds(1000));
    if (!self)
        co_return;
    _callEvents->close();
    co_await qCoro(_callEvents, &SipEventStream::closed, std::chrono::milliseconds(1000));
}

} // namespace vintor
