#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/audio/data/audio_routing_service.h"
#include "features/audio/presentation/audio_qml.h"
#include "features/audio/tests/audio_lines_setup.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/contacts/contacts.h"
#include "features/diagnostics/diagnostics.h"
#include "scope_values.h"
#include <vtest/await.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vintor;
using namespace accounts_test;

using audio_test::account;
using vtest::await;
using L = CascadeLevel;

namespace {

/// The audio holders and the routing service made from real parts over the fake engine: the
/// lines' real repository (SQLite) with a memory keychain, the lines registered through the call
/// controller, and the scope's holders of the audio settings and the contacts.
class AudioRouting : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        logStart = DiagnosticLog::instance()->size();
        scope = std::make_unique<StateScope>();
        values = std::make_unique<scope_values::ScopeValues>(*scope);
        engine = values->keep(std::make_unique<FakeSipEngine>());
        audio_test::storeCentralC1(*scope);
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
        values.reset();
        ShippedConfigTest::TearDown();
    }

    void addLine(const QString &id)
    {
        const auto saved =
            await(accounts()->save(account(id), QStringLiteral("c1"), QStringLiteral("pw"), false));
        ASSERT_TRUE(saved.isSuccess()) << saved.failure().message().toStdString();
    }
    /// The lines, as the program has them: registered through the call controller.
    AccountsNotifier *accounts()
    {
        if (!_accounts) {
            AccountRepository *repository = accountRepositoryProvider.read(*scope);
            CentralsNotifier *centrals = centralsProvider.read(*scope);
            auto *controller = values->keep(std::make_unique<SipController>(
                engine, [](const QString &) { return false; },
                [](const QString &, CallDirection) { return SipController::StartMuting(); }));
            _accounts =
                values->keep(std::make_unique<AccountsNotifier>(repository, centrals, controller));
        }
        return _accounts;
    }
    /// Each line's resolved profile and route.
    AudioRoutesNotifier *routes()
    {
        if (!_routes) {
            AccountsNotifier *lines = accounts();
            _routes =
                values->keep(std::make_unique<AudioRoutesNotifier>(*audio, *ringtones, *lines));
        }
        return _routes;
    }
    /// The engine's sound devices and built-in ringtones, made on first need.
    AudioDevicesNotifier *audioDevices()
    {
        if (!_devices)
            _devices = values->keep(std::make_unique<AudioDevicesNotifier>(*engine));
        return _devices;
    }
    BuiltInRingtonesNotifier *builtInRingtones()
    {
        if (!_builtIns)
            _builtIns = values->keep(std::make_unique<BuiltInRingtonesNotifier>(*engine));
        return _builtIns;
    }
    void startService()
    {
        if (_service)
            return;
        AudioRoutesNotifier *lineRoutes = routes();
        ContactsNotifier *contacts = contactsProvider.read(*scope);
        _service = values->keep(std::make_unique<AudioRoutingService>(
            AudioRoutingService::Sources{.engine = *engine,
                                         .routes = *lineRoutes,
                                         .callAudio = *callAudio,
                                         .notice = *notices,
                                         .contacts = *contacts}));
    }
    /// Lets the pushes and checks that were started run to their end.
    static void settle() { storage_test::processEvents(); }
    int count(const char *operation) const
    {
        return engine->operationsNamed(QString::fromUtf8(operation)).size();
    }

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
    std::unique_ptr<scope_values::ScopeValues> values;
    FakeSipEngine *engine = nullptr;
    AudioSettingsNotifier *audio = nullptr;
    RingtoneSettingsNotifier *ringtones = nullptr;
    CallAudioSettingsNotifier *callAudio = nullptr;
    AudioNoticeNotifier *notices = nullptr;
    QStringList seen;

private:
    AccountsNotifier *_accounts = nullptr;
    AudioRoutesNotifier *_routes = nullptr;
    AudioDevicesNotifier *_devices = nullptr;
    BuiltInRingtonesNotifier *_builtIns = nullptr;
    AudioRoutingService *_service = nullptr;
};

const DeviceChoice usbRinger{QStringLiteral("pa:usb-ringer"),
                             QStringLiteral("Parlante USB (USB Audio)")};
const DeviceChoice headsetMic{QStringLiteral("pa:headset"), QStringLiteral("Headset")};
const DeviceChoice desk{QStringLiteral("pa:desk"), QStringLiteral("Escritorio")};

} // namespace

TEST_F(AudioRouting, Start_PushesEachValueOnce_ThenAgainOnEveryChange)
{
    // GIVEN two lines of central c1, whose profile rings on a USB speaker
    addLine(QStringLiteral("l1"));
    addLine(QStringLiteral("l2"));
    await(audio->saveProfile(AudioProfile{QStringLiteral("p1"), QStringLiteral("Oficina"),
                                          std::nullopt, desk, usbRinger}));
    await(audio->assign(L::central, QStringLiteral("c1"), QStringLiteral("p1")));
    await(audio->assign(L::line, QStringLiteral("l2"), QStringLiteral("auto")));
    // AND two contacts whose numbers give one key, each with a ringtone, and one without
    ContactsNotifier *contacts = contactsProvider.read(*scope);
    ASSERT_TRUE(vtest::waitUntil([&] { return contacts->isLoaded(); }));
    auto contact = [](const char *id, const char *name, const char *number,
                      std::optional<QString> ringtone) {
        return Contact(Contact::Fields{QString::fromUtf8(id), QString::fromUtf8(name),
                                       QString::fromUtf8(number), std::nullopt, std::nullopt,
                                       ringtone});
    };
    ASSERT_TRUE(await(contacts->save(contact("ct-1", "Ana", "011-4555 1234",
                                             QStringLiteral("builtin:house_keeping.mkv"))))
                    .isSuccess());
    ASSERT_TRUE(await(contacts->save(contact("ct-2", "Beto", "sip:01145551234@pbx",
                                             QStringLiteral("builtin:leaving_dreams.mkv"))))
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
    EXPECT_EQ(
        engine->audioRoutes(),
        (QMap<QString, AudioRoute>{
            {QStringLiteral("l1"), AudioRoute{.output = desk.id(), .ringer = usbRinger.id()}}}));
    // AND of the contacts of one key the later one (by name) rings
    EXPECT_EQ(engine->contactRingtones(),
              (QMap<QString, QString>{
                  {QStringLiteral("01145551234"), QStringLiteral("builtin:leaving_dreams.mkv")}}));
    EXPECT_EQ(engine->callAudioSettings(), CallAudioSettings());

    // WHEN l2 gets a ringtone and the call audio changes
    await(
        ringtones->assign(L::line, QStringLiteral("l2"), QStringLiteral("builtin:its_a_game.mkv")));
    await(callAudio->setJitterBuffer(200));
    await(callAudio->setEchoCancellation(false));
    settle();
    // THEN each change reached the engine
    EXPECT_EQ(engine->audioRoutes().value(QStringLiteral("l2")),
              (AudioRoute{.ringtone = QStringLiteral("builtin:its_a_game.mkv")}));
    EXPECT_EQ(engine->callAudioSettings(), (CallAudioSettings{200, false}));
    EXPECT_EQ(count("setCallAudioSettings"), 3);
    // AND a contact that leaves the address book takes its ringtone along
    ASSERT_TRUE(await(contacts->remove(QStringLiteral("ct-2"))).isSuccess());
    settle();
    EXPECT_EQ(count("setContactRingtones"), 2);
    EXPECT_EQ(engine->contactRingtones(),
              (QMap<QString, QString>{
                  {QStringLiteral("01145551234"), QStringLiteral("builtin:house_keeping.mkv")}}));
    // AND a change that leaves every route as it was pushes nothing
    const int routesBefore = count("setAudioRoutes");
    await(audio->assign(L::line, QStringLiteral("l9"), QStringLiteral("auto")));
    settle();
    EXPECT_EQ(count("setAudioRoutes"), routesBefore);
    // AND a new line of the central gets the central's route
    addLine(QStringLiteral("l3"));
    settle();
    EXPECT_EQ(engine->audioRoutes().value(QStringLiteral("l3")).ringer, usbRinger.id());
    // AND an engine failure of a push is printed, and the next change pushes again
    engine->failNext(QStringLiteral("setAudioRoutes"),
                     SipException(QStringLiteral("El motor SIP ya se cerró")));
    await(ringtones->assign(L::line, QStringLiteral("l3"),
                            QStringLiteral("builtin:soft_as_snow.mkv")));
    settle();
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[Vintor Audio] El motor SIP ya se cerró")))
        << debugLines().join(QLatin1Char('\n')).toStdString();
    await(ringtones->assign(L::line, QStringLiteral("l1"),
                            QStringLiteral("builtin:soft_as_snow.mkv")));
    settle();
    EXPECT_EQ(engine->audioRoutes().value(QStringLiteral("l3")).ringtone,
              QStringLiteral("builtin:soft_as_snow.mkv"));
}

TEST_F(AudioRouting, RingtoneFiles_OnlyFromTheAudioFolderOrTheEngineRings)
{
    // GIVEN an imported ringtone, a file elsewhere and a built-in one, on three lines
    const QString imported = ringtonesDir() + QStringLiteral("/1734-Campana.wav");
    QDir().mkpath(ringtonesDir());
    QFile(imported).open(QIODevice::WriteOnly);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/ajeno.wav");
    QFile(outside).open(QIODevice::WriteOnly);
    // AND a link in the ringtones' folder to that file elsewhere, on a fourth line
    const QString linked = ringtonesDir() + QStringLiteral("/enlace.wav");
    ASSERT_TRUE(QFile::link(outside, linked));
    engine->setBuiltInRingtoneList({QStringLiteral("oldphone-mono.wav")});
    for (const QString &line :
         {QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3"), QStringLiteral("l4")})
        addLine(line);
    await(ringtones->assign(L::line, QStringLiteral("l1"), imported));
    await(ringtones->assign(L::line, QStringLiteral("l2"), outside));
    await(ringtones->assign(L::line, QStringLiteral("l3"),
                            QStringLiteral("builtin:oldphone-mono.wav")));
    await(ringtones->assign(L::line, QStringLiteral("l4"), linked));
    // WHEN the service pushes the routes, twice
    startService();
    settle();
    await(ringtones->assign(L::global, std::nullopt, QStringLiteral("builtin:its_a_game.mkv")));
    settle();
    // THEN the file outside both folders never reaches the engine and is logged once
    EXPECT_EQ(engine->audioRoutes().value(QStringLiteral("l1")).ringtone, imported);
    EXPECT_FALSE(engine->audioRoutes().value(QStringLiteral("l2")).ringtone);
    EXPECT_EQ(engine->audioRoutes().value(QStringLiteral("l3")).ringtone,
              QStringLiteral("builtin:oldphone-mono.wav"));
    EXPECT_FALSE(engine->audioRoutes().value(QStringLiteral("l4")).ringtone);
    EXPECT_EQ(debugLines().filter(outside).size(), 1)
        << debugLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(AudioRouting, Calls_ReportEachMissingDeviceOncePerCheck)
{
    // GIVEN l1's profile: a USB ringer that is unplugged, a microphone whose id is now a
    // play-only device, and a present output; l2 uses the system's devices
    addLine(QStringLiteral("l1"));
    addLine(QStringLiteral("l2"));
    await(audio->saveProfile(AudioProfile{QStringLiteral("p1"), QStringLiteral("Oficina"),
                                          headsetMic, desk, usbRinger}));
    await(audio->assign(L::line, QStringLiteral("l1"), QStringLiteral("p1")));
    engine->setAudioDeviceList(
        {AudioDevice(QStringLiteral("pa:headset"), QStringLiteral("Headset"), false, true),
         AudioDevice(QStringLiteral("pa:desk"), QStringLiteral("Escritorio"), false, true)});
    startService();
    settle();
    const QString ringerNotice = QStringLiteral(
        "El timbre de \"Oficina\" (Parlante USB) no está conectado: suena en el del sistema");
    const QString micNotice = QStringLiteral(
        "El micrófono de \"Oficina\" (Headset) no está conectado: se usa en el del sistema");

    // WHEN a call rings on l1 and is reported again while ringing
    const SipCall incoming =
        engine->ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:200@pbx"));
    settle();
    await(engine->setMute(incoming.id(), true));
    settle();
    // THEN the ringer is reported once
    EXPECT_EQ(seen, QStringList{ringerNotice});
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[Vintor Audio] ") + ringerNotice));
    // WHEN it is answered, held and resumed THEN the microphone is reported once, at connected
    engine->setCallState(incoming.id(), CallState::connected);
    settle();
    engine->setCallState(incoming.id(), CallState::held);
    engine->setCallState(incoming.id(), CallState::connected);
    settle();
    EXPECT_EQ(seen, (QStringList{ringerNotice, micNotice}))
        << seen.join(QStringLiteral("\n")).toStdString();
    engine->setCallState(incoming.id(), CallState::ended, QStringLiteral("Colgada"));

    // WHEN an outgoing call goes calling, remote ringing, connected THEN one check, at connected
    seen.clear();
    await(engine->registerAccount(account(QStringLiteral("l1")), QStringLiteral("pw")));
    const SipCall outgoing = await(engine->call(QStringLiteral("300"), QStringLiteral("l1")));
    engine->setCallState(outgoing.id(), CallState::remoteRinging);
    settle();
    EXPECT_TRUE(seen.isEmpty());
    engine->setCallState(outgoing.id(), CallState::connected);
    settle();
    EXPECT_EQ(seen, QStringList{micNotice});
    engine->setCallState(outgoing.id(), CallState::ended, QStringLiteral("Colgada"));

    // WHEN calls ring and connect on the line with the system's devices THEN the engine is
    // not even asked for its devices
    seen.clear();
    const int listed = count("audioDevices");
    const SipCall plain = engine->ringIncoming(QStringLiteral("l2"), QStringLiteral("sip:201@pbx"));
    engine->setCallState(plain.id(), CallState::connected);
    const SipCall unknownLine =
        engine->ringIncoming(QStringLiteral("nope"), QStringLiteral("sip:202@pbx"));
    settle();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(count("audioDevices"), listed);
    Q_UNUSED(unknownLine);
}

TEST_F(AudioRouting, DeviceAndRingtoneLists_AskedOnFirstNeedAndOnRescan)
{
    engine->setAudioDeviceList(
        {AudioDevice(QStringLiteral("pa:desk"), QStringLiteral("Escritorio"), false, true)});
    engine->setBuiltInRingtoneList(
        {QStringLiteral("oldphone-mono.wav"), QStringLiteral("its_a_game.mkv")});
    AudioDevicesNotifier *devices = audioDevices();
    BuiltInRingtonesNotifier *builtIns = builtInRingtones();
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
    EXPECT_EQ(engine->operationsNamed(QStringLiteral("audioDevices")),
              QStringList{QStringLiteral("audioDevices reload")});
    EXPECT_EQ(count("builtInRingtones"), 1);
    EXPECT_EQ(devices->state().devices.size(), 1);
    EXPECT_FALSE(devices->state().loading);
    EXPECT_EQ(devices->state().error, std::nullopt);
    EXPECT_EQ(builtIns->state(),
              (QStringList{QStringLiteral("oldphone-mono.wav"), QStringLiteral("its_a_game.mkv")}));
    // WHEN a rescan fails THEN it shows loading at once, then ends with the failure (printed
    // too) and no devices; the next one works
    engine->failNext(QStringLiteral("audioDevices"),
                     SipException(QStringLiteral("El motor SIP ya se cerró")));
    engine->setLatency(std::chrono::milliseconds(20));
    devices->invalidate();
    EXPECT_TRUE(devices->state().loading);
    EXPECT_TRUE(devices->state().devices.isEmpty());
    ASSERT_TRUE(vtest::waitUntil([&] { return !devices->state().loading; }));
    EXPECT_EQ(devices->state().error,
              std::optional<QString>(QStringLiteral("El motor SIP ya se cerró")));
    EXPECT_TRUE(devices->state().devices.isEmpty());
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[Vintor Audio] El motor SIP ya se cerró")));
    engine->setLatency(std::chrono::milliseconds(0));
    devices->invalidate();
    ASSERT_TRUE(vtest::waitUntil([&] { return !devices->state().loading; }));
    EXPECT_EQ(devices->state().error, std::nullopt);
    EXPECT_EQ(devices->state().devices.size(), 1);
}

TEST_F(AudioRouting, Faces_EditProfilesAndShowWhereEachValueComesFrom)
{
    // GIVEN the faces the audio screens use, over the scope's holders
    addLine(QStringLiteral("l1"));
    AudioSettingsQml profiles(audio, routes());
    RingtonesQml tones(ringtones, builtInRingtones(), customRingtonesProvider.read(*scope));
    // WHEN a profile is saved with a blank name THEN nothing is saved
    EXPECT_EQ(profiles.saveProfile(QStringLiteral(""), QStringLiteral("  "), {}, {}, {}),
              QStringLiteral(""));
    // WHEN it is saved with a name and a ringer THEN it gets a new id and the trimmed name
    const QString id =
        profiles.saveProfile(QStringLiteral(""), QStringLiteral(" Oficina "), {}, {},
                             QVariantMap{{QStringLiteral("id"), QStringLiteral("pa:desk")},
                                         {QStringLiteral("name"), QStringLiteral("Escritorio")}});
    ASSERT_TRUE(id.startsWith(QStringLiteral("ap-")));
    settle();
    EXPECT_EQ(audio->state().byId(id).name, QStringLiteral("Oficina"));
    EXPECT_EQ(profiles.profiles()->count(), 2);
    // WHEN it is assigned to the line's central THEN the line shows it "de la central"
    profiles.assign(QStringLiteral("central"), QStringLiteral("c1"), id);
    tones.assign(QStringLiteral("global"), QStringLiteral(""),
                 QStringLiteral("builtin:its_a_game.mkv"));
    settle();
    EXPECT_EQ(profiles.ofLine(QStringLiteral("l1")).value(QStringLiteral("levelText")),
              QStringLiteral("de la central"));
    EXPECT_EQ(profiles.ofLine(QStringLiteral("l1"))
                  .value(QStringLiteral("profile"))
                  .value<AudioProfile>()
                  .id,
              id);
    EXPECT_EQ(profiles.inherited(QStringLiteral("line"), QStringLiteral("c1"))
                  .value(QStringLiteral("level")),
              QStringLiteral("central"));
    EXPECT_EQ(profiles.own(QStringLiteral("central"), QStringLiteral("c1")), id);
    EXPECT_EQ(tones.resolve(QStringLiteral("c1"), QStringLiteral("l1"))
                  .value(QStringLiteral("levelText")),
              QStringLiteral("de el general"));
    EXPECT_EQ(tones.label(tones.resolve(QStringLiteral("c1"), QStringLiteral("l1"))
                              .value(QStringLiteral("value"))
                              .toString()),
              QStringLiteral("Es un juego"));
    // AND a level the face does not know changes nothing
    profiles.assign(QStringLiteral("everywhere"), QStringLiteral(""), id);
    settle();
    EXPECT_FALSE(audio->state().assignment.global());
}
