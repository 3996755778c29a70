/*
 * Runs the app's audio settings in process against a real linphone engine, a local Kamailio and a
 * PulseAudio server, and checks what the engine's core holds when a line rings. Settings go in
 * through the app's holders, the routing service carries them to the engine, and the core's own
 * getters are read back on its thread. A second engine places the calls, one per stage, and each
 * stage builds on the settings left by the one before, so their order matters. The stages go from
 * a profile inherited from the central to a contact's own ringtone and then to a ringer that is
 * absent.
 */
#include "accounts_test_support.h"
#include "app/app_identity.h"
#include "app/composition.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/audio/data/audio_routing_service.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/contacts/contacts.h"
#include "in_process_app.h"
#include "linphone_sip_engine.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <vengine/engine.h>
#include <vplugins/keychain_plugin.h>
#include <vplugins/sqlite_plugin.h>
#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/pulse_audio_server.h>

#include <dlfcn.h>

using namespace vintor;
using namespace accounts_test;
using vintor_e2e::restartStores;
using vtest::KamailioRegistrar;
using vtest::PulseAudioServer;
using vtest::testPassword;
using L = CascadeLevel;

namespace {

/// What liblinphone's core holds now, read on the engine's core thread.
struct CoreAudio
{
    // These starting values differ from what the test expects (60 and then 150 ms, echo
    // cancellation off), so a read that found no core cannot pass for a good one.
    int jitterBufferMs = -1;
    bool echoCancellation = true;
    QString ring;
    QString ringerDevice;
};

// Looks the core's C getters up by name among the libraries already loaded in the process and
// calls them through plain function pointers. The lambda fills a local by reference that is
// returned straight afterwards, so this relies on runOnCoreThread coming back after the lambda has
// run.
CoreAudio coreAudio(LinphoneSipEngine &engine)
{
    using IntGetter = int (*)(void *);
    using FlagGetter = unsigned char (*)(void *);
    using TextGetter = const char *(*)(void *);
    CoreAudio read;
    engine.runOnCoreThread([&](void *core) {
        if (!core)
            return;
        auto text = [core](const char *getter) {
            // The text is copied into a QString while still on the core's thread, so no pointer
            // into the core leaves it; a null becomes an empty string.
            const char *value = reinterpret_cast<TextGetter>(::dlsym(RTLD_DEFAULT, getter))(core);
            return QString::fromUtf8(value ? value : "");
        };
        read.jitterBufferMs = reinterpret_cast<IntGetter>(
            ::dlsym(RTLD_DEFAULT, "linphone_core_get_audio_jittcomp"))(core);
        read.echoCancellation =
            reinterpret_cast<FlagGetter>(
                ::dlsym(RTLD_DEFAULT, "linphone_core_echo_cancellation_enabled"))(core) != 0;
        read.ring = text("linphone_core_get_ring");
        read.ringerDevice = text("linphone_core_get_ringer_device");
    });
    return read;
}

// The first device whose name or id holds the text, matched with case; nullopt when none does.
std::optional<AudioDevice> deviceNamed(const QList<AudioDevice> &devices, const QString &part)
{
    for (const AudioDevice &device : devices) {
        if (device.name().contains(part) || device.id().contains(part))
            return device;
    }
    return std::nullopt;
}

// False when sox cannot be started, takes longer than 20 s or exits with an error.
bool sox(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("sox"), args);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

} // namespace

TEST(AudioRoutingEndToEnd, RoutesRingtonesAndCallAudioReachTheRealEngine)
{
    installAppIdentity();
    QTemporaryDir peers;
    ASSERT_TRUE(peers.isValid());
    KamailioRegistrar registrar(peers.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    QDir(peers.path()).mkpath(QStringLiteral("pulse"));
    PulseAudioServer pulse(peers.path() + QStringLiteral("/pulse"));
    ASSERT_TRUE(pulse.start());
    // Set before the app's engine is created, because the PulseAudio client library takes its
    // server from this variable when it connects.
    qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());

    vengine::Engine uiEngine;
    vplugins::registerSqlitePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    vplugins::registerKeychainStoragePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
    installShippedConfig();
    restartStores();

    // An imported ringtone in the audio folder.
    const QString imported = ringtonesDir() + QStringLiteral("/1734567890-Campana.wav");
    // sox does not create missing folders, so the ringtones' folder has to exist before it writes
    // there.
    QDir().mkpath(ringtonesDir());
    ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                     QStringLiteral("16"), imported, QStringLiteral("synth"), QStringLiteral("1"),
                     QStringLiteral("sine"), QStringLiteral("660")}));

    StateScope scope;
    {
        Central::Fields f;
        f.id = QStringLiteral("pbx-e2e");
        f.domain = QStringLiteral("127.0.0.1");
        f.port = registrar.port();
        const Central central(f);
        await(centralsProvider.read(scope)->loaded());
        await(centralsProvider.read(scope)->save(central));
        SipAccount::Fields a;
        a.id = QStringLiteral("linea-ana");
        a.username = QStringLiteral("ana");
        // The account was given no domain or port of its own: applyTo supplies them from the
        // central. The line also carries the central's id, which ties it to the profile assigned
        // to that central below.
        const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
        ASSERT_TRUE(await(accountRepositoryProvider.read(scope)->save(
                              line, testPassword(QStringLiteral("ana"))))
                        .isSuccess());
    }
    // The concrete engine is needed for runOnCoreThread, which coreAudio uses to look inside the
    // core.
    auto *engine = dynamic_cast<LinphoneSipEngine *>(sipEngineProvider.read(scope));
    ASSERT_TRUE(engine);
    // The profile: the second null sink rings, the first carries the call.
    const QList<AudioDevice> devices = await(engine->audioDevices(true));
    const auto ringer = deviceNamed(devices, QStringLiteral("Parlante_Dos"));
    const auto output = deviceNamed(devices, QStringLiteral("Parlante_Uno"));
    ASSERT_TRUE(ringer && output);
    AudioSettingsNotifier *audio = audioSettingsProvider.read(scope);
    RingtoneSettingsNotifier *ringtones = ringtoneSettingsProvider.read(scope);
    CallAudioSettingsNotifier *callAudio = callAudioSettingsProvider.read(scope);
    ASSERT_TRUE(vtest::waitUntil([&] { return audio->isLoaded() && ringtones->isLoaded(); }, 5000));
    await(audio->saveProfile(AudioProfile{QStringLiteral("ap-1"), QStringLiteral("Oficina"),
                                          std::nullopt, DeviceChoice(output->id(), output->name()),
                                          DeviceChoice(ringer->id(), ringer->name())}));
    // The profile is assigned to the central and the ringtone to the line, so the first call shows
    // both levels at work: ringer from the central, ringtone from the line.
    await(audio->assign(L::central, QStringLiteral("pbx-e2e"), QStringLiteral("ap-1")));
    await(ringtones->assign(L::line, QStringLiteral("linea-ana"), imported));
    await(callAudio->setJitterBuffer(60));
    await(callAudio->setEchoCancellation(false));

    // The services in the app's order, then the lines' bootstrap.
    AudioNoticeNotifier *notices = audioNoticeProvider.read(scope);
    QStringList seen;
    // Changes that leave no notice are skipped, and repeats are kept, so a notice given twice for
    // one call would show up as two entries.
    QObject::connect(notices, &AudioNoticeNotifier::stateChanged, [&] {
        if (notices->state())
            seen << *notices->state();
    });
    audioRoutingServiceProvider.read(scope);
    SipController *controller = sipControllerProvider.read(scope);
    await(accountsProvider.read(scope)->bootstrap(), 60000);
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return controller->state().isRegistered(QStringLiteral("linea-ana")); }, 15000));

    // THEN the core has the call audio settings
    EXPECT_TRUE(vtest::waitUntil([&] { return coreAudio(*engine).jitterBufferMs == 60; }, 3000));
    EXPECT_FALSE(coreAudio(*engine).echoCancellation);

    // A caller on its own engine.
    LinphoneSipEngine caller(peers.path() + QStringLiteral("/caller/linphone"),
                             peers.path() + QStringLiteral("/caller/logs"));
    {
        SipAccount::Fields f;
        f.id = QStringLiteral("bea");
        f.domain = QStringLiteral("127.0.0.1");
        f.port = registrar.port();
        f.username = QStringLiteral("bea");
        await(caller.registerAccount(SipAccount(f), testPassword(QStringLiteral("bea"))), 20000);
    }
    QList<SipCall> incoming;
    QObject::connect(engine->callUpdates(), &CallUpdateStream::callUpdated, [&](const SipCall &c) {
        if (c.direction() == CallDirection::incoming)
            incoming << c;
    });
    // Places one call from bea to ana, reads the core while it rings, provokes a second event,
    // hangs up and waits for the app's engine to have no calls left, so that the next ring starts
    // clean. Gives nullopt when no incoming call shows within 10 s.
    auto ringOnce = [&]() -> std::optional<CoreAudio> {
        // What the app pushed to the engine (routes, contacts' ringtones) is queued on the
        // engine's thread as it changes; a read queued after it runs once it has been applied.
        coreAudio(*engine);
        // Emptied before each call, so the waits below count this call's events and not those of
        // an earlier one.
        incoming.clear();
        const SipCall out = await(caller.call(QStringLiteral("ana"), QStringLiteral("bea")));
        if (!vtest::waitUntil([&] { return !incoming.isEmpty(); }, 10000))
            return std::nullopt;
        // (the engine picks the ringtone and the ringer as it creates the call, before the
        // call's first event)
        const CoreAudio read = coreAudio(*engine);
        // A further event of the same ringing call.
        await(engine->setMute(incoming.front().id(), true));
        // The result is not checked here; the size of the list is checked after the last ring.
        vtest::waitUntil([&] { return incoming.size() > 1; }, 3000);
        await(caller.hangup(out.id()));
        vtest::waitUntil([&] { return engine->activeCalls().isEmpty(); }, 10000);
        return read;
    };

    // WHEN bea calls THEN ana's line rings with its imported ringtone on the profile's ringer
    const auto first = ringOnce();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ring, imported);
    EXPECT_EQ(first->ringerDevice, ringer->id());
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('\n')).toStdString();

    // WHEN the ringtone and the jitter buffer change THEN the engine has the new values
    await(ringtones->assign(L::line, QStringLiteral("linea-ana"),
                            QStringLiteral("builtin:oldphone-mono.wav")));
    await(callAudio->setJitterBuffer(150));
    EXPECT_TRUE(vtest::waitUntil([&] { return coreAudio(*engine).jitterBufferMs == 150; }, 3000));
    const auto second = ringOnce();
    ASSERT_TRUE(second);
    // A "builtin:" ringtone reaches the core as a file in linphone's rings folder:
    // "builtin:oldphone-mono.wav" gives the path ending in rings/oldphone-mono.wav.
    EXPECT_EQ(second->ring, QStringLiteral("/usr/share/sounds/linphone/rings/oldphone-mono.wav"));

    // WHEN the caller is a contact with a ringtone of its own THEN that one rings, on the
    // line's ringer
    ContactsNotifier *contacts = contactsProvider.read(scope);
    ASSERT_TRUE(vtest::waitUntil([&] { return contacts->isLoaded(); }, 5000));
    // The contact's address matches bea's user and domain. Its ringtone has to win over
    // oldphone-mono.wav, which is still assigned to the line, while the ringer stays the
    // profile's.
    ASSERT_TRUE(await(contacts->save(Contact(
                          Contact::Fields{QStringLiteral("ct-1"), QStringLiteral("Bea"),
                                          QStringLiteral("sip:bea@127.0.0.1"), std::nullopt,
                                          std::nullopt, QStringLiteral("builtin:its_a_game.mkv")})))
                    .isSuccess());
    const auto fromContact = ringOnce();
    ASSERT_TRUE(fromContact);
    EXPECT_EQ(fromContact->ring, QStringLiteral("/usr/share/sounds/linphone/rings/its_a_game.mkv"));
    EXPECT_EQ(fromContact->ringerDevice, ringer->id());

    // WHEN the line's profile names a ringer that is not connected
    await(audio->saveProfile(AudioProfile{
        QStringLiteral("ap-2"), QStringLiteral("Recepción"), std::nullopt, std::nullopt,
        DeviceChoice(QStringLiteral("PulseAudio Unknown: Parlante_Tres"),
                     QStringLiteral("Parlante Tres (USB)"))}));
    // The central still has "ap-1", so this also shows that a profile on the line wins over the
    // one on its central.
    await(audio->assign(L::line, QStringLiteral("linea-ana"), QStringLiteral("ap-2")));
    const auto third = ringOnce();
    ASSERT_TRUE(third);
    // THEN it rings on the system's ringer and the notice comes once for the call
    EXPECT_NE(third->ringerDevice, QStringLiteral("PulseAudio Unknown: Parlante_Tres"));
    // Comparing the whole list proves two things: the earlier calls gave no notice, and this one
    // gave a single notice although its ringing was reported more than once. The text shows the
    // device's name without its "(USB)" ending.
    EXPECT_EQ(seen, QStringList{QStringLiteral(
                        "El timbre de \"Recepción\" (Parlante Tres) no está conectado: "
                        "suena en el del sistema")});
    // The list holds the last call's events alone. With just one event, the single notice above
    // would say nothing about repeats.
    EXPECT_GT(incoming.size(), 1) << "the ringing call was reported again";

    // Both engines are shut down and waited for while the scope, the registrar and the sound
    // server still exist; the app's engine was obtained from the scope, so it goes first.
    await(caller.dispose(), 20000);
    await(engine->dispose(), 20000);
    scope.dispose();
    restartStores();
    // The variable belongs to the whole process, and the server it names ends with this test.
    qunsetenv("PULSE_SERVER");
}
