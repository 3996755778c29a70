#include "linphone_core_session.h"
#include "linphone_sip_engine.h"

#include "sip_uri_check.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

namespace vintor {

namespace {

SipCall::MonotonicTime monotonicNow()
{
    return std::chrono::steady_clock::now();
}

/// liblinphone sends a sequence from a timer, one digit each "dtmf_delay_ms" (its default,
/// which the engine keeps) after the call, and refuses another sequence until the last digit
/// has left.
constexpr int dtmfDelayMs = 200;
/// What the stack's timer may run late by, per digit.
constexpr int dtmfLatenessMs = 20;

} // namespace

std::shared_ptr<LinphoneCoreSession::CallEntry>
LinphoneCoreSession::_findCall(const LinphoneCall *native) const
{
    for (const auto &entry : _calls) {
        if (entry->native == native)
            return entry;
    }
    return nullptr;
}

std::shared_ptr<LinphoneCoreSession::CallEntry>
LinphoneCoreSession::_require(const QString &callId) const
{
    for (const auto &entry : _calls) {
        if (entry->call.id() == callId && entry->call.isLive())
            return entry;
    }
    throw SipException(QStringLiteral("No existe la llamada ") + callId);
}

void LinphoneCoreSession::_emit(const SipCall &call)
{
    _sink.call(call, activeCalls());
}

void LinphoneCoreSession::_update(CallEntry &entry, const SipCall &snapshot)
{
    const auto &old = entry.call;
    if (old.state() == snapshot.state() && old.muted() == snapshot.muted() &&
        old.connectedAt() == snapshot.connectedAt() && old.endReason() == snapshot.endReason())
        return;
    entry.call = snapshot;
    _emit(snapshot);
}

void LinphoneCoreSession::_check(int32_t result, const QString &message) const
{
    if (result != 0)
        throw SipException(message);
}

LinphoneRef<LinphoneAddress> LinphoneCoreSession::_address(const QString &uri)
{
    // Only plain URIs of bounded length reach liblinphone: a dialled text must not add
    // parameters or headers, nor be long enough to crash the SIP stack.
    const SipFieldProblem problem = checkSipTarget(uri);
    if (problem == SipFieldProblem::tooLong)
        throw SipException(longTargetMessage);
    if (problem == SipFieldProblem::ipv6)
        throw SipException(noIpv6Message + sipUriHost(uri));
    LinphoneRef<LinphoneAddress> address;
    if (problem == SipFieldProblem::ok && _core)
        address = adopt(*_bindings, _bindings->linphone_factory_create_address(
                                        _factory, withEscapedUserPart(uri).toUtf8().constData()));
    if (!address)
        throw SipException(invalidSipAddressMessage + uri);
    return address;
}

std::optional<QString>
LinphoneCoreSession::_lineOfProxyConfig(LinphoneProxyConfig *proxyConfig) const
{
    if (!proxyConfig)
        return std::nullopt;
    const auto idkey = readCString(_bindings->linphone_proxy_config_get_idkey(proxyConfig));
    if (!idkey)
        return std::nullopt;
    for (const auto &line : _lines) {
        if (line.account.id() == *idkey)
            return *idkey;
    }
    return std::nullopt;
}

QString LinphoneCoreSession::_callAccountId(LinphoneCall *native)
{
    const auto &b = *_bindings;
    const bool incoming = b.linphone_call_get_dir(native) == LinphoneCallIncoming;
    std::optional<QString> paramsLine;
    if (auto *params = b.linphone_call_get_params(native)) {
        if (b.hasCallParamsAccount()) {
            if (auto *entry = _accountFor(b.linphone_call_params_get_account(params)))
                paramsLine = entry->account.id();
        } else {
            paramsLine =
                _lineOfProxyConfig(incoming ? b.linphone_call_get_dest_proxy(native)
                                            : b.linphone_call_params_get_proxy_config(params));
        }
    }
    const QString first = _lines.empty() ? QString() : _lines.front().account.id();
    if (!incoming)
        return paramsLine.value_or(first);

    if (b.linphone_call_get_request_address) {
        if (auto *request = b.linphone_call_get_request_address(native)) {
            const auto bline = readCString(b.linphone_address_get_uri_param(request, "bline"));
            if (bline) {
                for (const auto &line : _lines) {
                    if (lineParamValue(line.account.id()) == *bline)
                        return line.account.id();
                }
            }
        }
    }
    return _lineOfAddresses(b.linphone_call_get_to_address(native),
                            b.linphone_call_get_remote_address(native), paramsLine);
}

QString LinphoneCoreSession::_lineOfAddresses(const LinphoneAddress *to,
                                              const LinphoneAddress *remote,
                                              const std::optional<QString> &paramsLine) const
{
    const auto &b = *_bindings;
    const QString first = _lines.empty() ? QString() : _lines.front().account.id();
    const auto toUser = to ? readCString(b.linphone_address_get_username(to)) : std::nullopt;
    auto onlyLine = [this](auto matches) -> std::optional<QString> {
        std::optional<QString> found;
        int count = 0;
        for (const auto &line : _lines) {
            if (matches(line.account)) {
                found = line.account.id();
                ++count;
            }
        }
        return count == 1 ? found : std::nullopt;
    };
    if (toUser) {
        const auto toDomain = readCString(b.linphone_address_get_domain(to));
        const auto remoteDomain =
            remote ? readCString(b.linphone_address_get_domain(remote)) : std::nullopt;
        for (const auto &domain : {toDomain, remoteDomain}) {
            if (!domain)
                continue;
            if (auto line = onlyLine([&](const SipAccount &a) {
                    return a.username() == *toUser && a.domain() == *domain;
                }))
                return *line;
        }
    }
    if (paramsLine)
        return *paramsLine;
    if (toUser) {
        if (auto line = onlyLine([&](const SipAccount &a) { return a.username() == *toUser; }))
            return *line;
    }
    return first;
}

std::shared_ptr<LinphoneCoreSession::CallEntry> LinphoneCoreSession::_entryFor(LinphoneCall *native)
{
    if (auto existing = _findCall(native))
        return existing;
    const auto &b = *_bindings;
    auto owned = adopt(b, b.linphone_call_ref(native));
    auto *remote = b.linphone_call_get_remote_address(native);
    const qint64 epochMs = QDateTime::currentMSecsSinceEpoch();
    SipCall::Fields f;
    f.id = QStringLiteral("lp-%1-%2").arg(epochMs).arg(++_callSequence);
    f.accountId = _callAccountId(native);
    const bool incoming = b.linphone_call_get_dir(native) == LinphoneCallIncoming;
    f.direction = incoming ? CallDirection::incoming : CallDirection::outgoing;
    f.state = incoming ? CallState::incoming : CallState::calling;
    if (remote) {
        if (char *uri = b.linphone_address_as_string_uri_only(remote)) {
            f.remoteUri = readCString(uri).value_or(QString());
            b.bctbx_free(uri);
        }
        f.remoteDisplayName = readCString(b.linphone_address_get_display_name(remote));
    }
    f.startedAt = QDateTime::currentDateTime();
    auto entry = std::make_shared<CallEntry>();
    entry->native = std::move(owned);
    entry->call = SipCall(std::move(f));
    entry->startedMonotonic = monotonicNow();
    _calls.push_back(entry);
    _emit(entry->call);
    return entry;
}

void LinphoneCoreSession::_markConnected(CallEntry &entry, SipCall::Changes &changes) const
{
    changes.state = CallState::connected;
    if (entry.call.connectedAt())
        return;
    // Timestamps follow the monotonic clock from the call's start, so that a clock or
    // daylight-saving change in between does not make them (or the talk time) jump.
    const auto now = monotonicNow();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - entry.startedMonotonic);
    changes.connectedAt = entry.call.startedAt().addMSecs(elapsed.count());
    changes.connectedMonotonic = now;
}

void LinphoneCoreSession::_markEnded(CallEntry &entry, SipCall::Changes &changes) const
{
    const auto now = monotonicNow();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - entry.startedMonotonic);
    changes.endedAt = entry.call.startedAt().addMSecs(elapsed.count());
    changes.endedMonotonic = now;
}

std::optional<QString> LinphoneCoreSession::_lostCallReason(const CallEntry &entry) const
{
    if (entry.localEndReason || !entry.call.connectedAt())
        return std::nullopt;
    const auto &b = *_bindings;
    auto *error = b.linphone_call_get_error_info(entry.native);
    if (!error || b.linphone_error_info_get_reason(error) != LinphoneReasonIOError)
        return std::nullopt;
    // liblinphone ends a call itself, with "Media lost", once no audio has come for its no-RTP
    // time.
    if (readCString(b.linphone_error_info_get_phrase(error)) == QStringLiteral("Media lost"))
        return QStringLiteral("Cortada tras %1 s sin audio del otro lado")
            .arg(b.linphone_core_get_nortp_timeout(_core));
    return _errorInfoText(error).value_or(QStringLiteral("Error"));
}

CallState LinphoneCoreSession::_endState(const CallEntry &entry) const
{
    if (_lostCallReason(entry))
        return CallState::failed;
    if (entry.localEndReason || entry.call.connectedAt())
        return CallState::ended;
    auto *error = _bindings->linphone_call_get_error_info(entry.native);
    if (!error || _bindings->linphone_error_info_get_protocol_code(error) < 300)
        return CallState::ended;
    return CallState::failed;
}

QString LinphoneCoreSession::_endReason(const CallEntry &entry) const
{
    if (entry.localEndReason)
        return *entry.localEndReason;
    if (auto lost = _lostCallReason(entry))
        return *lost;
    if (entry.call.connectedAt())
        return QStringLiteral("Colgó el otro lado");
    if (auto text = _errorInfoText(_bindings->linphone_call_get_error_info(entry.native)))
        return *text;
    return QStringLiteral("Cancelada");
}

void LinphoneCoreSession::_setEndTones(bool enable)
{
    const auto &b = *_bindings;
    if (b.linphone_core_enable_call_tone_indications)
        b.linphone_core_enable_call_tone_indications(_core, enable ? 1 : 0);
    else
        b.linphone_config_set_int(b.linphone_core_get_config(_core), "sound", "tone_indications",
                                  enable ? 1 : 0);
    const QByteArray silentTone = (_dataFolder + QStringLiteral("/sin-tono.wav")).toUtf8();
    for (LinphoneToneID toneId : {LinphoneToneUndefined, LinphoneToneCallEnd})
        b.linphone_core_set_tone(_core, toneId, enable ? nullptr : silentTone.constData());
}

void LinphoneCoreSession::_stopRinging(const CallEntry &entry)
{
    if (_core && !entry.call.connectedAt() && entry.call.isLive())
        _bindings->linphone_core_stop_ringing(_core);
}

void LinphoneCoreSession::_onCallCreated(LinphoneCall *native)
{
    if (!_core || _bindings->linphone_call_get_dir(native) != LinphoneCallIncoming)
        return;
    const auto &b = *_bindings;
    const QString lineId = _callAccountId(native);
    // A call its line answers as it arrives never rings. liblinphone would start its ring for
    // it all the same, before the answer can leave: open the ring file and a playback stream,
    // after stopping the stream of an earlier call's end tone (each stop waits for the
    // stream's ticker thread to end), then stop the ring again for the answer, some 10 ms a
    // call with a sound server. Told that the ring is the program's own, it leaves all that
    // alone; it rings again from the call's first state on.
    if (_lineAnswersAtOnce(lineId, QString())) {
        b.linphone_core_enable_native_ringing(_core, 1);
        _ringHeldBackFor = native;
        return;
    }
    const std::optional<AudioRoute> route =
        _audioRoutes.contains(lineId) ? std::optional(_audioRoutes.value(lineId)) : std::nullopt;
    std::optional<QString> ringtone;
    if (auto *remote = b.linphone_call_get_remote_address(native)) {
        if (const auto user = readCString(b.linphone_address_get_username(remote))) {
            const auto key = ringtoneKey(*user);
            if (_contactRingtones.contains(key))
                ringtone = _contactRingtones.value(key);
        }
    }
    if (!ringtone && route)
        ringtone = route->ringtone;
    std::optional<QString> ringFile = ringtone ? _ringtoneFile(*ringtone) : std::nullopt;
    if (!ringFile)
        ringFile = _defaultRingFile;
    if (ringFile)
        b.linphone_core_set_ring(_core, ringFile->toUtf8().constData());

    _withDevices([&](const std::vector<DevicePair> &pairs) {
        const DevicePair *ringer = nullptr;
        for (const auto &wanted : {route ? route->ringer : std::nullopt, _defaultRingerDevice}) {
            if (!wanted || ringer)
                continue;
            for (const auto &pair : pairs) {
                if (pair.device.id() == *wanted && pair.device.canPlay()) {
                    ringer = &pair;
                    break;
                }
            }
        }
        if (ringer)
            b.linphone_core_set_ringer_device(_core,
                                              b.linphone_audio_device_get_id(ringer->native));
    });
}

void LinphoneCoreSession::_onCallLogUpdated(LinphoneCallLog *log)
{
    // liblinphone refuses an INVITE that comes while it already has as many calls as it takes
    // at once ("misc"/"max_calls", 10 in 5.1) with 486 before it makes a call of it, and tells
    // of it only by this record, marked aborted early. The limit stays: it is what keeps a
    // flood of INVITEs from costing a call with its media ports, sockets and memory each (and,
    // on a line that answers by itself, an answered call each); but a caller the operator never
    // saw is a missed call, so each refused one is reported as a call of its line that came
    // and ended, which the history keeps. Records of every other kind come with a call the
    // engine already reports.
    const auto &b = *_bindings;
    if (!_core || b.linphone_call_log_get_dir(log) != LinphoneCallIncoming ||
        b.linphone_call_log_get_status(log) != LinphoneCallEarlyAborted)
        return;
    const LinphoneAddress *from = b.linphone_call_log_get_from_address(log);
    SipCall::Fields f;
    f.id = QStringLiteral("lp-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++_callSequence);
    f.accountId = _lineOfAddresses(b.linphone_call_log_get_to_address(log), from, std::nullopt);
    f.direction = CallDirection::incoming;
    f.state = CallState::ended;
    if (from) {
        if (char *uri = b.linphone_address_as_string_uri_only(from)) {
            f.remoteUri = readCString(uri).value_or(QString());
            b.bctbx_free(uri);
        }
        f.remoteDisplayName = readCString(b.linphone_address_get_display_name(from));
    }
    f.startedAt = QDateTime::currentDateTime();
    f.endedAt = f.startedAt;
    f.endedMonotonic = monotonicNow();
    f.endReason = tooManyCallsReason;
    _emit(SipCall(std::move(f)));
    // The record is liblinphone's only trace of the refused call; kept, it would stay in its
    // list of past calls, as those of released calls would (see the release above).
    b.linphone_core_clear_call_logs(_core);
}

void LinphoneCoreSession::_onCallStateChanged(LinphoneCall *native, LinphoneCallState state,
                                              const char *message)
{
    const auto entry = _entryFor(native);
    const auto &b = *_bindings;
    // The ring held back for a call answered at once is liblinphone's again once the call's
    // first state (and with it the answer) is through.
    const auto ringAgain = qScopeGuard([this, native] {
        if (_ringHeldBackFor == native && _core) {
            _ringHeldBackFor = nullptr;
            _bindings->linphone_core_enable_native_ringing(_core, 0);
        }
    });
    const bool final = isFinal(entry->call.state());
    SipCall::Changes changes;
    switch (state) {
    case LinphoneCallStateIncomingReceived:
    case LinphoneCallStatePushIncomingReceived:
    case LinphoneCallStateIncomingEarlyMedia:
        if (!final)
            changes.state = CallState::incoming;
        break;
    case LinphoneCallStateOutgoingInit:
    case LinphoneCallStateOutgoingProgress:
        if (!final)
            changes.state = CallState::calling;
        break;
    case LinphoneCallStateOutgoingRinging:
    case LinphoneCallStateOutgoingEarlyMedia:
        if (final)
            break;
        changes.state = CallState::remoteRinging;
        if (entry->speakerMuted) {
            std::weak_ptr<CallEntry> weak = entry;
            QTimer::singleShot(0, this, [this, weak] {
                if (auto e = weak.lock())
                    _stopRinging(*e);
            });
        }
        break;
    case LinphoneCallStateConnected:
    case LinphoneCallStateStreamsRunning:
        if (entry->call.muted())
            b.linphone_call_set_microphone_muted(native, 1);
        if (entry->speakerMuted)
            _applySpeakerMute(*entry);
        if (!final)
            _markConnected(*entry, changes);
        break;
    case LinphoneCallStateResuming:
    case LinphoneCallStatePausedByRemote:
    case LinphoneCallStateUpdatedByRemote:
    case LinphoneCallStateUpdating:
        if (!final)
            _markConnected(*entry, changes);
        break;
    case LinphoneCallStatePaused:
        if (!final)
            changes.state = CallState::held;
        break;
    case LinphoneCallStateError:
        if (final)
            break;
        if (entry->localEndReason) {
            changes.endReason = entry->localEndReason;
            changes.state = CallState::ended;
        } else {
            auto reason = _errorInfoText(b.linphone_call_get_error_info(native));
            if (!reason)
                reason = readCString(message);
            changes.endReason = reason.value_or(QStringLiteral("Error"));
            changes.state = CallState::failed;
        }
        _markEnded(*entry, changes);
        break;
    case LinphoneCallStateEnd:
    case LinphoneCallStateReleased:
        if (final)
            break;
        changes.state = _endState(*entry);
        changes.endReason = _endReason(*entry);
        _markEnded(*entry, changes);
        break;
    default:
        break;
    }
    // The call's media has stopped, and with it the recorder: its file gets the header sizes
    // of what it holds (again once the call is released, in case the recorder closed later).
    if (entry->recordFile && (state == LinphoneCallStateEnd || state == LinphoneCallStateError ||
                              state == LinphoneCallStateReleased))
        repairWavSizes(*entry->recordFile);
    _update(*entry, entry->call.copyWith(changes));

    // A line that answers by itself: the answer leaves from here, before the window hears of
    // the call (liblinphone takes an answer from within this notification).
    if (state == LinphoneCallStateIncomingReceived && _answersAtOnce(*entry)) {
        try {
            _accept(*entry, std::nullopt);
            entry->answeredAtOnce = true;
        } catch (const SipException &) {
            // Left ringing: the window's own answer then tries, and reports what fails.
        }
        return;
    }

    if (state == LinphoneCallStateReleased) {
        if (entry->silent) {
            entry->silent = false;
            if (--_silentHangups == 0)
                _setEndTones(true);
        }
        _calls.erase(std::remove(_calls.begin(), _calls.end(), entry), _calls.end());
        entry->native.reset();
        // Without a database liblinphone keeps a record of every past call in memory, and
        // with it the call's quality report and addresses, for as long as the core runs: all
        // day, a few kilobytes a call. The program keeps its own history.
        b.linphone_core_clear_call_logs(_core);
    }
}

void LinphoneCoreSession::_setCallParamsAccount(LinphoneCallParams *params,
                                                const AccountEntry &entry)
{
    const auto &b = *_bindings;
    if (b.hasCallParamsAccount()) {
        b.linphone_call_params_set_account(params, entry.native);
        return;
    }
    if (auto *proxy = b.linphone_core_get_proxy_config_by_idkey(
            _core, entry.account.id().toUtf8().constData()))
        b.linphone_call_params_set_proxy_config(params, proxy);
}

QList<SipCall> LinphoneCoreSession::activeCalls() const
{
    QList<SipCall> live;
    for (const auto &entry : _calls) {
        if (entry->call.isLive())
            live << entry->call;
    }
    return live;
}

QCoro::Task<SipCall> LinphoneCoreSession::call(QString target, QString lineId)
{
    const SipAccount account = _requireRegistered(lineId).account;
    if (target.trimmed().isEmpty())
        throw SipException(QStringLiteral("Número vacío"));
    const auto &b = *_bindings;
    const auto address = _address(account.targetUri(target));
    const auto params = adopt(b, b.linphone_core_create_call_params(_core, nullptr));
    b.linphone_call_params_enable_video(params, 0);
    _setCallParamsAccount(params, *_entryOf(lineId));
    _applyRoute(lineId, nullptr, params);
    auto *native = b.linphone_core_invite_address_with_params(_core, address, params);
    if (!native)
        throw SipException(QStringLiteral("No se pudo llamar a ") + target);
    _applyRoute(lineId, native, nullptr);
    // A copy: QCoro moves from the value given to co_return.
    const SipCall snapshot = _entryFor(native)->call;
    co_return snapshot;
}

QCoro::Task<> LinphoneCoreSession::answer(QString callId, std::optional<QString> recordTo)
{
    const auto entry = _require(callId);
    // Answered here already, as its line asks: the caller's answer has been given.
    if (entry->answeredAtOnce)
        co_return;
    if (entry->call.state() != CallState::incoming)
        throw SipException(
            QStringLiteral("La llamada no está sonando (%1)").arg(memberName(entry->call.state())));
    _accept(*entry, recordTo);
    co_return;
}

void LinphoneCoreSession::_accept(CallEntry &entry, const std::optional<QString> &recordTo)
{
    const auto &b = *_bindings;
    _applyRoute(entry.call.accountId(), entry.native, nullptr);
    const auto params = adopt(b, b.linphone_core_create_call_params(_core, entry.native));
    if (recordTo) {
        QDir().mkpath(QFileInfo(*recordTo).absolutePath());
        b.linphone_call_params_set_record_file(params, recordTo->toUtf8().constData());
        entry.recordFile = recordTo;
    }
    const int32_t result = b.linphone_call_accept_with_params(entry.native, params);
    _check(result, QStringLiteral("No se pudo atender"));
}

bool LinphoneCoreSession::_answersAtOnce(const CallEntry &entry) const
{
    return entry.call.state() == CallState::incoming &&
           _lineAnswersAtOnce(entry.call.accountId(), entry.call.id());
}

bool LinphoneCoreSession::_lineAnswersAtOnce(const QString &lineId, const QString &callId) const
{
    if (!_autoAnswerLines.lineIds.contains(lineId))
        return false;
    return !_autoAnswerLines.oneAtATime || !anotherCallUnderWay(activeCalls(), callId);
}

QCoro::Task<> LinphoneCoreSession::setAutoAnswerLines(AutoAnswerLines lines)
{
    _autoAnswerLines = std::move(lines);
    co_return;
}

QCoro::Task<> LinphoneCoreSession::hangup(QString callId, bool silent)
{
    const auto entry = _require(callId);
    const auto &b = *_bindings;
    if (silent && !entry->silent) {
        entry->silent = true;
        if (_silentHangups++ == 0)
            _setEndTones(false);
    }
    if (entry->call.state() == CallState::incoming) {
        entry->localEndReason = QStringLiteral("603 Decline");
        _check(b.linphone_call_decline(entry->native, LinphoneReasonDeclined),
               QStringLiteral("No se pudo rechazar"));
    } else {
        entry->localEndReason = QStringLiteral("Colgada");
        _check(b.linphone_call_terminate(entry->native), QStringLiteral("No se pudo colgar"));
    }
    co_return;
}

QCoro::Task<> LinphoneCoreSession::setHold(QString callId, bool hold)
{
    const auto entry = _require(callId);
    if (!entry->call.connectedAt())
        throw SipException(QStringLiteral("Solo se puede poner en espera una llamada atendida"));
    if (hold && entry->call.state() != CallState::held)
        _check(_bindings->linphone_call_pause(entry->native),
               QStringLiteral("No se pudo poner en espera"));
    else if (!hold && entry->call.state() == CallState::held)
        _check(_bindings->linphone_call_resume(entry->native),
               QStringLiteral("No se pudo retomar"));
    co_return;
}

QCoro::Task<> LinphoneCoreSession::setMute(QString callId, bool muted)
{
    const auto entry = _require(callId);
    _bindings->linphone_call_set_microphone_muted(entry->native, muted ? 1 : 0);
    SipCall::Changes changes;
    changes.muted = muted;
    _update(*entry, entry->call.copyWith(changes));
    co_return;
}

void LinphoneCoreSession::_applySpeakerMute(CallEntry &entry)
{
    // liblinphone records what the call receives after the speaker's volume, so a muted
    // speaker would record silence: while the call records, its audio plays.
    const bool muted = entry.speakerMuted && !entry.recording;
    _bindings->linphone_call_set_speaker_muted(entry.native, muted ? 1 : 0);
}

QCoro::Task<> LinphoneCoreSession::setSpeakerMuted(QString callId, bool muted)
{
    const auto entry = _require(callId);
    entry->speakerMuted = muted;
    _applySpeakerMute(*entry);
    if (muted)
        _stopRinging(*entry);
    co_return;
}

QCoro::Task<> LinphoneCoreSession::blindTransfer(QString callId, QString target)
{
    const auto entry = _require(callId);
    const SipAccount account = _requireRegistered(entry->call.accountId()).account;
    const auto address = _address(account.targetUri(target));
    const int32_t result = _bindings->linphone_call_transfer_to(entry->native, address);
    _check(result, QStringLiteral("No se pudo transferir a ") + target);
    entry->localEndReason = QStringLiteral("Transferida a ") + target;
    co_return;
}

QCoro::Task<> LinphoneCoreSession::sendDtmf(QString callId, QString digits)
{
    const auto entry = _require(callId);
    static const QRegularExpression valid(QStringLiteral("^[0-9*#A-Da-d]+$"));
    if (!valid.match(digits).hasMatch())
        throw SipException(QStringLiteral("DTMF inválido: ") + digits);
    _check(
        _bindings->linphone_call_send_dtmfs(entry->native, digits.toUpper().toUtf8().constData()),
        QStringLiteral("No se pudo mandar el DTMF (¿hay otro envío en curso?)"));
    // The send ends when the last digit has left, so that a caller waiting for it can send the
    // next sequence without being refused: the sequence's time, then one turn of the stack,
    // which runs its timer if it is due.
    QPointer<LinphoneCoreSession> self(this);
    co_await QCoro::sleepFor(
        std::chrono::milliseconds((dtmfDelayMs + dtmfLatenessMs) * digits.size()));
    if (self)
        serveStack();
}

} // namespace vintor
