#include "features/audio/data/audio_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace vintor;

namespace {
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(AudioFiles, Layout_UnderTheDataFolder)
{
    EXPECT_TRUE(audioDir().endsWith(QStringLiteral("/audio")));
    const QString first = newGreetingPath();
    EXPECT_TRUE(first.startsWith(audioDir() + QStringLiteral("/grabaciones/")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".wav")));
    EXPECT_NE(first, newGreetingPath());
    EXPECT_EQ(voiceMessagePathFor(QStringLiteral("abc-1")),
              audioDir() + QStringLiteral("/mensajes/abc-1.wav"));
    // A call id cannot lead the path out of the messages' folder.
    for (const char *id : {"../../x", "a/b", "..", ""}) {
        SCOPED_TRACE(id);
        const QString path = voiceMessagePathFor(QString::fromLatin1(id));
        EXPECT_EQ(QFileInfo(path).absolutePath(), audioDir() + QStringLiteral("/mensajes"));
    }
}

TEST(AudioFiles, CopyListAndDelete_OnlyInsideTheAudioFolder)
{
    QTemporaryDir outside;
    const QString source = outside.path() + QStringLiteral("/source.wav");
    write(source, "RIFF....WAVE");
    const QString copied = copyAudioFile(source, audioDir() + QStringLiteral("/timbres/1-a.wav"));
    EXPECT_TRUE(audioFileExists(copied));
    copyAudioFile(source, audioDir() + QStringLiteral("/timbres/0-b.wav"));
    EXPECT_EQ(listAudioFiles(audioDir() + QStringLiteral("/timbres")),
              (QStringList{audioDir() + QStringLiteral("/timbres/0-b.wav"),
                           audioDir() + QStringLiteral("/timbres/1-a.wav")}));
    EXPECT_TRUE(listAudioFiles(audioDir() + QStringLiteral("/nada")).isEmpty());
    EXPECT_THROW(copyAudioFile(outside.path() + QStringLiteral("/missing.wav"),
                               audioDir() + QStringLiteral("/x.wav")),
                 std::runtime_error);

    // A path outside the audio folder, directly or through "..", is left alone.
    deleteAudioFile(source);
    deleteAudioFile(audioDir() + QStringLiteral("/../../") +
                    QDir(audioDir()).relativeFilePath(source));
    EXPECT_TRUE(QFile::exists(source));
    // A link inside the folder is removed as a link; its target stays.
    ASSERT_TRUE(QFile::link(source, audioDir() + QStringLiteral("/mensajes-link.wav")));
    deleteAudioFile(audioDir() + QStringLiteral("/mensajes-link.wav"));
    EXPECT_FALSE(QFileInfo(audioDir() + QStringLiteral("/mensajes-link.wav")).isSymLink());
    EXPECT_TRUE(QFile::exists(source));
    // A folder inside that links outside does not count as inside.
    ASSERT_TRUE(QFile::link(outside.path(), audioDir() + QStringLiteral("/fuera")));
    deleteAudioFile(audioDir() + QStringLiteral("/fuera/source.wav"));
    EXPECT_TRUE(QFile::exists(source));

    deleteAudioFile(copied);
    EXPECT_FALSE(audioFileExists(copied));
    deleteAudioFile(copied); // already gone: no error
}

TEST(AudioFiles, VoiceMessagePaths_HostileCallIds_OneBoundedNamePerId)
{
    // An engine's call id keeps the name it always had.
    EXPECT_EQ(voiceMessagePathFor(QStringLiteral("lp-1714060800123-7")),
              audioDir() + QStringLiteral("/mensajes/lp-1714060800123-7.wav"));
    EXPECT_EQ(voiceMessagePathFor(QStringLiteral("abc.def@pbx+1")),
              audioDir() + QStringLiteral("/mensajes/abc.def@pbx+1.wav"));
    const QString longX(300, QLatin1Char('x'));
    const QStringList ids{
        QStringLiteral("a/b"),
        QStringLiteral("a%2Fb"),
        QStringLiteral("~a%2Fb"),
        QStringLiteral(".."),
        QStringLiteral("%2E%2E"),
        QStringLiteral("~%2E%2E"),
        QStringLiteral("."),
        QStringLiteral("%2E"),
        QStringLiteral(""),
        QStringLiteral("~"),
        QStringLiteral("a\\b"),
        QStringLiteral("a%5Cb"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("a%00b"),
        QStringLiteral(".hidden"),
        QStringLiteral("~.hidden"),
        QStringLiteral("con espacio"),
        QStringLiteral("línea\nnueva"),
        QStringLiteral("Ñandú"),
        QStringLiteral("~7E"),
        longX,
        longX + QStringLiteral("y"),
        QString(300, QChar(0x00E9)),
        QString(120, QLatin1Char('%')),
        QString(200, QLatin1Char('a')),
        QString(201, QLatin1Char('a')),
    };
    QSet<QString> names;
    for (const QString &id : ids) {
        SCOPED_TRACE(id.left(40).toStdString());
        const QString path = voiceMessagePathFor(id);
        const QFileInfo info(path);
        // Always one file directly in "mensajes/", with a name a file system takes.
        EXPECT_EQ(info.absolutePath(), audioDir() + QStringLiteral("/mensajes"));
        EXPECT_LE(info.fileName().toUtf8().size(), 255);
        EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".wav")));
        EXPECT_FALSE(info.fileName().contains(QChar(0)));
        names.insert(info.fileName());
        // And the recording can really be written there.
        QDir().mkpath(info.absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        file.write("RIFF");
    }
    // No two ids share a file.
    EXPECT_EQ(names.size(), ids.size());
    EXPECT_EQ(listAudioFiles(audioDir() + QStringLiteral("/mensajes")).size(), ids.size());
    // The same id always gives the same name.
    EXPECT_EQ(voiceMessagePathFor(longX), voiceMessagePathFor(QString(300, QLatin1Char('x'))));
}

namespace {

/// Runs `work` on a thread of its own; false when it has not returned within 5 s. A reader
/// then left waiting on `fifo` is let go, so that the thread can end.
bool returnsPromptly(const std::function<void()> &work, const QString &fifo)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread runner([&] {
        work();
        done.set_value();
    });
    const bool prompt = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    runner.join();
    return prompt;
}

} // namespace

TEST(AudioFiles, ReadAndCopy_FilesThatAreNoRegularFile_RefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + QStringLiteral("/fifo.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, dir.path() + QStringLiteral("/link-to-fifo.wav")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/folder.wav")));
    struct Case
    {
        const char *what;
        QString path;
        QString why;
    };
    const Case cases[] = {
        {"missing", dir.path() + QStringLiteral("/none.wav"),
         QStringLiteral("No existe el archivo ")},
        {"empty path", QString(), QStringLiteral("No existe el archivo ")},
        {"a folder", dir.path() + QStringLiteral("/folder.wav"),
         QStringLiteral("No es un archivo común: ")},
        {"a FIFO", fifo, QStringLiteral("No es un archivo común: ")},
        {"a link to a FIFO", dir.path() + QStringLiteral("/link-to-fifo.wav"),
         QStringLiteral("No es un archivo común: ")},
        {"a character device", QStringLiteral("/dev/zero"),
         QStringLiteral("No es un archivo común: ")},
        {"the null device", QStringLiteral("/dev/null"),
         QStringLiteral("No es un archivo común: ")},
    };
    const QString target = audioDir() + QStringLiteral("/timbres/copia.wav");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // WHEN the file is read THEN it is refused at once, saying why
        std::optional<AudioFileBytes> read;
        QString why;
        ASSERT_TRUE(returnsPromptly([&] { read = AudioFileBytes::open(c.path, &why); }, fifo));
        EXPECT_FALSE(read);
        EXPECT_TRUE(why.startsWith(c.why)) << why.toStdString();
        EXPECT_FALSE(readAudioFile(c.path));
        // WHEN it is copied into the audio folder THEN the copy fails at once, leaving nothing
        bool threw = false;
        ASSERT_TRUE(returnsPromptly(
            [&] {
                try {
                    copyAudioFile(c.path, target);
                } catch (const std::runtime_error &) {
                    threw = true;
                }
            },
            fifo));
        EXPECT_TRUE(threw);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
    }
}
