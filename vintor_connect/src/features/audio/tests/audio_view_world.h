#pragma once

// The audio screens' world in a view test: the real liblinphone engine over a private
// PulseAudio with null devices, the holders, QML faces and views' sources behind the screens as
// their features make them over the shipped configuration in a private data folder, the host's
// file-dialog plug-in with a scripted user at the dialog, and the real QML in an offscreen
// window driven with real events. Nothing of the composition root: the program links the audio
// feature and those it shows with it.

#include "scope_world.h"

#include "features/audio/audio.h"
#include "features/audio/presentation/audio_view_sources.h"
#include "fonts/morvane_fonts.h"
#include "linphone_sip_engine.h"
#include "platform/file_dialog_client.h"
#include "toast/morvane_toast.h"

#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/file_dialogs_plugin.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

#include <vtest/await.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/quick_hands.h>
#include <vtest/quick_view.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

namespace audio_world {

using namespace vintor;

/// The user at the file dialog: picks the file it is told to, or cancels.
class DialogUser : public vplugins::FileDialogPresenter
{
public:
    QCoro::Task<vplugins::FileDialogAnswer> show(vplugins::FileDialogRequest request) override
    {
        requests.append(request);
        co_return pick.isEmpty() ? vplugins::FileDialogAnswer::cancelled()
                                 : vplugins::FileDialogAnswer::chosen(pick);
    }
    QList<vplugins::FileDialogRequest> requests;
    QString pick;
};

/// Writes a 16-bit PCM mono WAV of a 440 Hz tone at 8 kHz.
inline QString writeTone(const QString &path, double seconds, double amplitude = 0.5)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int rate = 8000;
    const quint32 samples = quint32(seconds * rate);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(amplitude * 32767 * qSin(2 * M_PI * 440 * i / rate));
    return path;
}

/// One sound server for the whole program: the engine's sound layer keeps its connection to
/// the first server it met for the rest of the process.
class SoundServer : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (pulse)
            pulse->stop();
        pulse.reset();
        folder.reset();
        qunsetenv("PULSE_SERVER");
    }
    static vtest::PulseAudioServer *shared()
    {
        if (!pulse) {
            folder = std::make_unique<QTemporaryDir>();
            pulse = std::make_unique<vtest::PulseAudioServer>(folder->path() +
                                                              QStringLiteral("/pulse"));
            if (!pulse->start())
                return nullptr;
            qputenv("PULSE_SERVER", pulse->serverAddress().toLocal8Bit());
            // As on a desktop, the system's own device ("Del sistema") is the sound server's.
            QFile asound(QDir::homePath() + QStringLiteral("/.asoundrc"));
            if (asound.open(QIODevice::WriteOnly))
                asound.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
        }
        return pulse.get();
    }

private:
    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline std::unique_ptr<vtest::PulseAudioServer> pulse;
};

inline ::testing::Environment *const soundServer =
    ::testing::AddGlobalTestEnvironment(new SoundServer);

class AudioViewWorld : public scope_world::ScopeWorld
{
protected:
    static void SetUpTestSuite()
    {
        pulse = SoundServer::shared();
        ASSERT_TRUE(pulse) << "no sound server";
    }

    void SetUp() override
    {
        user = std::make_shared<DialogUser>();
        registry = std::make_unique<vengine::PluginRegistry>(&messenger);
        vplugins::registerFileDialogsPlugin(
            registry->registrarForPlugin(QStringLiteral("FileDialogsPlugin")), user);
        ScopeWorld::SetUp();
        if (HasFatalFailure())
            return;
        if (MorvaneFonts::shared()->iconFamily().isEmpty())
            MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                            QStringLiteral("Montserrat"),
                                            QStringLiteral("DejaVu Sans Mono"));
        engine = dynamic_cast<LinphoneSipEngine *>(sip);
        ASSERT_TRUE(engine);
        settings = audioSettingsProvider.read(*scope);
        ringtones = ringtoneSettingsProvider.read(*scope);
        ASSERT_TRUE(
            vtest::waitUntil([&] { return settings->isLoaded() && ringtones->isLoaded(); }));
        devices = audioDevicesProvider.read(*scope);
        builtIns = builtInRingtonesProvider.read(*scope);
        custom = customRingtonesProvider.read(*scope);
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = std::make_unique<QQuickWindow>();
    }
    void TearDown() override
    {
        root.reset();
        vtest::releaseScene(window.get());
        window.reset();
        if (sip) {
            vtest::await(sip->stopLocalPlayback());
            vtest::await(sip->dispose());
        }
        engine = nullptr;
        settings = nullptr;
        ringtones = nullptr;
        devices = nullptr;
        builtIns = nullptr;
        custom = nullptr;
        ScopeWorld::TearDown();
        // An outcome the engine still had on its way when it went (the stop of a playback a
        // view asked for as the test ended) is handed to its caller as a queued call, whose
        // continuation calls into the view's QML: it runs now, while this test's QML engine
        // exists, never in the next test after that engine is gone.
        vtest::deliverQueued();
        registry.reset();
    }
    /// The real engine, over the test's sound server.
    std::unique_ptr<SipEngine> makeEngine() override
    {
        return std::make_unique<LinphoneSipEngine>(dir.path() + QStringLiteral("/linphone"),
                                                   dir.path() + QStringLiteral("/logs"));
    }
    /// The screens' file dialogs (which the program's composition makes over the host's
    /// messenger) are the host's plug-in over the test's messenger, with the scripted user at
    /// the dialog.
    void overrideProviders(StateScope &scope) override
    {
        soundFileDialogsProvider.overrideWith(
            scope, std::make_unique<SoundFileDialogs>(SoundFileDialogs{
                       .client = std::make_shared<const FileDialogClient>(&messenger)}));
    }

    QQuickItem *load(const QByteArray &document, QSize size = QSize(1280, 800))
    {
        return vtest::showDocument(qml, *window, root, document,
                                   QUrl(QStringLiteral("qrc:/view_test/Audio.qml")), size);
    }
    void settle() { vtest::settle(*window); }

    QList<QQuickItem *> findAll(const QString &name, QQuickItem *under = nullptr) const
    {
        return vtest::visibleNamed(under ? under : window->contentItem(), name);
    }
    QQuickItem *find(const QString &name, QQuickItem *under = nullptr) const
    {
        const auto all = findAll(name, under);
        return all.isEmpty() ? nullptr : all.first();
    }
    /// Scrolls the item into sight, as a user would.
    void reveal(QQuickItem *item) { vtest::reveal(*window, item); }
    void click(QQuickItem *item) { vtest::click(*window, item, vtest::Scroll::intoSight); }
    /// The dropdown's item texts.
    static QStringList texts(QQuickItem *dropdown)
    {
        QStringList out;
        for (const QVariant &item : dropdown->property("model").toList())
            out.append(item.toMap().value(QStringLiteral("text")).toString());
        return out;
    }
    static QString shown(QQuickItem *dropdown)
    {
        return dropdown->property("currentText").toString();
    }
    /// Opens the dropdown with a click and picks the item with that text with another.
    void pick(QQuickItem *dropdown, const QString &text)
    {
        ASSERT_TRUE(dropdown);
        const int index = int(texts(dropdown).indexOf(text));
        ASSERT_GE(index, 0) << text.toStdString();
        click(dropdown);
        ASSERT_TRUE(vtest::waitUntil([&] {
            auto *popup = dropdown->property("popup").value<QObject *>();
            return popup && popup->property("opened").toBool();
        }));
        // The popup's list: its delegates carry the item texts. It may still be scrolling to
        // the current item, which would move another item under the click.
        vtest::waitUntilStill(*window);
        QQuickItem *target = nullptr;
        ASSERT_TRUE(vtest::waitUntil([&] {
            target = delegateWithText(window->contentItem(), text);
            return target != nullptr;
        })) << text.toStdString();
        click(target);
        ASSERT_TRUE(vtest::waitUntil([&] {
            auto *popup = dropdown->property("popup").value<QObject *>();
            return popup && !popup->property("visible").toBool();
        }));
        settle();
    }
    static QQuickItem *delegateWithText(QQuickItem *item, const QString &text)
    {
        if (item->inherits("QQuickItemDelegate") && item->property("text").toString() == text &&
            item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = delegateWithText(child, text))
                return found;
        }
        return nullptr;
    }
    [[nodiscard]] QString toast() const
    {
        MorvaneToastQueue *queue = MorvaneToast::queueOf(window.get());
        return queue ? queue->message() : QString();
    }
    bool waitToast(const QString &text)
    {
        return vtest::waitUntil([&] { return toast() == text; }, 5000);
    }
    void screenshot(const QString &name)
    {
        vtest::saveScreenshot(*window, QStringLiteral(VINTOR_SCREENSHOT_DIR), name);
    }
    /// True once a playback stream runs on the sink named (description) `sink`.
    bool playingOn(const QString &sink)
    {
        const QString index = pulse->sinkIndex(sink);
        return !index.isEmpty() && pulse->hasStreamOn(index);
    }
    bool anyPlayback() { return !pulse->playbackStreams().isEmpty(); }
    QList<AudioDevice> engineDevices() { return vtest::await(engine->audioDevices()); }
    std::optional<AudioDevice> deviceNamed(const QString &part)
    {
        for (const AudioDevice &d : engineDevices()) {
            if (d.name().contains(part) || d.id().contains(part))
                return d;
        }
        return std::nullopt;
    }

    static inline vtest::PulseAudioServer *pulse = nullptr;
    QTemporaryDir dir;
    std::shared_ptr<DialogUser> user;
    vengine::BinaryMessenger messenger;
    std::unique_ptr<vengine::PluginRegistry> registry;
    // The scope's own, read once it is made: its engine (the real one, in place of the fake
    // engine the world's other tests get) and the audio holders the screens show.
    LinphoneSipEngine *engine = nullptr;
    AudioSettingsNotifier *settings = nullptr;
    RingtoneSettingsNotifier *ringtones = nullptr;
    AudioDevicesNotifier *devices = nullptr;
    BuiltInRingtonesNotifier *builtIns = nullptr;
    CustomRingtonesNotifier *custom = nullptr;
    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> root;
};

} // namespace audio_world

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
