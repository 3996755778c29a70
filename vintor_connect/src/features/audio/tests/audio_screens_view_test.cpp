// The audio fields and the audio profile screens as a person uses them, over the real engine
// and a PulseAudio with null devices: what the dropdowns offer and store, the ringtone import
// and preview, the play button, the profile editor's device tests, and screenshots.
#include "audio_view_world.h"

#include "features/audio/data/audio_files.h"
#include "features/audio/presentation/audio_profile_edit_form.h"
#include "features/audio/presentation/audio_waveform.h"
#include "features/audio/presentation/ringtone_choices.h"
#include "theme/morvane_theme_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

using namespace vintor;
using audio_world::AudioViewWorld;
using audio_world::writeTone;
using vtest::await;

namespace {

const QByteArray fieldsDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
Rectangle {
    color: Theme.pageBackground
    Column {
        x: 40; y: 30; width: 560; spacing: 18
        AudioProfileField { objectName: "globalProfile"; width: parent.width; level: "global" }
        CascadeRingtoneField { objectName: "globalRingtone"; width: parent.width; level: "global" }
        AudioProfileField {
            objectName: "centralProfile"; width: parent.width
            level: "central"; ownerId: "c1"
        }
        CascadeRingtoneField {
            objectName: "centralRingtone"; width: parent.width
            level: "central"; ownerId: "c1"
        }
        AudioProfileField {
            objectName: "lineProfile"; width: parent.width
            level: "line"; ownerId: "l1"; centralId: "c1"
        }
        CascadeRingtoneField {
            objectName: "lineRingtone"; width: parent.width
            level: "line"; ownerId: "l1"; centralId: "c1"
        }
        AudioPlayButton { objectName: "play"; withLabel: true; path: "" }
    }
    MorvaneToastHost {}
}
)";

using L = CascadeLevel;

class AudioFields : public AudioViewWorld
{
protected:
    QQuickItem *dropdown(const QString &field)
    {
        return find(QStringLiteral("dropdown"), find(field));
    }
};

TEST_F(AudioFields, ProfileAndRingtone_AtEachLevel_InheritedTextsAndStoredChoices)
{
    // GIVEN two profiles, "Casa" assigned to central c1, and a global ringtone
    await(settings->saveProfile(
        AudioProfile{QStringLiteral("p1"), QStringLiteral("Oficina"), {}, {}, {}}));
    await(settings->saveProfile(
        AudioProfile{QStringLiteral("p2"), QStringLiteral("Casa"), {}, {}, {}}));
    await(settings->assign(L::central, QStringLiteral("c1"), QStringLiteral("p2")));
    await(ringtones->assign(L::global, std::nullopt, QStringLiteral("builtin:oldphone-mono.wav")));
    ASSERT_TRUE(load(fieldsDocument));
    ASSERT_TRUE(vtest::waitUntil([&] { return builtIns->isLoaded(); }));
    settle();

    // THEN the global profile offers every profile with "Automático" chosen
    EXPECT_EQ(texts(dropdown(QStringLiteral("globalProfile"))),
              (QStringList{QStringLiteral("Automático"), QStringLiteral("Oficina"),
                           QStringLiteral("Casa")}));
    EXPECT_EQ(shown(dropdown(QStringLiteral("globalProfile"))), QStringLiteral("Automático"));
    // AND the central and the line say what they inherit, and from where
    EXPECT_EQ(texts(dropdown(QStringLiteral("centralProfile"))).first(),
              QStringLiteral("Heredar: Automático (por defecto)"));
    EXPECT_EQ(shown(dropdown(QStringLiteral("centralProfile"))), QStringLiteral("Casa"));
    EXPECT_EQ(shown(dropdown(QStringLiteral("lineProfile"))),
              QStringLiteral("Heredar: Casa (de la central)"));
    // AND the ringtones: the global default item, the inherited global one below it
    EXPECT_EQ(texts(dropdown(QStringLiteral("globalRingtone"))).first(),
              QStringLiteral("Por defecto: Notas optimistas"));
    EXPECT_EQ(texts(dropdown(QStringLiteral("globalRingtone"))).last(),
              QStringLiteral("Agregar un archivo WAV…"));
    const QString oldPhone = ringtoneLabel(QStringLiteral("builtin:oldphone-mono.wav"));
    EXPECT_EQ(shown(dropdown(QStringLiteral("globalRingtone"))), oldPhone);
    EXPECT_EQ(shown(dropdown(QStringLiteral("lineRingtone"))),
              QStringLiteral("Heredar: ") + oldPhone + QStringLiteral(" (de el general)"));
    screenshot(QStringLiteral("audio-fields"));

    // WHEN the line picks "Automático" with the mouse THEN it is stored for the line
    pick(dropdown(QStringLiteral("lineProfile")), QStringLiteral("Automático"));
    EXPECT_EQ(settings->state().assignment.own(L::line, QStringLiteral("l1")),
              std::optional<QString>(QStringLiteral("auto")));
    EXPECT_EQ(shown(dropdown(QStringLiteral("lineProfile"))), QStringLiteral("Automático"));
    // WHEN it picks the inherit item THEN the line inherits again
    pick(dropdown(QStringLiteral("lineProfile")), QStringLiteral("Heredar: Casa (de la central)"));
    EXPECT_EQ(settings->state().assignment.own(L::line, QStringLiteral("l1")), std::nullopt);

    // WHEN the central's ringtone is chosen THEN the line's inherit text follows it
    const QString snow = ringtoneLabel(QStringLiteral("builtin:soft_as_snow.mkv"));
    pick(dropdown(QStringLiteral("centralRingtone")), snow);
    EXPECT_EQ(ringtones->state().own(L::central, QStringLiteral("c1")),
              std::optional<QString>(QStringLiteral("builtin:soft_as_snow.mkv")));
    EXPECT_EQ(shown(dropdown(QStringLiteral("lineRingtone"))),
              QStringLiteral("Heredar: ") + snow + QStringLiteral(" (de la central)"));
}

TEST_F(AudioFields, RingtoneImport_CopiesTheWavUnderItsSanitisedName)
{
    ASSERT_TRUE(load(fieldsDocument));
    const QString source =
        writeTone(dir.path() + QStringLiteral("/elegidos/Timbre ñandú (1).wav"), 0.5);

    // WHEN the user imports a WAV from the field's last item
    user->pick = source;
    pick(dropdown(QStringLiteral("globalRingtone")), QStringLiteral("Agregar un archivo WAV…"));
    // THEN the copy is "timbres/<ms>-Timbre _and_ _1_.wav", chosen and listed by its label
    ASSERT_TRUE(
        vtest::waitUntil([&] { return ringtones->state().own(L::global, {}).has_value(); }));
    const QString stored = *ringtones->state().own(L::global, {});
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(ringtonesDir()) +
                                   QStringLiteral("/\\d{13}-Timbre _and_ _1_\\.wav"))
                    .match(stored)
                    .hasMatch())
        << stored.toStdString();
    EXPECT_TRUE(QFileInfo::exists(stored));
    EXPECT_EQ(shown(dropdown(QStringLiteral("globalRingtone"))),
              QStringLiteral("Timbre _and_ _1_"));
    ASSERT_EQ(user->requests.size(), 1);
    EXPECT_EQ(user->requests[0].typeGroups[0].extensions,
              (QStringList{QStringLiteral("wav"), QStringLiteral("WAV")}));

    // WHEN the user picks a file that is not a WAV THEN the toast says so and nothing changes
    QFile text(dir.path() + QStringLiteral("/nota.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no soy un wav");
    text.close();
    user->pick = text.fileName();
    pick(dropdown(QStringLiteral("globalRingtone")), QStringLiteral("Agregar un archivo WAV…"));
    EXPECT_TRUE(waitToast(QStringLiteral("El archivo no es un WAV")));
    EXPECT_EQ(ringtones->state().own(L::global, {}), std::optional<QString>(stored));
    EXPECT_EQ(listAudioFiles(ringtonesDir()).size(), 1);

    // WHEN the user cancels the dialog THEN nothing changes and no error shows
    user->pick.clear();
    pick(dropdown(QStringLiteral("globalRingtone")), QStringLiteral("Agregar un archivo WAV…"));
    EXPECT_EQ(ringtones->state().own(L::global, {}), std::optional<QString>(stored));
    EXPECT_EQ(shown(dropdown(QStringLiteral("globalRingtone"))),
              QStringLiteral("Timbre _and_ _1_"));
}

TEST_F(AudioFields, Previews_AndPlayButton_PlayOnTheSoundServerAndStop)
{
    ASSERT_TRUE(load(fieldsDocument));
    // WHEN the global ringtone's preview is pressed THEN a stream plays and the button says "Parar"
    QQuickItem *preview =
        find(QStringLiteral("ringtonePreview"), find(QStringLiteral("globalRingtone")));
    click(preview);
    EXPECT_TRUE(vtest::waitUntil([&] { return anyPlayback(); }, 5000)) << toast().toStdString();
    EXPECT_TRUE(
        vtest::waitUntil([&] { return preview->property("tooltip") == QStringLiteral("Parar"); }));
    // WHEN pressed again THEN the stream ends and it says "Escuchar"
    click(preview);
    EXPECT_TRUE(vtest::waitUntil([&] { return !anyPlayback(); }, 5000));
    EXPECT_TRUE(vtest::waitUntil(
        [&] { return preview->property("tooltip") == QStringLiteral("Escuchar"); }));

    // GIVEN a play button on a five-second WAV
    QQuickItem *button = find(QStringLiteral("play"));
    button->setProperty("path", writeTone(dir.path() + QStringLiteral("/saludo.wav"), 5));
    QQuickItem *labelled = find(QStringLiteral("audioPlayButton"), button);
    // WHEN clicked THEN it plays and reads "Detener"; clicked again it stops, "Escuchar"
    click(labelled);
    EXPECT_TRUE(vtest::waitUntil([&] { return anyPlayback(); }, 5000));
    EXPECT_EQ(labelled->property("text").toString(), QStringLiteral("Detener"));
    screenshot(QStringLiteral("audio-play-button-playing"));
    click(labelled);
    EXPECT_TRUE(vtest::waitUntil([&] { return !anyPlayback(); }, 5000));
    EXPECT_TRUE(
        vtest::waitUntil([&] { return labelled->property("text") == QStringLiteral("Escuchar"); }));

    // WHEN its file is missing THEN the engine's message is an error toast
    const QString missing = dir.path() + QStringLiteral("/no-esta.wav");
    button->setProperty("path", missing);
    click(labelled);
    EXPECT_TRUE(waitToast(QStringLiteral("No existe el archivo ") + missing));
    EXPECT_TRUE(
        vtest::waitUntil([&] { return labelled->property("text") == QStringLiteral("Escuchar"); }));
}

// --- The profile screens -------------------------------------------------------------------

const QByteArray editorDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
Rectangle {
    id: world
    color: Theme.pageBackground
    property string profileId
    property bool editorShown: true
    MorvaneStackScreen {
        objectName: "stack"
        anchors.fill: parent
        title: "Perfiles"
        child: Loader {
            active: world.editorShown
            sourceComponent: AudioProfileEditScreen { profileId: world.profileId }
        }
    }
    MorvaneToastHost {}
}
)";

const QByteArray listDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen {
        anchors.fill: parent
        title: "Ajustes"
        child: AudioProfilesScreen {}
    }
    MorvaneToastHost {}
}
)";

class AudioProfileScreens : public AudioViewWorld
{
protected:
    AudioProfileEditForm *form()
    {
        QQuickItem *screen = find(QStringLiteral("audioProfileEditScreen"));
        return screen ? screen->property("form").value<AudioProfileEditForm *>() : nullptr;
    }
    QQuickItem *picker(const QString &name) { return find(QStringLiteral("dropdown"), find(name)); }
    /// The sound server's recording streams, one line each.
    QString captureStreams() const
    {
        return pulse
            ->pactl(
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
            .trimmed();
    }
};

TEST_F(AudioProfileScreens, List_GlobalFieldsAndProfilesWithTheirAssignments)
{
    await(settings->saveProfile(
        AudioProfile{QStringLiteral("p1"), QStringLiteral("Auriculares"),
                     DeviceChoice(QStringLiteral("PulseAudio Unknown: Null Input"),
                                  QStringLiteral("Null Input (USB)")),
                     DeviceChoice(QStringLiteral("PulseAudio Unknown: Parlante_Dos"),
                                  QStringLiteral("Parlante Dos")),
                     std::nullopt}));
    await(settings->assign(L::line, QStringLiteral("l1"), QStringLiteral("p1")));
    await(settings->assign(L::central, QStringLiteral("c1"), QStringLiteral("p1")));
    ASSERT_TRUE(load(listDocument));
    const QList<QQuickItem *> titles = findAll(QStringLiteral("profileRowTitle"));
    const QList<QQuickItem *> subtitles = findAll(QStringLiteral("profileRowSubtitle"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0]->property("text").toString(), QStringLiteral("Automático"));
    EXPECT_EQ(subtitles[0]->property("text").toString(),
              QStringLiteral("Todo del sistema: cambia solo al conectar unos auriculares"));
    EXPECT_EQ(titles[1]->property("text").toString(), QStringLiteral("Auriculares"));
    EXPECT_EQ(
        subtitles[1]->property("text").toString(),
        QStringLiteral(
            "Micrófono: Null Input · Salida: Parlante Dos · Timbre: del sistema · asignado en 2"));
    EXPECT_EQ(shown(find(QStringLiteral("dropdown"), find(QStringLiteral("globalProfile")))),
              QStringLiteral("Automático"));
    screenshot(QStringLiteral("audio-profiles-screen"));
}

namespace {

QStringList warningsSeen;
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warningsSeen << message;
}

} // namespace

// GIVEN the desktop's text scale WHEN the list is laid out in a wide and in a narrow window THEN
// each profile row takes its height from its texts without a layout loop (which the session's
// log would show as an error).
TEST_F(AudioProfileScreens, List_RowsTakeTheirHeightWithoutALoop_WideAndNarrow)
{
    await(settings->saveProfile(
        AudioProfile{QStringLiteral("p1"), QStringLiteral("Auriculares"),
                     DeviceChoice(QStringLiteral("PulseAudio Unknown: Null Input"),
                                  QStringLiteral("Null Input (USB)")),
                     DeviceChoice(QStringLiteral("PulseAudio Unknown: Parlante_Dos"),
                                  QStringLiteral("Parlante Dos")),
                     std::nullopt}));
    morvane::MorvaneThemeManager::shared()->setTextScale(1.15);
    warningsSeen.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        morvane::MorvaneThemeManager::shared()->setTextScale(1);
    });
    for (const QSize size : {QSize(1280, 800), QSize(480, 800)})
        ASSERT_TRUE(load(listDocument, size));
    EXPECT_FALSE(warningsSeen.join(QLatin1Char('\n')).contains(QStringLiteral("Binding loop")))
        << warningsSeen.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AudioProfileScreens, Editor_DevicesFromTheEngine_UnpluggedChoiceKept)
{
    // GIVEN a profile whose microphone is not connected
    await(settings->saveProfile(
        AudioProfile{QStringLiteral("p1"), QStringLiteral("Oficina"),
                     DeviceChoice(QStringLiteral("usb-mic-9"), QStringLiteral("Mic USB (Logi)")),
                     std::nullopt, std::nullopt}));
    root.reset();
    ASSERT_TRUE(load(editorDocument));
    root->setProperty("profileId", QStringLiteral("p1"));
    root->setProperty("editorShown", false);
    root->setProperty("editorShown", true);
    ASSERT_TRUE(vtest::waitUntil([&] { return form() && !form()->devicesLoading(); }, 10000));
    settle();

    // THEN the pickers list the sound server's devices of their capability
    const QStringList mics = texts(picker(QStringLiteral("microphonePicker")));
    EXPECT_EQ(mics.first(), QStringLiteral("Del sistema"));
    EXPECT_TRUE(mics.contains(QStringLiteral("Null Input")))
        << mics.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(mics.join(QLatin1Char('|')).contains(QStringLiteral("Parlante")));
    const QStringList outputs = texts(picker(QStringLiteral("outputPicker")));
    EXPECT_TRUE(outputs.join(QLatin1Char('|')).contains(QStringLiteral("Parlante_Uno")));
    EXPECT_TRUE(outputs.join(QLatin1Char('|')).contains(QStringLiteral("Parlante_Dos")));
    // AND the unplugged microphone is shown chosen, as disconnected
    EXPECT_EQ(shown(picker(QStringLiteral("microphonePicker"))),
              QStringLiteral("Mic USB (desconectado)"));
    EXPECT_EQ(find(QStringLiteral("audioProfileEditScreen"))->property("title").toString(),
              QStringLiteral("Editar perfil de audio"));
    screenshot(QStringLiteral("audio-profile-editor"));

    // WHEN saved unchanged THEN the choice is kept
    click(find(QStringLiteral("saveProfile")));
    EXPECT_TRUE(waitToast(QStringLiteral("Guardado: Oficina")));
    EXPECT_EQ(settings->state().byId(QStringLiteral("p1")).input->id(),
              QStringLiteral("usb-mic-9"));
}

TEST_F(AudioProfileScreens, Editor_MicrophoneOutputAndRingerTests_ThroughTheRealDevices)
{
    ASSERT_TRUE(load(editorDocument));
    ASSERT_TRUE(vtest::waitUntil([&] { return form() && !form()->devicesLoading(); }, 10000));
    EXPECT_EQ(find(QStringLiteral("audioProfileEditScreen"))->property("title").toString(),
              QStringLiteral("Nuevo perfil de audio"));
    // "Guardar" stays off while the name is only spaces
    find(QStringLiteral("profileNameInput"))->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_Space);
    settle();
    EXPECT_FALSE(find(QStringLiteral("saveProfile"))->isEnabled());
    // The output test needs a recording first
    EXPECT_FALSE(find(QStringLiteral("outputTest"))->isEnabled());
    EXPECT_EQ(find(QStringLiteral("outputTest"))->property("tooltip").toString(),
              QStringLiteral("Grabá primero una prueba con el micrófono"));

    // WHEN the null source is chosen and the microphone test runs for a while
    pick(picker(QStringLiteral("microphonePicker")), QStringLiteral("Null Input"));
    click(find(QStringLiteral("micTest")));
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->recording(); }, 5000))
        << toast().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Grabando… \\d+\\.\\d s \\(hasta 30 s\\)$"))
                    .match(find(QStringLiteral("micTestText"))->property("text").toString())
                    .hasMatch());
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->levels().size() >= 20; }, 5000));
    screenshot(QStringLiteral("audio-profile-editor-recording"));
    click(find(QStringLiteral("micTest")));
    // THEN a test exists, its length in seconds, drawn from the file as 160 peaks
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->hasTest() && !form()->recording(); }, 5000));
    const QString text = find(QStringLiteral("micTestText"))->property("text").toString();
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Prueba de [1-9]\\d*\\.\\d s: escuchala con ▶ en la salida$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_EQ(form()->levels().size(), wavPeakCount);
    EXPECT_TRUE(QFileInfo::exists(form()->testPath()));

    // WHEN the output test plays through "Parlante_Dos" THEN that sink carries it
    pick(picker(QStringLiteral("outputPicker")), QStringLiteral("Parlante_Dos"));
    click(find(QStringLiteral("outputTest")));
    EXPECT_TRUE(vtest::waitUntil([&] { return form()->playing() == QStringLiteral("output"); }));
    EXPECT_TRUE(vtest::waitUntil([&] { return playingOn(QStringLiteral("spk2")); }, 5000));
    // WHEN the ringer test starts on "Parlante_Uno" THEN the test stops and the ringtone plays
    // there
    pick(picker(QStringLiteral("ringerPicker")), QStringLiteral("Parlante_Uno"));
    click(find(QStringLiteral("ringerTest")));
    EXPECT_TRUE(
        vtest::waitUntil([&] { return form()->playing() == QStringLiteral("ringer"); }, 5000));
    EXPECT_TRUE(vtest::waitUntil([&] { return playingOn(QStringLiteral("spk1")); }, 5000));
    EXPECT_TRUE(vtest::waitUntil([&] { return !playingOn(QStringLiteral("spk2")); }, 5000));
    EXPECT_EQ(find(QStringLiteral("ringerTest"))->property("tooltip").toString(),
              QStringLiteral("Parar"));
    // WHEN pressed again THEN it stops
    click(find(QStringLiteral("ringerTest")));
    EXPECT_TRUE(
        vtest::waitUntil([&] { return form()->playing() == QStringLiteral("none"); }, 5000));
    EXPECT_TRUE(vtest::waitUntil([&] { return !anyPlayback(); }, 5000));

    // WHEN named and saved THEN the profile holds the three devices
    find(QStringLiteral("profileNameInput"))->setProperty("text", QStringLiteral("  Auriculares "));
    settle();
    click(find(QStringLiteral("saveProfile")));
    EXPECT_TRUE(waitToast(QStringLiteral("Guardado: Auriculares")));
    ASSERT_EQ(settings->state().profiles.size(), 1);
    const AudioProfile saved = settings->state().profiles.first();
    EXPECT_TRUE(saved.id.startsWith(QStringLiteral("ap-")));
    EXPECT_EQ(saved.name, QStringLiteral("Auriculares"));
    EXPECT_EQ(saved.input->id(), QStringLiteral("PulseAudio Unknown: Null Input"));
    EXPECT_EQ(saved.output->id(), QStringLiteral("PulseAudio Unknown: Parlante_Dos"));
    EXPECT_EQ(saved.ringer->id(), QStringLiteral("PulseAudio Unknown: Parlante_Uno"));
}

// GIVEN a microphone test whose file went away WHEN the output test is pressed THEN the
// engine's message is an error toast and nothing plays.
TEST_F(AudioProfileScreens, Editor_OutputTestOfAMissingFile_SaysWhy)
{
    ASSERT_TRUE(load(editorDocument));
    ASSERT_TRUE(vtest::waitUntil([&] { return form() && !form()->devicesLoading(); }, 10000));
    pick(picker(QStringLiteral("microphonePicker")), QStringLiteral("Null Input"));
    click(find(QStringLiteral("micTest")));
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->recording(); }, 5000))
        << toast().toStdString();
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->levels().size() >= 5; }, 5000));
    click(find(QStringLiteral("micTest")));
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->hasTest() && !form()->recording(); }, 5000));
    ASSERT_TRUE(QFile::remove(form()->testPath()));

    click(find(QStringLiteral("outputTest")));
    EXPECT_TRUE(waitToast(QStringLiteral("No existe el archivo ") + form()->testPath()))
        << toast().toStdString();
    EXPECT_TRUE(
        vtest::waitUntil([&] { return form()->playing() == QStringLiteral("none"); }, 5000));
    EXPECT_FALSE(anyPlayback());
}

TEST_F(AudioProfileScreens, Editor_LeftWhileRecording_StopsAndDeletesTheTestFile)
{
    ASSERT_TRUE(load(editorDocument));
    ASSERT_TRUE(vtest::waitUntil([&] { return form() && !form()->devicesLoading(); }, 10000));
    const QString testFile = form()->testPath();
    click(find(QStringLiteral("micTest")));
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->recording(); }, 5000));
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->levels().size() >= 10; }, 5000));
    ASSERT_TRUE(QFileInfo::exists(testFile));
    // WHEN the editor goes away THEN the recording stops and its file is gone
    root->setProperty("editorShown", false);
    settle();
    EXPECT_TRUE(vtest::waitUntil([&] { return !QFileInfo::exists(testFile); }, 5000));
    EXPECT_EQ(QFileInfo(testFile).fileName(), QStringLiteral("prueba-microfono.wav"));
    // No recording was left running in the engine
    EXPECT_EQ(await(engine->stopMicRecording()), std::chrono::milliseconds(0));
}

/// Holds the engine's core thread inside an operation until it goes out of scope, as a busy
/// engine is held (lines registering): what is asked of the engine meanwhile waits its turn.
class CoreThreadHold
{
public:
    explicit CoreThreadHold(LinphoneSipEngine &engine)
    {
        std::future<void> released = _release.get_future();
        _holder = std::thread([&engine, this, released = std::move(released)]() mutable {
            engine.runOnCoreThread([&](void *) {
                _entered.set_value();
                released.wait_for(std::chrono::seconds(30));
            });
        });
    }
    ~CoreThreadHold()
    {
        _release.set_value();
        _holder.join();
    }
    /// True once the core thread is held.
    bool held()
    {
        return _entered.get_future().wait_for(std::chrono::seconds(10)) ==
               std::future_status::ready;
    }

private:
    std::promise<void> _entered;
    std::promise<void> _release;
    std::thread _holder;
};

TEST_F(AudioProfileScreens, Editor_LeftWhileTheBusyEngineRecords_FileGoneOnceTheEngineLetGo)
{
    enum class Moment { recording, starting, stopping };
    const QList<std::pair<Moment, const char *>> moments{
        {Moment::recording, "left while recording"},
        {Moment::starting, "left while the recording starts"},
        {Moment::stopping, "left while the recording stops"},
    };
    ASSERT_TRUE(load(editorDocument));
    root->setProperty("editorShown", false);
    for (const auto &[moment, what] : moments) {
        SCOPED_TRACE(what);
        root->setProperty("editorShown", true);
        ASSERT_TRUE(vtest::waitUntil([&] { return form() && !form()->devicesLoading(); }, 10000));
        vtest::waitUntilStill(*window);
        const QString testFile = form()->testPath();
        // Each case on its own: what an earlier one left behind does not count here.
        QFile::remove(testFile);
        // GIVEN a microphone test recording into its file
        if (moment != Moment::starting) {
            click(find(QStringLiteral("micTest")));
            ASSERT_TRUE(vtest::waitUntil([&] { return form()->recording(); }, 5000));
            ASSERT_TRUE(vtest::waitUntil([&] { return form()->levels().size() >= 10; }, 5000));
            ASSERT_TRUE(QFileInfo::exists(testFile));
        }
        {
            // WHEN, with the engine busy, the test is started or stopped, or neither, and the
            // editor goes away before the engine gets to it
            CoreThreadHold hold(*engine);
            ASSERT_TRUE(hold.held());
            if (moment != Moment::recording)
                click(find(QStringLiteral("micTest")));
            QPointer<AudioProfileEditForm> editor = form();
            root->setProperty("editorShown", false);
            ASSERT_TRUE(vtest::waitUntil([&] { return !editor; }));
        }
        // THEN once the engine has done what was asked of it before (it runs what it is asked
        // in order), the file is gone, not written again by the engine's stop after it was
        // deleted, and nothing records from the sound server
        await(engine->audioDevices());
        EXPECT_FALSE(QFileInfo::exists(testFile));
        EXPECT_TRUE(vtest::waitUntil([&] { return captureStreams().isEmpty(); }, 5000))
            << captureStreams().toStdString();
        EXPECT_EQ(await(engine->stopMicRecording()), std::chrono::milliseconds(0));
    }
}

// --- The waveform --------------------------------------------------------------------------

TEST(AudioWaveformBars, ReducedLiveOrAll)
{
    const QList<qreal> values{0.1, 0.9, 0.2, 0.3, 0.8, 0.4};
    struct Case
    {
        int bars;
        bool live;
        QList<qreal> expected;
    };
    const QList<Case> cases{
        {0, false, {}},
        {3, false, {0.9, 0.3, 0.8}},
        {3, true, {0.3, 0.8, 0.4}},
        {10, false, values},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioWaveform::barValues(values, c.bars, c.live), c.expected) << c.bars;
}

class AudioWaveformView : public AudioViewWorld
{
};

TEST_F(AudioWaveformView, ARealWav_ReadOffTheEventLoopAndDrawn)
{
    const QByteArray document = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
Rectangle {
    color: Theme.pageBackground
    AudioWaveform {
        objectName: "wave"; x: 20; y: 40; width: 400; height: 56
        barColor: Theme.colors.primary; lineColor: Theme.colors.outlineVariant
    }
    AudioWaveform { objectName: "narrow"; x: 20; y: 120; width: 4; height: 56; values: [0.5, 1] }
}
)";
    ASSERT_TRUE(load(document, QSize(440, 200)));
    auto *wave = qobject_cast<AudioWaveform *>(find(QStringLiteral("wave")));
    ASSERT_TRUE(wave);
    // GIVEN a ten-minute recording that grows louder
    const QString path = writeTone(dir.path() + QStringLiteral("/largo.wav"), 600, 0.9);
    // WHEN it is the item's source THEN setting it returns at once, still loading
    wave->setSource(path);
    EXPECT_TRUE(wave->loading());
    ASSERT_TRUE(vtest::waitUntil([&] { return !wave->loading(); }, 10000));
    // THEN its 160 peaks are drawn in at most 80 bars of a 400-pixel item
    EXPECT_EQ(wave->values().size(), wavPeakCount);
    EXPECT_EQ(wave->barCount(), 80);
    EXPECT_GT(wave->values().first(), 0.9);
    // AND a 4-pixel item draws only its centre line
    EXPECT_EQ(qobject_cast<AudioWaveform *>(find(QStringLiteral("narrow")))->barCount(), 0);
    screenshot(QStringLiteral("audio-waveform"));
}

} // namespace
