#include "features/audio/data/audio_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_TRUE(audioDir().endsWith("/audio"));
    const QString first = newGreetingPath();
    EXPECT_TRUE(first.startsWith(audioDir() + "/grabaciones/"));
    EXPECT_TRUE(first.endsWith(".wav"));
    EXPECT_NE(first, newGreetingPath());
    EXPECT_EQ(voiceMessagePathFor("abc-1"), audioDir() + "/mensajes/abc-1.wav");
    // A call id cannot lead the path out of the messages' folder.
    for (const char *id : {"../../x", "a/b", "..", ""}) {
        SCOPED_TRACE(id);
        const QString path = voiceMessagePathFor(QString::fromLatin1(id));
        EXPECT_EQ(QFileInfo(path).absolutePath(), audioDir() + "/mensajes");
    }
}

TEST(AudioFiles, CopyListAndDelete_OnlyInsideTheAudioFolder)
{
    QTemporaryDir outside;
    const QString source = outside.path() + "/source.wav";
    write(source, "RIFF....WAVE");
    const QString copied = copyAudioFile(source, audioDir() + "/timbres/1-a.wav");
    EXPECT_TRUE(audioFileExists(copied));
    copyAudioFile(source, audioDir() + "/timbres/0-b.wav");
    EXPECT_EQ(listAudioFiles(audioDir() + "/timbres"),
              (QStringList{audioDir() + "/timbres/0-b.wav", audioDir() + "/timbres/1-a.wav"}));
    EXPECT_TRUE(listAudioFiles(audioDir() + "/nada").isEmpty());
    EXPECT_THROW(copyAudioFile(outside.path() + "/missing.wav", audioDir() + "/x.wav"),
                 std::runtime_error);

    // A path outside the audio folder, directly or through "..", is left alone.
    deleteAudioFile(source);
    deleteAudioFile(audioDir() + "/../../" + QDir(audioDir()).relativeFilePath(source));
    EXPECT_TRUE(QFile::exists(source));
    // A link inside the folder is removed as a link; its target stays.
    ASSERT_TRUE(QFile::link(source, audioDir() + "/mensajes-link.wav"));
    deleteAudioFile(audioDir() + "/mensajes-link.wav");
    EXPECT_FALSE(QFileInfo(audioDir() + "/mensajes-link.wav").isSymLink());
    EXPECT_TRUE(QFile::exists(source));
    // A folder inside that links outside does not count as inside.
    ASSERT_TRUE(QFile::link(outside.path(), audioDir() + "/fuera"));
    deleteAudioFile(audioDir() + "/fuera/source.wav");
    EXPECT_TRUE(QFile::exists(source));

    deleteAudioFile(copied);
    EXPECT_FALSE(audioFileExists(copied));
    deleteAudioFile(copied); // already gone: no error
}
