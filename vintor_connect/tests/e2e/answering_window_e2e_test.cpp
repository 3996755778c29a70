// The answering machine set up in the real program's window: on a fresh profile a line is made
// in its editor and registers at a local Kamailio; the row's "Contestador" leads to the line's
// answering machine, where a greeting is imported through the program's own file dialog and
// the machine is set to answer at once and record; the row's "Contestador" then switches it
// on. A sipp caller on that line hears the greeting in the RTP it receives, talks and hangs up,
// and its message shows in the history with its length and plays from there. Real clicks and
// keys (xdotool) on Xvfb; the program's sound devices are PulseAudio null devices.
#include "program_window_fixture.h"

#include "features/audio/data/audio_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <vtest/caller_media.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/sound_samples.h>

using namespace vintor_e2e;

namespace {

// Where things are in the 1440x900 window with the drawer docked and one line in the list.
constexpr QPoint saveAndRegister(1050, 837);
constexpr QPoint answeringMachineOnRow(1235, 245); // the row's third action button
constexpr QPoint backArrow(282, 79);               // of a side screen
// The answering-machine screen, its column at the top.
constexpr QPoint recordNewGreeting(643, 632);
constexpr QPoint delaySliderStart(558, 428);
// The same screen scrolled to its end.
constexpr QPoint recordTheCallerChoice(726, 804);
// The greeting editor.
constexpr QPoint importWav(785, 347);
constexpr QPoint saveGreeting(1093, 405);
// The history: its details switch, then the play button of the call's card with details shown.
constexpr QPoint historyDetailsSwitch(1298, 123);
constexpr QPoint playMessageOnCard(1230, 241);

bool sox(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("sox"), args);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

QStringList wavFilesIn(const QString &folder)
{
    QStringList paths;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
        paths << folder + QLatin1Char('/') + name;
    return paths;
}

/// The seconds of sound in a 16-bit PCM WAV file.
double wavSeconds(const QString &path)
{
    int rate = 0;
    const QList<float> samples = vtest::wavSamples(path, &rate);
    return rate > 0 ? double(samples.size()) / rate : 0;
}

} // namespace

/// The program in its window, with sound devices of its own: a headless PulseAudio with null
/// sinks and a null source, reached through PULSE_SERVER (the program inherits it).
class AnsweringWindowEndToEnd : public ProgramWindowTest
{
protected:
    /// The program's visible top-level window whose title holds `title`; empty when none.
    [[nodiscard]] QString programWindowTitled(const QString &title) const
    {
        return _display
            .xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                      QString::number(_program.pid()), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), title})
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    }
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        QDir(_folder.path()).mkpath(QStringLiteral("pulse"));
        ASSERT_TRUE(_pulse.start()) << _pulse.log().toStdString();
        qputenv("PULSE_SERVER", _pulse.serverAddress().toUtf8());
    }
    void TearDown() override
    {
        ProgramWindowTest::TearDown();
        _pulse.stop();
        qunsetenv("PULSE_SERVER");
    }
    /// What the program has stored under `key` in its settings, read from its database as it
    /// is now (an empty object when nothing is there).
    QJsonObject stored(const QString &key) const
    {
        const QString folder = appDataDir() + QStringLiteral("/databases");
        const QStringList databases =
            QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
        for (const QString &database : databases) {
            QProcess sqlite;
            sqlite.start(
                QStringLiteral("sqlite3"),
                {QStringLiteral("-readonly"), folder + QLatin1Char('/') + database,
                 QStringLiteral("SELECT value FROM morvane_settings WHERE key = '%1';").arg(key)});
            sqlite.waitForFinished(5000);
            // The value is the object's JSON text stored as a JSON string.
            const QJsonArray value =
                QJsonDocument::fromJson("[" + sqlite.readAllStandardOutput().trimmed() + "]")
                    .array();
            if (value.at(0).isObject())
                return value.at(0).toObject();
            if (value.at(0).isString())
                return QJsonDocument::fromJson(value.at(0).toString().toUtf8()).object();
        }
        return {};
    }

    vtest::PulseAudioServer _pulse{_folder.path() + QStringLiteral("/pulse")};
};

TEST_F(AnsweringWindowEndToEnd, GreetingImportedAndChosenInTheWindow_CallerHearsItAndLeavesAMessage)
{
    // GIVEN a greeting on disk: one and a half seconds of an 880 Hz tone, its name in capitals
    const QString greetingFile = _folder.filePath(QStringLiteral("Bienvenida.WAV"));
    ASSERT_TRUE(
        sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
             QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
             greetingFile, QStringLiteral("synth"), QStringLiteral("1.5"), QStringLiteral("sine"),
             QStringLiteral("880"), QStringLiteral("vol"), QStringLiteral("0.5")}));
    // AND the program on a fresh profile with a line made in its editor and registered
    startProgram();
    if (HasFatalFailure())
        return;
    makeCentralForTheRegistrar();
    typeLine(QStringLiteral("201"));
    click(saveAndRegister.x(), saveAndRegister.y());
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return _registrar->registeredUsers().contains(QStringLiteral("201")); }, 20000))
        << fileText(programLog()).toStdString();
    _display.waitForStill(500, 5000);

    // WHEN the operator presses the row's "Contestador" while there is no greeting yet
    click(answeringMachineOnRow.x(), answeringMachineOnRow.y());
    // THEN the line's answering machine opens, its switch off until there is a greeting
    screenshot(QStringLiteral("e2e_answering_machine_without_greeting"));
    // WHEN the operator presses "Grabar nueva", then "Importar WAV…"
    click(recordNewGreeting.x(), recordNewGreeting.y());
    click(importWav.x(), importWav.y());
    // THEN the program's own file dialog opens
    QString dialog;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            dialog = programWindowTitled(QStringLiteral("una grabaci"));
            return !dialog.isEmpty();
        },
        10000))
        << fileText(programLog()).toStdString();
    // AND typing the file's path into it and Return imports the file into the audio folder
    typeText(greetingFile);
    screenshot(QStringLiteral("e2e_answering_file_dialog"));
    key(QStringLiteral("Return"));
    const QString greetings = audioDir() + QStringLiteral("/grabaciones");
    ASSERT_TRUE(vtest::waitUntil([&] { return wavFilesIn(greetings).size() == 1; }, 5000))
        << wavFilesIn(greetings).join(QLatin1Char(' ')).toStdString();
    const QString greetingCopy = wavFilesIn(greetings).front();
    EXPECT_NEAR(wavSeconds(greetingCopy), 1.5, 0.01);
    screenshot(QStringLiteral("e2e_answering_greeting_imported"));
    // WHEN the operator saves it, back in the answering machine sets it to answer at once and
    // to record the caller's message
    click(saveGreeting.x(), saveGreeting.y());
    click(delaySliderStart.x(), delaySliderStart.y());
    // (the wheel over the screen takes it to its end)
    taken([&] {
        xdo({QStringLiteral("mousemove"), QStringLiteral("850"), QStringLiteral("600")});
        for (int i = 0; i < 15; ++i)
            xdo({QStringLiteral("click"), QStringLiteral("5")});
    });
    click(recordTheCallerChoice.x(), recordTheCallerChoice.y());
    screenshot(QStringLiteral("e2e_answering_machine_set_up"));
    // AND goes back to the lines and presses the row's "Contestador" again
    click(backArrow.x(), backArrow.y());
    click(answeringMachineOnRow.x(), answeringMachineOnRow.y());
    screenshot(QStringLiteral("e2e_answering_machine_on_row"));
    // THEN the greeting is the library's general one, under the file's name less its ending,
    // and the line's answering machine is on, answering at once and recording
    QJsonObject library;
    QJsonObject greeting;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            library = stored(QStringLiteral("vintor_greetings"));
            greeting = library.value(QStringLiteral("greetings")).toArray().at(0).toObject();
            return !greeting.isEmpty();
        },
        5000));
    EXPECT_EQ(greeting.value(QStringLiteral("name")).toString(), QStringLiteral("Bienvenida"));
    EXPECT_EQ(greeting.value(QStringLiteral("path")).toString(), greetingCopy);
    EXPECT_EQ(library.value(QStringLiteral("generalId")), greeting.value(QStringLiteral("id")));
    QJsonObject settings;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            const QJsonObject lines = stored(QStringLiteral("vintor_auto_answer"));
            settings = lines.isEmpty() ? QJsonObject() : lines.begin()->toObject();
            return settings.value(QStringLiteral("enabled")).toBool();
        },
        5000))
        << QJsonDocument(settings).toJson().toStdString();
    EXPECT_EQ(settings.value(QStringLiteral("delaySeconds")).toInt(), 0);
    EXPECT_EQ(settings.value(QStringLiteral("after")).toString(), QStringLiteral("record"));

    // WHEN a caller rings the line, speaks a steady 440 Hz tone for six seconds and hangs up
    vtest::CallerMedia media(440, 0.5);
    ASSERT_TRUE(media.start());
    SippPeer caller(_folder.path(), QStringLiteral("caller"));
    ASSERT_TRUE(caller.start(vtest::callerLeavingMessageScenario(
                                 QStringLiteral("201"), _registrar->port(), media.port(), 6000),
                             1, 60));
    int callerExit = -1;
    ASSERT_TRUE(vtest::waitUntil([&] { return caller.exited(&callerExit); }, 30000))
        << caller.log().toStdString() << fileText(programLog()).toStdString();
    EXPECT_EQ(callerExit, 0) << caller.log().toStdString();
    // THEN the caller heard the greeting: its one and a half seconds of 880 Hz
    EXPECT_NEAR(vtest::loudSeconds(media.received(), 8000), 1.5, 0.3);
    EXPECT_NEAR(vtest::toneFrequency(media.received(), 8000), 880, 40);
    // AND its message is stored, unheard, with the length of its recording in the messages'
    // folder, which holds the caller's tone
    QJsonObject message;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            message = stored(QStringLiteral("vintor_voice_messages"))
                          .value(QStringLiteral("messages"))
                          .toArray()
                          .at(0)
                          .toObject();
            return !message.isEmpty();
        },
        10000))
        << fileText(programLog()).toStdString();
    EXPECT_EQ(message.value(QStringLiteral("remoteUser")).toString(), QStringLiteral("caller"));
    EXPECT_FALSE(message.value(QStringLiteral("heard")).toBool());
    const QString recording = message.value(QStringLiteral("path")).toString();
    EXPECT_EQ(recording, voiceMessagePathFor(message.value(QStringLiteral("id")).toString()));
    const double seconds = message.value(QStringLiteral("durationMs")).toDouble() / 1000;
    EXPECT_GT(seconds, 3.0);
    EXPECT_LT(seconds, 6.0);
    EXPECT_NEAR(wavSeconds(recording), seconds, 0.6);
    int rate = 0;
    const QList<float> samples = vtest::wavSamples(recording, &rate);
    EXPECT_NEAR(vtest::toneFrequency(samples, rate), 440, 30);

    // WHEN the operator opens the history with Ctrl+4 and shows its details
    key(QStringLiteral("ctrl+4"));
    click(historyDetailsSwitch.x(), historyDetailsSwitch.y());
    // THEN the call is there with its message and the message's length
    screenshot(QStringLiteral("e2e_answering_voice_message_in_history"));
    // WHEN the operator plays the message from the call's card
    // (once what the ended call played, its end tone among it, has finished)
    ASSERT_TRUE(vtest::waitUntil([&] { return _pulse.playbackStreams().isEmpty(); }, 10000))
        << _pulse.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).toStdString();
    xdo({QStringLiteral("mousemove"), QString::number(playMessageOnCard.x()),
         QString::number(playMessageOnCard.y()), QStringLiteral("click"), QStringLiteral("1")});
    // THEN it plays on the program's speaker, and the message is heard from then on
    EXPECT_TRUE(vtest::waitUntil([&] { return !_pulse.playbackStreams().isEmpty(); }, 5000))
        << fileText(programLog()).toStdString();
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            return stored(QStringLiteral("vintor_voice_messages"))
                .value(QStringLiteral("messages"))
                .toArray()
                .at(0)
                .toObject()
                .value(QStringLiteral("heard"))
                .toBool();
        },
        5000));
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_answering_voice_message_playing"));
}
