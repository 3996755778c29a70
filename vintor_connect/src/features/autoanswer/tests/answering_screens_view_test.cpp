// The answering-machine and greeting screens as a person uses them, over the real engine and
// a PulseAudio with null devices: the holders, faces and views' sources behind them as their
// features make them, the host's file-dialog plug-in with a scripted user at the dialog; the
// line's settings as the controls store them, and the greeting editor's recording, import,
// save and clean-up.
#include "audio_view_world.h"

#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/presentation/greeting_edit_form.h"

#include <QFileInfo>

using namespace vintor;
using audio_world::writeTone;
using vtest::await;

namespace {

// Each screen gets the greeting player as the program's root view hands it.
const QByteArray lineDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
import Vintor.AutoAnswer
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen {
        anchors.fill: parent
        title: "Líneas"
        child: AutoAnswerScreen {
            lineId: "l1"
            lineTitle: "Recepción"
            playButton: Component { AudioPlayButton {} }
        }
    }
    MorvaneToastHost {}
}
)";

const QByteArray editorDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
import Vintor.AutoAnswer
Rectangle {
    id: world
    color: Theme.pageBackground
    property string greetingId
    property bool editorShown: true
    property string savedId
    MorvaneStackScreen {
        anchors.fill: parent
        title: "Ajustes"
        child: Loader {
            active: world.editorShown
            sourceComponent: GreetingEditScreen {
                greetingId: world.greetingId
                playButton: Component { AudioPlayButton {} }
                onSaved: (id, general) => world.savedId = id
            }
        }
    }
    MorvaneToastHost {}
}
)";

const QByteArray libraryDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
import Vintor.AutoAnswer
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen {
        anchors.fill: parent
        title: "Ajustes"
        child: GreetingsScreen { playButton: Component { AudioPlayButton {} } }
    }
    MorvaneToastHost {}
}
)";

class AnsweringScreens : public audio_world::AudioViewWorld
{
protected:
    void SetUp() override
    {
        AudioViewWorld::SetUp();
        if (HasFatalFailure())
            return;
        autoAnswer = autoAnswerProvider.read(*scope);
        greetings = greetingsProvider.read(*scope);
        ASSERT_TRUE(
            vtest::waitUntil([&] { return autoAnswer->isLoaded() && greetings->isLoaded(); }));
    }

    Greeting greeting(const QString &id, const QString &name, double seconds)
    {
        const QString path = newGreetingPath();
        writeTone(path, seconds);
        return Greeting{id, name, path, std::chrono::milliseconds(qint64(seconds * 1000))};
    }
    /// Clicks the slider at a fraction of its track.
    void slideTo(QQuickItem *slider, double fraction)
    {
        ASSERT_TRUE(slider);
        reveal(slider);
        const qreal left = slider->property("leftPadding").toReal();
        const qreal track = slider->width() - left - slider->property("rightPadding").toReal();
        const QPointF at =
            slider->mapToScene(QPointF(left + fraction * track, slider->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    QString text(const QString &name) { return find(name)->property("text").toString(); }
    GreetingEditForm *form()
    {
        QQuickItem *screen = find(QStringLiteral("greetingEditScreen"));
        return screen ? screen->property("form").value<GreetingEditForm *>() : nullptr;
    }

    // The scope's holders the test checks.
    AutoAnswerNotifier *autoAnswer = nullptr;
    GreetingsNotifier *greetings = nullptr;
};

TEST_F(AnsweringScreens, WithoutGreeting_SwitchOffAndDisabled)
{
    ASSERT_TRUE(load(lineDocument));
    EXPECT_FALSE(find(QStringLiteral("autoAnswerSwitch"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("autoAnswerSwitch"))->property("checked").toBool());
    EXPECT_EQ(text(QStringLiteral("autoAnswerSubtitle")),
              QStringLiteral("Primero grabá o importá una grabación"));
    EXPECT_EQ(texts(find(QStringLiteral("dropdown"), find(QStringLiteral("greetingChoice")))),
              QStringList{QStringLiteral("La general (todavía no hay)")});
    screenshot(QStringLiteral("answering-machine-no-greeting"));
}

TEST_F(AnsweringScreens, Controls_SaveAtOnce_SlidersInTheirSteps)
{
    await(greetings->save(greeting(QStringLiteral("gr-1"), QStringLiteral("Fuera de horario"), 4)));
    await(greetings->save(greeting(QStringLiteral("gr-2"), QStringLiteral("Feriado"), 65)));
    ASSERT_TRUE(load(lineDocument));
    EXPECT_EQ(texts(find(QStringLiteral("dropdown"), find(QStringLiteral("greetingChoice")))),
              (QStringList{QStringLiteral("La general: Fuera de horario (00:04)"),
                           QStringLiteral("Fuera de horario (00:04)"),
                           QStringLiteral("Feriado (01:05)")}));
    EXPECT_EQ(text(QStringLiteral("delayTitle")), QStringLiteral("Si no se atiende en 15 s"));

    // WHEN the switch is turned on THEN it saves enabled, answering after the delay
    click(find(QStringLiteral("autoAnswerSwitch")));
    ASSERT_TRUE(vtest::waitUntil([&] { return autoAnswer->of(QStringLiteral("l1")).enabled; }));
    EXPECT_EQ(text(QStringLiteral("autoAnswerSubtitle")), QStringLiteral("Sí: atiende a los 15 s"));

    // WHEN the delay slider goes to its left end THEN 0 is stored: at once
    slideTo(find(QStringLiteral("delaySlider")), 0.0);
    ASSERT_TRUE(
        vtest::waitUntil([&] { return autoAnswer->of(QStringLiteral("l1")).delaySeconds == 0; }));
    EXPECT_EQ(text(QStringLiteral("delayTitle")), QStringLiteral("Al instante, sin dejar sonar"));
    EXPECT_EQ(text(QStringLiteral("autoAnswerSubtitle")),
              QStringLiteral("Sí: atiende al instante"));
    // AND at its right end 60; halfway 30; a third of the way snaps to a step of 5 (20)
    for (const auto &[fraction, expected] : {std::pair{1.0, 60}, {0.5, 30}, {0.34, 20}}) {
        slideTo(find(QStringLiteral("delaySlider")), fraction);
        EXPECT_TRUE(vtest::waitUntil([&] {
            return autoAnswer->of(QStringLiteral("l1")).delaySeconds == expected;
        })) << fraction
            << " gave " << autoAnswer->of(QStringLiteral("l1")).delaySeconds;
    }

    // WHEN a greeting of its own is chosen THEN its id is stored; the general entry clears it
    pick(find(QStringLiteral("dropdown"), find(QStringLiteral("greetingChoice"))),
         QStringLiteral("Feriado (01:05)"));
    EXPECT_EQ(autoAnswer->of(QStringLiteral("l1")).greetingId,
              std::optional<QString>(QStringLiteral("gr-2")));
    EXPECT_EQ(find(QStringLiteral("lineGreetingPlay"))->property("path").toString(),
              greetings->state().byId(QStringLiteral("gr-2"))->path);

    // The recording length shows only while "record" is chosen, from 15 to 300 s in 15 s steps
    EXPECT_FALSE(find(QStringLiteral("maxRecordSlider")));
    click(find(QStringLiteral("after_record")));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return autoAnswer->of(QStringLiteral("l1")).after == AfterMessage::record; }));
    ASSERT_TRUE(find(QStringLiteral("maxRecordSlider")));
    EXPECT_EQ(find(QStringLiteral("maxRecordSlider"))->property("from").toInt(), 15);
    EXPECT_EQ(find(QStringLiteral("maxRecordSlider"))->property("to").toInt(), 300);
    for (const auto &[fraction, expected] : {std::pair{1.0, 300}, {0.0, 15}, {0.5, 165}}) {
        slideTo(find(QStringLiteral("maxRecordSlider")), fraction);
        EXPECT_TRUE(vtest::waitUntil([&] {
            return autoAnswer->of(QStringLiteral("l1")).maxRecordSeconds == expected;
        })) << fraction
            << " gave " << autoAnswer->of(QStringLiteral("l1")).maxRecordSeconds;
    }
    EXPECT_EQ(text(QStringLiteral("maxRecordTitle")), QStringLiteral("Grabar hasta 165 s"));
    screenshot(QStringLiteral("answering-machine-screen"));
    click(find(QStringLiteral("after_keepOpen")));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return autoAnswer->of(QStringLiteral("l1")).after == AfterMessage::keepOpen; }));
    EXPECT_FALSE(find(QStringLiteral("maxRecordSlider")));

    pick(find(QStringLiteral("dropdown"), find(QStringLiteral("greetingChoice"))),
         QStringLiteral("La general: Fuera de horario (00:04)"));
    EXPECT_EQ(autoAnswer->of(QStringLiteral("l1")).greetingId, std::nullopt);
    // Every change kept the others
    EXPECT_TRUE(autoAnswer->of(QStringLiteral("l1")).enabled);
    EXPECT_EQ(autoAnswer->of(QStringLiteral("l1")).maxRecordSeconds, 165);
}

// GIVEN a line's answering machine with a greeting WHEN "Grabar nueva", "Administrar
// grabaciones" and then the library's card are opened THEN each screen gets the player the
// line's screen was given: the card plays the greeting, and so does the editor it opens.
TEST_F(AnsweringScreens, LineScreen_HandsThePlayerOnToTheScreensItOpens)
{
    await(greetings->save(greeting(QStringLiteral("gr-1"), QStringLiteral("Fuera de horario"), 4)));
    const QString file = greetings->state().byId(QStringLiteral("gr-1"))->path;
    ASSERT_TRUE(load(lineDocument));
    ASSERT_TRUE(find(QStringLiteral("lineGreetingPlay")));
    EXPECT_EQ(find(QStringLiteral("lineGreetingPlay"))->property("path").toString(), file);

    // A new greeting's editor has the player, hidden until there is audio to play.
    click(find(QStringLiteral("recordNewGreeting")));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("greetingEditScreen")) != nullptr; }));
    EXPECT_TRUE(
        find(QStringLiteral("greetingEditScreen"))->property("playButton").value<QObject *>());
    click(find(QStringLiteral("stackLeading")));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("greetingEditScreen")) == nullptr; }));

    click(find(QStringLiteral("manageGreetings")));
    ASSERT_TRUE(vtest::waitUntil([&] { return find(QStringLiteral("greetingCard")) != nullptr; }));
    QQuickItem *cardPlay =
        find(QStringLiteral("audioPlayIcon"), find(QStringLiteral("greetingCard")));
    ASSERT_TRUE(cardPlay) << "the library's card shows the greeting's player";
    EXPECT_EQ(cardPlay->parentItem()->property("path").toString(), file);

    click(find(QStringLiteral("greetingTitle"), find(QStringLiteral("greetingCard"))));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("greetingEditScreen")) != nullptr; }));
    ASSERT_TRUE(vtest::waitUntil([&] { return find(QStringLiteral("greetingPlay")) != nullptr; }))
        << "the editor of a greeting with audio shows its player";
    EXPECT_EQ(find(QStringLiteral("greetingPlay"))->property("path").toString(), file);
    EXPECT_EQ(find(QStringLiteral("greetingPlay"))->property("withLabel").toBool(), true);
}

TEST_F(AnsweringScreens, Library_DetailsGeneralAndDeleteWithThePluralQuestion)
{
    // GIVEN the general greeting and one that two lines use as their own
    await(greetings->save(greeting(QStringLiteral("gr-1"), QStringLiteral("Fuera de horario"), 4)));
    await(greetings->save(greeting(QStringLiteral("gr-2"), QStringLiteral("Feriado"), 65)));
    for (const QString &line : {QStringLiteral("l1"), QStringLiteral("l2")})
        await(autoAnswer->save(line,
                               AutoAnswerConfig{}.copyWith(true, std::nullopt, std::nullopt,
                                                           std::nullopt, QStringLiteral("gr-2"))));
    ASSERT_TRUE(load(libraryDocument));
    const QList<QQuickItem *> details = findAll(QStringLiteral("greetingDetail"));
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0]->property("text").toString(), QStringLiteral("00:04 · General"));
    EXPECT_EQ(details[1]->property("text").toString(),
              QStringLiteral("01:05 · propia de 2 líneas"));
    EXPECT_EQ(findAll(QStringLiteral("makeGeneral")).size(), 1);
    screenshot(QStringLiteral("greetings-screen"));

    // WHEN the second is deleted THEN the question counts its lines, and both fall back
    const QString file = greetings->state().byId(QStringLiteral("gr-2"))->path;
    click(findAll(QStringLiteral("deleteGreeting"))[1]);
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("confirmDeleteGreeting")) != nullptr; }));
    screenshot(QStringLiteral("greetings-delete-question"));
    click(find(QStringLiteral("confirmDeleteGreeting")));
    ASSERT_TRUE(vtest::waitUntil([&] { return greetings->state().greetings.size() == 1; }));
    EXPECT_EQ(autoAnswer->of(QStringLiteral("l1")).greetingId, std::nullopt);
    EXPECT_EQ(autoAnswer->of(QStringLiteral("l2")).greetingId, std::nullopt);
    EXPECT_TRUE(vtest::waitUntil([&] { return !QFileInfo::exists(file); }));
}

TEST_F(AnsweringScreens, GreetingEditor_RecordTwiceSaveKeepsOnlyTheSecond)
{
    ASSERT_TRUE(load(editorDocument));
    ASSERT_TRUE(form());
    EXPECT_EQ(text(QStringLiteral("greetingAudio")), QStringLiteral("Sin audio"));
    EXPECT_FALSE(find(QStringLiteral("saveGreeting"))->isEnabled());

    // WHEN a recording is stopped as soon as sound arrives THEN it is refused as empty
    click(find(QStringLiteral("greetingRecord")));
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->recording(); }, 5000))
        << toast().toStdString();
    EXPECT_EQ(text(QStringLiteral("greetingRecord")), QStringLiteral("Detener"));
    const QString first = form()->created().last();
    ASSERT_TRUE(vtest::waitUntil([&] { return QFileInfo(first).size() > 44; }, 5000));
    click(find(QStringLiteral("greetingRecord")));
    EXPECT_TRUE(waitToast(QStringLiteral("La grabación quedó vacía: probá de nuevo")));
    EXPECT_EQ(text(QStringLiteral("greetingAudio")), QStringLiteral("Sin audio"));

    // WHEN recorded for over a second, twice
    for (int take = 0; take < 2; ++take) {
        // (the button as the last take left it: its label and place settled)
        vtest::waitUntilStill(*window);
        click(find(QStringLiteral("greetingRecord")));
        ASSERT_TRUE(vtest::waitUntil([&] { return form()->recording(); }, 5000))
            << take << ": " << toast().toStdString();
        EXPECT_TRUE(
            text(QStringLiteral("greetingAudio")).startsWith(QStringLiteral("Grabando… 00:0")));
        // The operator speaks for a little over a second.
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                return text(QStringLiteral("greetingAudio")) == QStringLiteral("Grabando… 00:01");
            },
            5000));
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return form()->audioText() == QStringLiteral("Grabando… 00:01"); }, 5000));
        click(find(QStringLiteral("greetingRecord")));
        // The take becomes the screen's audio once the engine has closed its file.
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return !form()->recording() && form()->path() == form()->created().last(); },
            5000));
    }
    EXPECT_EQ(text(QStringLiteral("greetingRecord")), QStringLiteral("Volver a grabar"));
    EXPECT_EQ(text(QStringLiteral("greetingAudio")), QStringLiteral("Audio de 00:01"));
    const QStringList made = form()->created();
    ASSERT_EQ(made.size(), 3);
    const QString kept = form()->path();
    EXPECT_EQ(kept, made.last());

    // WHEN named and saved THEN it is the library's greeting (the general one, being the first)
    find(QStringLiteral("greetingNameInput"))
        ->setProperty("text", QStringLiteral(" Fuera de horario "));
    settle();
    click(find(QStringLiteral("saveGreeting")));
    EXPECT_TRUE(waitToast(QStringLiteral("Guardada: Fuera de horario")));
    ASSERT_EQ(greetings->state().greetings.size(), 1);
    const Greeting saved = greetings->state().greetings.first();
    EXPECT_TRUE(saved.id.startsWith(QStringLiteral("gr-")));
    EXPECT_EQ(saved.name, QStringLiteral("Fuera de horario"));
    EXPECT_EQ(saved.path, kept);
    EXPECT_GE(saved.duration.count(), 1000);
    EXPECT_EQ(greetings->state().generalId, std::optional<QString>(saved.id));
    EXPECT_EQ(root->property("savedId").toString(), saved.id);
    // AND once the editor is gone only the saved file stays
    root->setProperty("editorShown", false);
    settle();
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(made[0]));
    EXPECT_FALSE(QFileInfo::exists(made[1]));
}

TEST_F(AnsweringScreens, GreetingEditor_ImportNamesFromTheFile_UnsavedCopyDeletedOnClose)
{
    ASSERT_TRUE(load(editorDocument));
    // WHEN a file that is not a WAV is imported THEN it is refused
    QFile bad(dir.path() + QStringLiteral("/nota.WAV"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("RIFX....WAVE");
    bad.close();
    user->pick = bad.fileName();
    click(find(QStringLiteral("greetingImport")));
    EXPECT_TRUE(waitToast(QStringLiteral("El archivo no es un WAV")));
    EXPECT_EQ(text(QStringLiteral("greetingAudio")), QStringLiteral("Sin audio"));

    // WHEN a WAV whose name ends in capitals is imported into an unnamed greeting
    user->pick = writeTone(dir.path() + QStringLiteral("/Feriado largo.WAV"), 2.5);
    click(find(QStringLiteral("greetingImport")));
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->hasAudio(); }));
    // THEN its name fills the field and its length the audio row; the copy lives in the folder
    EXPECT_EQ(find(QStringLiteral("greetingNameInput"))->property("text").toString(),
              QStringLiteral("Feriado largo"));
    EXPECT_EQ(text(QStringLiteral("greetingAudio")), QStringLiteral("Audio de 00:02"));
    const QString copy = form()->path();
    EXPECT_TRUE(isInsideAudioDir(copy));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(find(QStringLiteral("saveGreeting"))->isEnabled());
    screenshot(QStringLiteral("greeting-editor"));

    // WHEN the editor closes unsaved THEN the copy is deleted and nothing is stored
    root->setProperty("editorShown", false);
    settle();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(greetings->state().greetings.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(user->pick)) << "the user's own file stays";
}

TEST_F(AnsweringScreens, GreetingEditor_EditingOnlyTheNameKeepsTheFile)
{
    await(greetings->save(greeting(QStringLiteral("gr-1"), QStringLiteral("Viejo"), 1.5)));
    const QString file = greetings->state().greetings.first().path;
    ASSERT_TRUE(load(editorDocument));
    root->setProperty("greetingId", QStringLiteral("gr-1"));
    root->setProperty("editorShown", false);
    root->setProperty("editorShown", true);
    settle();
    ASSERT_TRUE(vtest::waitUntil([&] { return form() && form()->hasAudio(); }));
    EXPECT_EQ(find(QStringLiteral("greetingEditScreen"))->property("title").toString(),
              QStringLiteral("Editar grabación"));
    find(QStringLiteral("greetingNameInput"))->setProperty("text", QStringLiteral("Nuevo"));
    settle();
    click(find(QStringLiteral("saveGreeting")));
    EXPECT_TRUE(waitToast(QStringLiteral("Guardada: Nuevo")));
    root->setProperty("editorShown", false);
    settle();
    EXPECT_EQ(greetings->state().greetings.first().name, QStringLiteral("Nuevo"));
    EXPECT_TRUE(QFileInfo::exists(file));
}

} // namespace
