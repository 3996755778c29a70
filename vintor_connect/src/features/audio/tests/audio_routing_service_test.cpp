#include "accounts_test_support.h"
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/account/presentation/account_edit_form.h"
#include "features/audio/audio.h"
#include "features/audio/data/audio_routing_service.h"
#include "features/audio/presentation/audio_qml.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/centrals/presentation/central_edit_form.h"
#include "features/contacts/contacts.h"
#include "features/diagnostics/diagnostics.h"
#include <vtest/await.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vintor;
using namespace accounts_test;

using vtest::await;
using L = CascadeLevel;

namespace {

SipAccount account(const QString &id)
{
    SipAccount::Fields f;
    f.id = id;
    f.domain = "pbx.example";
    f.username = id;
    return SipAccount(std::move(f));
}

/// The application's holders and the routing service in a state scope, over the fake engine
/// and the lines' real repository (SQLite), with a memory keychain.
class AudioRouting : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        logStart = DiagnosticLog::instance()->size();
        scope = std::make_unique<StateScope>();
        auto fake = std::make_unique<FakeSipEngine>();
        engine = fake.get();
        sipEngineProvider.overrideWith(*scope, std::move(fake));
        auto vault = std::make_shared<PasswordVault>(
            std::make_shared<MemorySecretStore>(), std::make_shared<MemorySecretStore>(),
            []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        accountRepositoryProvider.overrideWith(*scope, std::make_unique<AccountRepository>(vault));
        CentralsNotifier *centrals = centralsProvider.read(*scope);
        await(centrals->loaded());
        await(centrals->save(
            Central({"c1", std::nullopt, "pbx.example", 5060, SipTransport::udp, std::nullopt})));
        audio = audioSettingsProvider.read(*scope);
        ringtones = ringtoneSettingsProvider.read(*scope);
        callAudio = callAudioSettingsProvider.read(*scope);
        notices = audioNoticeProvider.read(*scope);
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return audio->isLoaded() && ringtones->isLoaded() && callAudio->isLoaded(); }));
        QObject::connect(notices, &AudioNoticeNotifier::stateChanged, [this] {
            if (notices->state())
                seen << *notices->state();
        });
    }
    void TearDown() override
    {
        scope.reset();
        ShippedConfigTest::TearDown();
    }

    void addLine(const QString &id)
    {
        const auto saved =
            await(accountsProvider.read(*scope)->save(account(id), QString("c1"), "pw", false));
        ASSERT_TRUE(saved.isSuccess()) << saved.failure().message().toStdString();
    }
    void startService() { audioRoutingServiceProvider.read(*scope); }
    /// Lets the pushes and checks that were started run to their end.
    static void settle() { storage_test::processEvents(); }
    int count(const char *operation) const { return engine->operationsNamed(operation).size(); }

    /// The debug and info lines the diagnostic log took since the test began.
    QStringList debugLines() const
    {
        QStringList lines;
        const QList<DiagnosticEntry> entries = DiagnosticLog::instance()->entries();
        for (qsizetype i = logStart; i < entries.size(); ++i) {
            if (entries[i].tag() == QStringLiteral("App"))
                lines << entries[i].message();
        }
        return lines;
    }

    qsizetype logStart = 0;
    std::unique_ptr<StateScope> scope;
    FakeSipEngine *engine = nullptr;
    AudioSettingsNotifier *audio = nullptr;
    RingtoneSettingsNotifier *ringtones = nullptr;
    CallAudioSettingsNotifier *callAudio = nullptr;
    AudioNoticeNotifier *notices = nullptr;
    QStringList seen;
};

const DeviceChoice usbRinger{"pa:usb-ringer", "Parlante USB (USB Audio)"};
const DeviceChoice headsetMic{"pa:headset", "Headset"};
const DeviceChoice desk{"pa:desk", "Escritorio"};

} // namespace

TEST_F(AudioRouting, Start_PushesEachValueOnce_ThenAgainOnEveryChange)
{
    // GIVEN two lines of central c1, whose profile rings on a USB speaker
    addLine("l1");
    addLine("l2");
    await(audio->saveProfile(AudioProfile{"p1", "Oficina", std::nullopt, desk, usbRinger}));
    await(audio->assign(L::central, QString("c1"), QString("p1")));
    await(audio->assign(L::line, QString("l2"), QString("auto")));
    // AND two contacts whose numbers give one key, each with a ringtone, and one without
    ContactsNotifier *contacts = contactsProvider.read(*scope);
    ASSERT_TRUE(vtest::waitUntil([&] { return contacts->isLoaded(); }));
    auto contact = [](const char *id, const char *name, const char *number,
                      std::optional<QString> ringtone) {
        return Contact(Contact::Fields{id, name, number, std::nullopt, std::nullopt, ringtone});
    };
    ASSERT_TRUE(await(contacts->save(contact("ct-1", "Ana", "011-4555 1234",
                                             QString("builtin:house_keeping.mkv"))))
                    .isSuccess());
    ASSERT_TRUE(await(contacts->save(contact("ct-2", "Beto", "sip:01145551234@pbx",
                                             QString("builtin:leaving_dreams.mkv"))))
                    .isSuccess());
    ASSERT_TRUE(await(contacts->save(contact("ct-3", "Carla", "300", std::nullopt))).isSuccess());
    // WHEN the service starts
    startService();
    settle();
    // THEN the engine got the routes, the contacts' ringtones and the call audio once each
    EXPECT_EQ(count("setAudioRoutes"), 1);
    EXPECT_EQ(count("setContactRingtones"), 1);
    EXPECT_EQ(count("setCallAudioSettings"), 1);
    // AND only l1 has a route: l2 uses the automatic profile and no ringtone
    EXPECT_EQ(engine->audioRoutes(),
              (QMap<QString, AudioRoute>{
                  {"l1", AudioRoute{.output = desk.id(), .ringer = usbRinger.id()}}}));
    // AND of the contacts of one key the later one (by name) rings
    EXPECT_EQ(engine->contactRingtones(),
              (QMap<QString, QString>{{"01145551234", "builtin:leaving_dreams.mkv"}}));
    EXPECT_EQ(engine->callAudioSettings(), CallAudioSettings());

    // WHEN l2 gets a ringtone and the call audio changes
    await(ringtones->assign(L::line, QString("l2"), QString("builtin:its_a_game.mkv")));
    await(callAudio->setJitterBuffer(200));
    await(callAudio->setEchoCancellation(false));
    settle();
    // THEN each change reached the engine
    EXPECT_EQ(engine->audioRoutes().value("l2"),
              (AudioRoute{.ringtone = QString("builtin:its_a_game.mkv")}));
    EXPECT_EQ(engine->callAudioSettings(), (CallAudioSettings{200, false}));
    EXPECT_EQ(count("setCallAudioSettings"), 3);
    // AND a contact that leaves the address book takes its ringtone along
    ASSERT_TRUE(await(contacts->remove("ct-2")).isSuccess());
    settle();
    EXPECT_EQ(count("setContactRingtones"), 2);
    EXPECT_EQ(engine->contactRingtones(),
              (QMap<QString, QString>{{"01145551234", "builtin:house_keeping.mkv"}}));
    // AND a change that leaves every route as it was pushes nothing
    const int routesBefore = count("setAudioRoutes");
    await(audio->assign(L::line, QString("l9"), QString("auto")));
    settle();
    EXPECT_EQ(count("setAudioRoutes"), routesBefore);
    // AND a new line of the central gets the central's route
    addLine("l3");
    settle();
    EXPECT_EQ(engine->audioRoutes().value("l3").ringer, usbRinger.id());
    // AND an engine failure of a push is printed, and the next change pushes again
    engine->failNext("setAudioRoutes", SipException("El motor SIP ya se cerró"));
    await(ringtones->assign(L::line, QString("l3"), QString("builtin:soft_as_snow.mkv")));
    settle();
    EXPECT_TRUE(debugLines().contains("[Vintor Audio] El motor SIP ya se cerró"))
        << debugLines().join('\n').toStdString();
    await(ringtones->assign(L::line, QString("l1"), QString("builtin:soft_as_snow.mkv")));
    settle();
    EXPECT_EQ(engine->audioRoutes().value("l3").ringtone, "builtin:soft_as_snow.mkv");
}

TEST_F(AudioRouting, RingtoneFiles_OnlyFromTheAudioFolderOrTheEngineRings)
{
    // GIVEN an imported ringtone, a file elsewhere and a built-in one, on three lines
    const QString imported = ringtonesDir() + "/1734-Campana.wav";
    QDir().mkpath(ringtonesDir());
    QFile(imported).open(QIODevice::WriteOnly);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/ajeno.wav";
    QFile(outside).open(QIODevice::WriteOnly);
    // AND a link in the ringtones' folder to that file elsewhere, on a fourth line
    const QString linked = ringtonesDir() + "/enlace.wav";
    ASSERT_TRUE(QFile::link(outside, linked));
    engine->setBuiltInRingtoneList({"oldphone-mono.wav"});
    for (const QString line : {"l1", "l2", "l3", "l4"})
        addLine(line);
    await(ringtones->assign(L::line, QString("l1"), imported));
    await(ringtones->assign(L::line, QString("l2"), outside));
    await(ringtones->assign(L::line, QString("l3"), QString("builtin:oldphone-mono.wav")));
    await(ringtones->assign(L::line, QString("l4"), linked));
    // WHEN the service pushes the routes, twice
    startService();
    settle();
    await(ringtones->assign(L::global, std::nullopt, QString("builtin:its_a_game.mkv")));
    settle();
    // THEN the file outside both folders never reaches the engine and is logged once
    EXPECT_EQ(engine->audioRoutes().value("l1").ringtone, imported);
    EXPECT_FALSE(engine->audioRoutes().value("l2").ringtone);
    EXPECT_EQ(engine->audioRoutes().value("l3").ringtone, "builtin:oldphone-mono.wav");
    EXPECT_FALSE(engine->audioRoutes().value("l4").ringtone);
    EXPECT_EQ(debugLines().filter(outside).size(), 1) << debugLines().join('\n').toStdString();
}

TEST_F(AudioRouting, Calls_ReportEachMissingDeviceOncePerCheck)
{
    // GIVEN l1's profile: a USB ringer that is unplugged, a microphone whose id is now a
    // play-only device, and a present output; l2 uses the system's devices
    addLine("l1");
    addLine("l2");
    await(audio->saveProfile(AudioProfile{"p1", "Oficina", headsetMic, desk, usbRinger}));
    await(audio->assign(L::line, QString("l1"), QString("p1")));
    engine->setAudioDeviceList({AudioDevice("pa:headset", "Headset", false, true),
                                AudioDevice("pa:desk", "Escritorio", false, true)});
    startService();
    settle();
    const QString ringerNotice =
        "El timbre de \"Oficina\" (Parlante USB) no está conectado: suena en el del sistema";
    const QString micNotice =
        "El micrófono de \"Oficina\" (Headset) no está conectado: se usa en el del sistema";

    // WHEN a call rings on l1 and is reported again while ringing
    const SipCall incoming = engine->ringIncoming("l1", "sip:200@pbx");
    settle();
    await(engine->setMute(incoming.id(), true));
    settle();
    // THEN the ringer is reported once
    EXPECT_EQ(seen, QStringList{ringerNotice});
    EXPECT_TRUE(debugLines().contains("[Vintor Audio] " + ringerNotice));
    // WHEN it is answered, held and resumed THEN the microphone is reported once, at connected
    engine->setCallState(incoming.id(), CallState::connected);
    settle();
    engine->setCallState(incoming.id(), CallState::held);
    engine->setCallState(incoming.id(), CallState::connected);
    settle();
    EXPECT_EQ(seen, (QStringList{ringerNotice, micNotice})) << seen.join("\n").toStdString();
    engine->setCallState(incoming.id(), CallState::ended, QString("Colgada"));

    // WHEN an outgoing call goes calling, remote ringing, connected THEN one check, at connected
    seen.clear();
    await(engine->registerAccount(account("l1"), "pw"));
    const SipCall outgoing = await(engine->call("300", "l1"));
    engine->setCallState(outgoing.id(), CallState::remoteRinging);
    settle();
    EXPECT_TRUE(seen.isEmpty());
    engine->setCallState(outgoing.id(), CallState::connected);
    settle();
    EXPECT_EQ(seen, QStringList{micNotice});
    engine->setCallState(outgoing.id(), CallState::ended, QString("Colgada"));

    // WHEN calls ring and connect on the line with the system's devices THEN the engine is
    // not even asked for its devices
    seen.clear();
    const int listed = count("audioDevices");
    const SipCall plain = engine->ringIncoming("l2", "sip:201@pbx");
    engine->setCallState(plain.id(), CallState::connected);
    const SipCall unknownLine = engine->ringIncoming("nope", "sip:202@pbx");
    settle();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(count("audioDevices"), listed);
    Q_UNUSED(unknownLine);
}

TEST_F(AudioRouting, DeviceAndRingtoneLists_AskedOnFirstNeedAndOnRescan)
{
    engine->setAudioDeviceList({AudioDevice("pa:desk", "Escritorio", false, true)});
    engine->setBuiltInRingtoneList({"oldphone-mono.wav", "its_a_game.mkv"});
    AudioDevicesNotifier *devices = audioDevicesProvider.read(*scope);
    BuiltInRingtonesNotifier *builtIns = builtInRingtonesProvider.read(*scope);
    settle();
    // GIVEN the holders exist THEN the engine has not been asked yet
    EXPECT_EQ(count("audioDevices"), 0);
    EXPECT_EQ(count("builtInRingtones"), 0);
    // WHEN they are loaded twice THEN the engine is asked once, the devices with a rescan
    devices->load();
    devices->load();
    builtIns->load();
    builtIns->load();
    ASSERT_TRUE(vtest::waitUntil([&] { return devices->isLoaded() && builtIns->isLoaded(); }));
    EXPECT_EQ(engine->operationsNamed("audioDevices"), QStringList{"audioDevices reload"});
    EXPECT_EQ(count("builtInRingtones"), 1);
    EXPECT_EQ(devices->state().devices.size(), 1);
    EXPECT_FALSE(devices->state().loading);
    EXPECT_EQ(devices->state().error, std::nullopt);
    EXPECT_EQ(builtIns->state(), (QStringList{"oldphone-mono.wav", "its_a_game.mkv"}));
    // WHEN a rescan fails THEN it shows loading at once, then ends with the failure (printed
    // too) and no devices; the next one works
    engine->failNext("audioDevices", SipException("El motor SIP ya se cerró"));
    engine->setLatency(std::chrono::milliseconds(20));
    devices->invalidate();
    EXPECT_TRUE(devices->state().loading);
    EXPECT_TRUE(devices->state().devices.isEmpty());
    ASSERT_TRUE(vtest::waitUntil([&] { return !devices->state().loading; }));
    EXPECT_EQ(devices->state().error, std::optional<QString>("El motor SIP ya se cerró"));
    EXPECT_TRUE(devices->state().devices.isEmpty());
    EXPECT_TRUE(debugLines().contains("[Vintor Audio] El motor SIP ya se cerró"));
    engine->setLatency(std::chrono::milliseconds(0));
    devices->invalidate();
    ASSERT_TRUE(vtest::waitUntil([&] { return !devices->state().loading; }));
    EXPECT_EQ(devices->state().error, std::nullopt);
    EXPECT_EQ(devices->state().devices.size(), 1);
}

TEST_F(AudioRouting, Faces_EditProfilesAndShowWhereEachValueComesFrom)
{
    // GIVEN the faces the audio screens use, over the scope's holders
    addLine("l1");
    AudioSettingsQml profiles(audio, audioRoutesProvider.read(*scope));
    RingtonesQml tones(ringtones, builtInRingtonesProvider.read(*scope),
                       customRingtonesProvider.read(*scope));
    // WHEN a profile is saved with a blank name THEN nothing is saved
    EXPECT_EQ(profiles.saveProfile("", "  ", {}, {}, {}), "");
    // WHEN it is saved with a name and a ringer THEN it gets a new id and the trimmed name
    const QString id = profiles.saveProfile("", " Oficina ", {}, {},
                                            QVariantMap{{"id", "pa:desk"}, {"name", "Escritorio"}});
    ASSERT_TRUE(id.startsWith("ap-"));
    settle();
    EXPECT_EQ(audio->state().byId(id).name, "Oficina");
    EXPECT_EQ(profiles.profiles()->count(), 2);
    // WHEN it is assigned to the line's central THEN the line shows it "de la central"
    profiles.assign("central", "c1", id);
    tones.assign("global", "", "builtin:its_a_game.mkv");
    settle();
    EXPECT_EQ(profiles.ofLine("l1").value("levelText"), "de la central");
    EXPECT_EQ(profiles.ofLine("l1").value("profile").value<AudioProfile>().id, id);
    EXPECT_EQ(profiles.inherited("line", "c1").value("level"), "central");
    EXPECT_EQ(profiles.own("central", "c1"), id);
    EXPECT_EQ(tones.resolve("c1", "l1").value("levelText"), "de el general");
    EXPECT_EQ(tones.label(tones.resolve("c1", "l1").value("value").toString()), "Es un juego");
    // AND a level the face does not know changes nothing
    profiles.assign("everywhere", "", id);
    settle();
    EXPECT_FALSE(audio->state().assignment.global());
}

namespace {

TEST_F(AudioRouting, DeletedLineOrCentral_ForgetsItsProfileAndRingtone)
{
    // GIVEN a line of central c1 and a central c2 without lines, each with a profile and a
    // ringtone of its own, and the views' objects as the application hands them over
    addLine("l1");
    await(centralsProvider.read(*scope)->save(
        Central({"c2", std::nullopt, "otra.example", 5060, SipTransport::udp, std::nullopt})));
    await(audio->saveProfile(AudioProfile{"p1", "Auriculares", {}, {}, {}}));
    for (const auto &[level, key] :
         {std::pair{L::line, QStringLiteral("l1")}, {L::central, QStringLiteral("c2")}}) {
        await(audio->assign(level, key, QStringLiteral("p1")));
        await(ringtones->assign(level, key, QStringLiteral("builtin:oldphone-mono.wav")));
    }
    readQmlFaces(*scope);

    // WHEN the line is deleted from its editor THEN its choices go with it
    AccountEditForm lineEditor;
    lineEditor.setSources(QmlInstance<AccountEditViews>::instance());
    const auto line = accountsProvider.read(*scope)->byId("l1");
    ASSERT_TRUE(line);
    lineEditor.start(line->account(), false);
    ASSERT_EQ(await(lineEditor.remove()), std::nullopt);
    EXPECT_EQ(audio->state().assignment.own(L::line, QString("l1")), std::nullopt);
    EXPECT_EQ(ringtones->state().own(L::line, QString("l1")), std::nullopt);

    // WHEN the central is deleted from its editor THEN so do its choices
    CentralEditForm centralEditor;
    centralEditor.start("c2");
    EXPECT_TRUE(await(centralEditor.remove()));
    // (cleared on its own, once the central is gone)
    EXPECT_TRUE(vtest::waitUntil([&] {
        return !audio->state().assignment.own(L::central, QString("c2")) &&
               !ringtones->state().own(L::central, QString("c2"));
    }));
    // AND the profile itself stays
    EXPECT_EQ(audio->state().profiles.size(), 1);
}

} // namespace
