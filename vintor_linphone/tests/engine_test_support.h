/*
 * Lets plain test code drive the engine's coroutines to their end and look afterwards at what the
 * engine emitted meanwhile. A recorder sees only what comes after it is built, so make it before
 * registering lines or placing calls; the await helpers then run an event loop in which its
 * vectors can grow.
 */
#pragma once

#include "linphone_bindings.h"
#include "linphone_sip_engine.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/sipp_peer.h>
#include <vtest/sound_samples.h>

#include <functional>

using namespace vintor;
using vtest::answerWithTonesScenario;
using vtest::fileText;
using vtest::freeUdpPort;
using vtest::KamailioRegistrar;
using vtest::loudSeconds;
using vtest::PulseAudioServer;
using vtest::ringingScenario;
using vtest::ringThenAnswerScenario;
using vtest::rmsOf;
using vtest::runCommand;
using vtest::SippPeer;
using vtest::testPassword;
using vtest::toneFrequency;
using vtest::uasScenario;
using vtest::wavSamples;

/// Awaits a task on a nested event loop and rethrows what it throws; the engine's own
/// time-outs bound it.
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    return vtest::await(std::move(task), vtest::noTimeout);
}

/// Awaits a task; a SipException it throws is returned, not thrown.
template <typename T> std::optional<SipException> failureOf(QCoro::Task<T> task)
{
    // An empty result means that no SipException came; the value of a task that succeeds is
    // dropped, so use awaitTask where it is needed.
    return vtest::failureOf<SipException>(std::move(task), vtest::noTimeout);
}

/// Records what an engine emits.
struct EngineRecorder
{
    // The lambdas hold `this` while the connections are tied to the engine's streams, so the
    // recorder must not be copied or moved and has to outlive the last signal.
    explicit EngineRecorder(SipEngine &engine)
    {
        QObject::connect(engine.registrationChanges(), &RegistrationStream::registrationChanged,
                         engine.registrationChanges(),
                         [this](const AccountRegistration &e) { registrations.push_back(e); });
        QObject::connect(engine.callUpdates(), &CallUpdateStream::callUpdated, engine.callUpdates(),
                         [this](const SipCall &c) { calls.push_back(c); });
        // `closed` belongs to the streams' common base, so each stream gets its own connection and
        // flag to tell which one ended.
        QObject::connect(engine.registrationChanges(), &SipEventStream::closed,
                         engine.registrationChanges(), [this] { registrationsClosed = true; });
        QObject::connect(engine.callUpdates(), &SipEventStream::closed, engine.callUpdates(),
                         [this] { callsClosed = true; });
    }

    /// The registration states of one line, as texts, in order.
    QStringList statesOf(const QString &lineId) const
    {
        QStringList states;
        for (const auto &e : registrations) {
            if (e.id() == lineId)
                states << e.state().toString();
        }
        return states;
    }
    /// The snapshots of one call, in order.
    std::vector<SipCall> snapshotsOf(const QString &callId) const
    {
        std::vector<SipCall> result;
        for (const auto &c : calls) {
            if (c.id() == callId)
                result.push_back(c);
        }
        return result;
    }
    // The newest snapshot as a copy, or nothing when the call has emitted none.
    std::optional<SipCall> lastOf(const QString &callId) const
    {
        const auto all = snapshotsOf(callId);
        return all.empty() ? std::nullopt : std::optional(all.back());
    }

    // Entries are only appended here, so a size taken earlier marks where later ones start: with 3
    // calls recorded, the next is at index 3.
    std::vector<AccountRegistration> registrations;
    std::vector<SipCall> calls;
    bool registrationsClosed = false;
    bool callsClosed = false;
};

// Every account shares one domain, so only the port tells two registrars apart.
inline SipAccount testAccount(const QString &id, const QString &user, quint16 port,
                              QStringList codecs = {QStringLiteral("PCMU"), QStringLiteral("PCMA")})
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = QStringLiteral("127.0.0.1");
    f.port = port;
    f.username = user;
    f.codecs = std::move(codecs);
    return SipAccount(std::move(f));
}
