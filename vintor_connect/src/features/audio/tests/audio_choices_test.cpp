#include "features/audio/domain/audio_choices.h"
#include "features/audio/domain/audio_profile.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vintor;

namespace {

using L = CascadeLevel;
using Json = MorvaneJson;

AudioProfile profile(const QString &id, const QString &name, std::optional<DeviceChoice> input = {},
                     std::optional<DeviceChoice> output = {},
                     std::optional<DeviceChoice> ringer = {})
{
    return AudioProfile{id, name, std::move(input), std::move(output), std::move(ringer)};
}

const DeviceChoice headset{QStringLiteral("pa:headset"), QStringLiteral("Headset (USB Audio)")};
const DeviceChoice speaker{QStringLiteral("pa:speaker"), QStringLiteral("Parlante")};

} // namespace

TEST(AudioProfile, Json_RoundTripAndStrictIdentity)
{
    // GIVEN a profile with two devices THEN its JSON has the set devices only, in order
    const AudioProfile office =
        profile(QStringLiteral("ap-1"), QStringLiteral("Oficina"), headset, std::nullopt, speaker);
    EXPECT_EQ(
        office.toJson().dump(),
        R"j({"id":"ap-1","name":"Oficina","input":{"id":"pa:headset","name":"Headset (USB Audio)"},)j"
        R"j("ringer":{"id":"pa:speaker","name":"Parlante"}})j");
    EXPECT_EQ(AudioProfile::fromJson(office.toJson()), office);

    // AND a device choice without a name is named by its id, one without a text id is none
    const AudioProfile read = AudioProfile::fromJson(Json::parse(
        R"({"id":"ap-2","name":"X","input":{"id":"mic"},"output":{"id":3},"ringer":7})"));
    ASSERT_TRUE(read.input);
    EXPECT_EQ(read.input->name(), QStringLiteral("mic"));
    EXPECT_FALSE(read.output);
    EXPECT_FALSE(read.ringer);
    // AND choices compare by id alone
    EXPECT_EQ(DeviceChoice(QStringLiteral("a"), QStringLiteral("Uno")),
              DeviceChoice(QStringLiteral("a"), QStringLiteral("Otro")));

    // AND a profile without a text id or name does not read
    for (const char *bad :
         {R"({"name":"X"})", R"({"id":"ap-3"})", R"({"id":1,"name":"X"})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)AudioProfile::fromJson(Json::parse(bad)), std::invalid_argument);
    }
    EXPECT_TRUE(AudioProfile::newId().startsWith(QStringLiteral("ap-")));
    EXPECT_NE(AudioProfile::newId(), AudioProfile::newId());
}

TEST(AudioSettings, ForLine_ResolvesThroughTheCascadeWithTheLevel)
{
    // GIVEN two profiles: "office" global, "home" for central c1 and line l3 explicitly "auto"
    AudioSettings settings;
    settings.profiles = {profile(QStringLiteral("office"), QStringLiteral("Oficina")),
                         profile(QStringLiteral("home"), QStringLiteral("Casa"))};
    settings.assignment = settings.assignment.set(L::global, std::nullopt, QStringLiteral("office"))
                              .set(L::central, QStringLiteral("c1"), QStringLiteral("home"))
                              .set(L::line, QStringLiteral("l3"), QStringLiteral("auto"))
                              .set(L::line, QStringLiteral("l4"), QStringLiteral("gone"));
    struct Case
    {
        const char *line;
        std::optional<QString> central;
        QString profileId;
        std::optional<CascadeLevel> level;
    };
    const Case cases[] = {
        {"l1", std::nullopt, QStringLiteral("office"), L::global},
        {"l2", QStringLiteral("c1"), QStringLiteral("home"), L::central},
        {"l3", QStringLiteral("c1"), QStringLiteral("auto"), L::line},
        // An id no profile has, met in memory, is the automatic profile.
        {"l4", std::nullopt, QStringLiteral("auto"), L::line},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const Resolved<AudioProfile> resolved =
            settings.forLine(QString::fromUtf8(c.line), c.central);
        EXPECT_EQ(resolved.value.id, c.profileId);
        EXPECT_EQ(resolved.level, c.level);
    }
    EXPECT_EQ(settings.byId(QStringLiteral("auto")).name, QStringLiteral("Automático"));
    EXPECT_EQ(settings.all().size(), 3);
    EXPECT_EQ(settings.all().front(), AudioProfile::automatic());
    // AND what a line of c1 inherits is the central's, what a central inherits the global one
    EXPECT_EQ(settings.inherited(L::line, QStringLiteral("c1")).value.id, QStringLiteral("home"));
    EXPECT_EQ(settings.inherited(L::central, QStringLiteral("c1")).level, L::global);
    EXPECT_EQ(settings.inherited(L::global, std::nullopt).level, std::nullopt);
    // AND with nothing assigned a line uses the automatic profile with no level
    EXPECT_EQ(AudioSettings().forLine(QStringLiteral("l1"), std::nullopt),
              (Resolved<AudioProfile>{AudioProfile::automatic(), std::nullopt}));
}

TEST(AudioSettings, FromJson_DropsAssignmentsOfUnknownProfiles)
{
    // GIVEN stored settings whose assignment names a deleted profile, "auto" and a number
    const AudioSettings read = AudioSettings::fromJson(Json::parse(
        R"({"profiles":[{"id":"p1","name":"Uno"},"junk"],)"
        R"("assignment":{"global":"deleted","byCentral":{"c1":"p1"},"byLine":{"l1":"auto","l2":"deleted","l3":5}}})"));
    // THEN only the known ids stay; the line of the deleted profile falls to its central's
    EXPECT_EQ(read.profiles.size(), 1);
    EXPECT_FALSE(read.assignment.global());
    EXPECT_EQ(read.assignment.byLine().keys(), QStringList{QStringLiteral("l1")});
    EXPECT_EQ(read.forLine(QStringLiteral("l2"), QStringLiteral("c1")).value.id,
              QStringLiteral("p1"));
    EXPECT_EQ(read.forLine(QStringLiteral("l2"), QStringLiteral("c1")).level, L::central);
    // AND the JSON form reads back equal
    EXPECT_EQ(AudioSettings::fromJson(read.toJson()), read);
    // AND a profile that does not read fails the whole value
    EXPECT_THROW((void)AudioSettings::fromJson(Json::parse(R"({"profiles":[{"id":"p1"}]})")),
                 std::invalid_argument);
    EXPECT_THROW((void)AudioSettings::fromJson(Json::parse("[]")), std::invalid_argument);
}

TEST(Ringtones, ResolveAndLabels)
{
    // GIVEN a ringtone cascade
    const Cascade<QString> ringtones =
        Cascade<QString>()
            .set(L::global, std::nullopt, QStringLiteral("builtin:its_a_game.mkv"))
            .set(L::central, QStringLiteral("c1"), QStringLiteral("/a/timbres/1-x.wav"))
            .set(L::line, QStringLiteral("l1"), QStringLiteral(""));
    // THEN a line resolves with the level it came from; an empty value is none
    EXPECT_EQ(resolveRingtone(ringtones, QStringLiteral("c1"), QStringLiteral("l2")),
              (Resolved<std::optional<QString>>{QStringLiteral("/a/timbres/1-x.wav"), L::central}));
    EXPECT_EQ(resolveRingtone(ringtones, QStringLiteral("c1"), QStringLiteral("l1")),
              (Resolved<std::optional<QString>>{std::nullopt, L::line}));
    EXPECT_EQ(resolveRingtone(ringtones, std::nullopt, QStringLiteral("l9")).level, L::global);
    EXPECT_EQ(resolveRingtone(Cascade<QString>(), QStringLiteral("c1"), QStringLiteral("l1")),
              (Resolved<std::optional<QString>>{std::nullopt, std::nullopt}));

    const std::pair<const char *, const char *> labels[] = {
        {"builtin:notes_of_the_optimistic.mkv", "Notas optimistas"},
        {"builtin:oldphone-mono.wav", "Teléfono antiguo"},
        {"builtin:soft_as_snow.mkv", "Suave como la nieve"},
        {"builtin:wind.mkv", "wind.mkv"},
        {"/home/u/audio/timbres/1734567890123-Mi timbre.WAV", "Mi timbre"},
        {"C:\\Users\\u\\timbres\\42-Campana.wav", "Campana"},
        {"/x/sin-numero.wav", "sin-numero"},
        {"/x/123-456-doble.wav", "456-doble"},
        {"/x/pista.mkv", "pista.mkv"},
    };
    for (const auto &[value, label] : labels)
        EXPECT_EQ(ringtoneLabel(QString::fromUtf8(value)), QString::fromUtf8(label)) << value;
    EXPECT_EQ(builtInRingtoneTable().size(), 7);
    EXPECT_EQ(ringtoneLabel(defaultRingtone), QStringLiteral("Notas optimistas"));
}

TEST(AudioDevices, LabelsPresenceAndNotices)
{
    const std::pair<const char *, const char *> labels[] = {
        {"Studio Mic (USB Audio)", "Studio Mic"}, {"(USB)", "(USB)"},
        {"Parlante (HDMI)  ", "Parlante"},        {"Mic (a) (b)", "Mic (a)"},
        {"Sin paréntesis ", "Sin paréntesis"},    {"Roto (a(b))", "Roto (a(b))"},
    };
    for (const auto &[name, label] : labels)
        EXPECT_EQ(deviceLabel(QString::fromUtf8(name)), QString::fromUtf8(label)) << name;

    // GIVEN a device that can only play, listed under the microphone's id
    const QList<AudioDevice> devices{
        AudioDevice(QStringLiteral("pa:headset"), QStringLiteral("Headset"), false, true)};
    // THEN it serves as an output but counts as missing for the microphone
    EXPECT_TRUE(isDevicePresent(devices, headset, AudioDeviceRole::output));
    EXPECT_FALSE(isDevicePresent(devices, headset, AudioDeviceRole::microphone));
    EXPECT_FALSE(isDevicePresent(devices, speaker, AudioDeviceRole::ringer));

    EXPECT_EQ(
        missingDeviceNotice(AudioDeviceRole::ringer, QStringLiteral("Oficina"), speaker),
        QStringLiteral(
            "El timbre de \"Oficina\" (Parlante) no está conectado: suena en el del sistema"));
    EXPECT_EQ(
        missingDeviceNotice(AudioDeviceRole::microphone, QStringLiteral("Casa"), headset),
        QStringLiteral(
            "El micrófono de \"Casa\" (Headset) no está conectado: se usa en el del sistema"));
    EXPECT_EQ(missingDeviceNotice(AudioDeviceRole::output, QStringLiteral("Casa"), headset),
              QStringLiteral(
                  "La salida de \"Casa\" (Headset) no está conectado: se usa en el del sistema"));
}

TEST(AudioRoutes, OnlyLinesWithADeviceOrRingtone_AndTheOfferedJitterLengths)
{
    // GIVEN a profile with a ringer for central c1 and a ringtone for line l3
    AudioSettings settings;
    settings.profiles = {
        profile(QStringLiteral("p1"), QStringLiteral("Uno"), std::nullopt, std::nullopt, speaker)};
    settings.assignment =
        settings.assignment.set(L::central, QStringLiteral("c1"), QStringLiteral("p1"));
    const Cascade<QString> ringtones = Cascade<QString>().set(
        L::line, QStringLiteral("l3"), QStringLiteral("builtin:its_a_game.mkv"));
    const QList<AudioLine> lines{{QStringLiteral("l1"), QStringLiteral("c1")},
                                 {QStringLiteral("l2"), std::nullopt},
                                 {QStringLiteral("l3"), std::nullopt}};
    // THEN l1 rings on the ringer, l3 has its ringtone, l2 (automatic, no ringtone) has nothing
    const QMap<QString, AudioRoute> routes = audioRoutes(settings, ringtones, lines);
    EXPECT_EQ(routes.keys(), (QStringList{QStringLiteral("l1"), QStringLiteral("l3")}));
    EXPECT_EQ(routes.value(QStringLiteral("l1")),
              (AudioRoute{.ringer = QStringLiteral("pa:speaker")}));
    EXPECT_EQ(routes.value(QStringLiteral("l3")),
              (AudioRoute{.ringtone = QStringLiteral("builtin:its_a_game.mkv")}));

    // AND the jitter buffer takes only the offered lengths
    for (int ms : {60, 100, 120, 150, 200})
        EXPECT_TRUE(isJitterBufferChoice(ms)) << ms;
    for (int ms : {0, 90, 119, 250, -60})
        EXPECT_FALSE(isJitterBufferChoice(ms)) << ms;
}
