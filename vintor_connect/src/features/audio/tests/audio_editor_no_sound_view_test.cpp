// The profile editor where the sound system fails the user, as a person sees it: a SIP stack
// that cannot be loaded (the device list cannot be read) and a desktop without a sound server
// (the microphone records nothing), over the real engine in an offscreen window.
#include "audio_view_world.h"

#include "features/audio/domain/audio_choices.h"
#include "features/audio/presentation/audio_profile_edit_form.h"

#include <QScopeGuard>

using namespace vintor;

namespace {

const QByteArray editorDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Audio
Rectangle {
    color: Theme.pageBackground
    MorvaneStackScreen {
        anchors.fill: parent
        title: "Perfiles"
        child: AudioProfileEditScreen {}
    }
    MorvaneToastHost {}
}
)";

/// The audio world without its sound server: the engine finds only the system's ALSA device.
class EditorWithoutSound : public audio_world::AudioViewWorld
{
protected:
    static void SetUpTestSuite() {}

    AudioProfileEditForm *form()
    {
        QQuickItem *screen = find(QStringLiteral("audioProfileEditScreen"));
        return screen ? screen->property("form").value<AudioProfileEditForm *>() : nullptr;
    }
    QString textOf(const QString &name)
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
};

// GIVEN a SIP stack that cannot be loaded WHEN the editor opens THEN the device list's reading
// ends with its error in the window, not a progress bar that turns for ever; WHEN the stack is
// back and "Buscar de nuevo" is clicked THEN the progress shows at once and the devices come.
TEST_F(EditorWithoutSound, DevicesUnreadable_ErrorShown_RescanShowsProgressThenDevices)
{
    QTemporaryDir noLibraries;
    qputenv("VINTOR_LINPHONE_FRAMEWORKS", noLibraries.path().toLocal8Bit());
    auto restore = qScopeGuard([] { qunsetenv("VINTOR_LINPHONE_FRAMEWORKS"); });
    ASSERT_TRUE(load(editorDocument));

    ASSERT_TRUE(vtest::waitUntil([&] { return find(QStringLiteral("devicesError")); }, 10000))
        << "still loading: " << (find(QStringLiteral("devicesLoading")) != nullptr);
    EXPECT_TRUE(textOf(QStringLiteral("devicesError"))
                    .startsWith(QStringLiteral("No se pudieron leer los dispositivos: "
                                               "No se pudo cargar liblinphone: ")))
        << textOf(QStringLiteral("devicesError")).toStdString();
    EXPECT_EQ(find(QStringLiteral("devicesLoading")), nullptr);
    EXPECT_EQ(texts(find(QStringLiteral("dropdown"), find(QStringLiteral("microphonePicker")))),
              QStringList{QStringLiteral("Del sistema")});
    screenshot(QStringLiteral("audio-profile-editor-devices-unreadable"));

    restore.dismiss();
    qunsetenv("VINTOR_LINPHONE_FRAMEWORKS");
    click(find(QStringLiteral("rescanDevices")));
    // The reading is under way from the click on: loading the SIP stack takes a while.
    EXPECT_NE(find(QStringLiteral("devicesLoading")), nullptr);
    EXPECT_EQ(find(QStringLiteral("devicesError")), nullptr);
    window->grabWindow().save(QDir(QStringLiteral(VINTOR_SCREENSHOT_DIR))
                                  .filePath(QStringLiteral("audio-profile-editor-rescanning.png")));
    ASSERT_TRUE(vtest::waitUntil([&] { return !form()->devicesLoading(); }, 20000));
    EXPECT_EQ(find(QStringLiteral("devicesLoading")), nullptr);
    EXPECT_EQ(find(QStringLiteral("devicesError")), nullptr);
    QStringList expected{QStringLiteral("Del sistema")};
    for (const AudioDevice &device : engineDevices())
        if (device.canRecord())
            expected << deviceLabel(device.name());
    EXPECT_EQ(texts(find(QStringLiteral("dropdown"), find(QStringLiteral("microphonePicker")))),
              expected);
}

// GIVEN no sound server, so that the microphone records nothing WHEN the microphone test runs
// and is stopped THEN the editor shows the test with its length of zero and no error.
TEST_F(EditorWithoutSound, MicrophoneRecordsNothing_TestShownWithItsLengthOfZero)
{
    ASSERT_TRUE(load(editorDocument));
    ASSERT_TRUE(vtest::waitUntil([&] { return form() && !form()->devicesLoading(); }, 20000));
    click(find(QStringLiteral("micTest")));
    ASSERT_TRUE(vtest::waitUntil([&] { return form()->recording(); }, 5000))
        << toast().toStdString();
    click(find(QStringLiteral("micTest")));

    ASSERT_TRUE(vtest::waitUntil([&] { return form()->hasTest(); }, 5000)) << toast().toStdString();
    EXPECT_FALSE(form()->recording());
    EXPECT_EQ(textOf(QStringLiteral("micTestText")),
              QStringLiteral("Prueba de 0.0 s: escuchala con ▶ en la salida"));
    EXPECT_EQ(toast(), QString());
    screenshot(QStringLiteral("audio-profile-editor-silent-test"));
}

} // namespace
