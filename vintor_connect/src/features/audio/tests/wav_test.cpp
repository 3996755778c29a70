/*
 * Checks the readers that take a duration and a row of peaks from WAV bytes, and the opener that
 * hands them a file's contents. Small builders assemble chunks bottom-up: numbers and samples
 * become little-endian bytes, a chunk wraps them with its size, and the RIFF header goes around
 * the result. This lets the tests state sizes and rates that contradict the data, while files made
 * by sox give a check independent of the builders. The file tests write to a temporary folder and
 * read back through the opener.
 */
#include "features/audio/data/audio_files.h"
#include "features/audio/domain/wav.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>

using namespace vintor;
using std::chrono::milliseconds;

namespace {

QByteArray u32(quint32 v)
{
    // WAV numbers are little-endian, so the bytes are laid down in that order whatever the host's
    // own order is.
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}
QByteArray u16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

/// A 16-byte "fmt " body: format, channels, rate, byte rate, block align, bits.
QByteArray fmtChunk(quint16 format, quint32 byteRate, quint16 bits)
{
    // The byte rate is passed in rather than worked out from the rate and the bits, so a case can
    // give zero or an inconsistent value. The body has an even 16 bytes, so it needs no pad.
    return "fmt " + u32(16) + u16(format) + u16(1) + u32(8000) + u32(byteRate) + u16(bits / 8) +
           u16(bits);
}
QByteArray chunk(const char *id, const QByteArray &body)
{
    // The stated size leaves the pad byte out: "abc" gives a size of 3 but takes 12 bytes, namely
    // 8 of header, 3 of body and 1 of pad.
    QByteArray c = QByteArray(id) + u32(quint32(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}
QByteArray riff(const QByteArray &chunks)
{
    // The RIFF size counts what follows it, so the 4 bytes of "WAVE" are added to the chunks.
    return "RIFF" + u32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}
QByteArray samples(std::initializer_list<qint16> values)
{
    QByteArray b;
    // The cast keeps the bit pattern, so -32768 is written as the bytes 00 80.
    for (qint16 v : values)
        b += u16(quint16(v));
    return b;
}

/// Makes a file with sox; skips when sox is missing.
QByteArray soxFile(const QString &dir, const QString &name, const QStringList &args)
{
    const QString path = dir + QLatin1Char('/') + name;
    QProcess sox;
    // The format options stand before the output path, so they describe the file written and not
    // the null input "-n". The effect after the path makes half a second of a 440 Hz sine.
    sox.start(QStringLiteral("sox"),
              QStringList{QStringLiteral("-n")} + args + QStringList{path} +
                  QStringList{QStringLiteral("synth"), QStringLiteral("0.5"),
                              QStringLiteral("sine"), QStringLiteral("440")});
    // A sox that does not start, takes over 20 seconds or exits with an error gives empty bytes,
    // which the calling test asserts against.
    if (!sox.waitForFinished(20000) || sox.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(WavReaders, FilesMadeBySox_DurationAndPeaks)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QStringList args;
        milliseconds duration;
        bool hasPeaks;
    };
    // Durations are alike because the tone lasts 0.5 s in each format. Only the 16-bit integer
    // files are expected to have peaks.
    const Case cases[] = {
        {"mono16.wav",
         {QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"),
          QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
          QStringLiteral("signed-integer")},
         milliseconds(500),
         true},
        {"stereo16.wav",
         {QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
          QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
          QStringLiteral("signed-integer")},
         milliseconds(500),
         true},
        {"mono8.wav",
         {QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"),
          QStringLiteral("-b"), QStringLiteral("8"), QStringLiteral("-e"),
          QStringLiteral("unsigned-integer")},
         milliseconds(500),
         false},
        {"mono24.wav",
         {QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
          QStringLiteral("-b"), QStringLiteral("24"), QStringLiteral("-e"),
          QStringLiteral("signed-integer")},
         milliseconds(500),
         false},
        {"float.wav",
         {QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"),
          QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-e"),
          QStringLiteral("floating-point")},
         milliseconds(500),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = soxFile(dir.path(), QString::fromLatin1(c.name), c.args);
        ASSERT_FALSE(bytes.isEmpty()) << "sox could not make the file";
        const auto mapped =
            readAudioFile(dir.path() + QLatin1Char('/') + QString::fromUtf8(c.name));
        ASSERT_TRUE(mapped);
        EXPECT_EQ(wavDuration(mapped->bytes()), c.duration);
        const auto peaks = wavPeaks(mapped->bytes());
        EXPECT_EQ(peaks.has_value(), c.hasPeaks);
        // With 160 buckets over 500 ms, each spans about 3.1 ms, longer than the 2.3 ms cycle of
        // 440 Hz, so a crest falls in each one.
        if (peaks) {
            ASSERT_EQ(peaks->size(), wavPeakCount);
            // A full-scale-ish sine: every bucket holds a loud sample.
            for (double v : *peaks)
                EXPECT_GT(v, 0.9);
        }
    }
}

TEST(WavReaders, HostileAndOddFiles_AnswerNoneOrTheStatedValue)
{
    const QByteArray fmt = fmtChunk(1, 16000, 16);
    // 16000 data bytes at 16000 bytes a second make exactly 1000 ms. The samples start at byte 44:
    // 12 of RIFF header, 24 of "fmt " and 8 of data header.
    const QByteArray good = riff(fmt + chunk("data", QByteArray(16000, '\0')));
    QByteArray truncated = good.left(good.size() / 2);
    // The header is written by hand because chunk() would state the true size. Only 4 bytes
    // follow, 0.25 ms, so the expected duration is a present 0 and not none.
    QByteArray pastEnd = riff(fmt + "data" + u32(0xFFFFFFF0u) + samples({1000, -1000}));
    QByteArray fmtCut = riff(fmt.left(16)); // ends inside the byte rate
    // The chunk's body starts at byte 20. In 32-bit arithmetic 20 + 0xFFFFFFF8 wraps to 12, the
    // same chunk header again, so a walk that wrapped would never end.
    QByteArray noAdvance = riff("JUNK" + u32(0xFFFFFFF8u) + QByteArray(8, 'x'));
    // A reader that missed the pad after the 3-byte body would look for "data" one byte early. The
    // 16 data bytes last 1 ms.
    QByteArray oddBefore = riff(fmt + chunk("LIST", "abc") + chunk("data", QByteArray(16, '\0')));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<milliseconds> duration;
        bool hasPeaks;
    };
    // Durations round down: 15999 bytes are 999.94 ms and give 999, and the truncated file's 7978
    // data bytes give 498. The 11-byte case passes its length because a plain literal would end at
    // the first zero byte. A zero byte rate rules out a duration but not peaks, which do not
    // depend on it.
    const Case cases[] = {
        {"empty", QByteArray(), std::nullopt, false},
        {"11 bytes", QByteArray("RIFF\0\0\0\0WAV", 11), std::nullopt, false},
        {"RIFX", "RIFX" + good.mid(4), std::nullopt, false},
        {"AVI", good.left(8) + "AVI " + good.mid(12), std::nullopt, false},
        {"data before fmt", riff(chunk("data", QByteArray(16, '\0')) + fmt), std::nullopt, false},
        {"zero byte rate", riff(fmtChunk(1, 0, 16) + chunk("data", QByteArray(16, '\0'))),
         std::nullopt, true},
        {"data equal to the byte rate", good, milliseconds(1000), true},
        {"one byte less", riff(fmt + chunk("data", QByteArray(15999, '\0'))), milliseconds(999),
         true},
        {"fmt cut inside the byte rate", fmtCut, std::nullopt, false},
        {"odd chunk skipped with its pad", oddBefore, milliseconds(1), true},
        // A stated size past the end counts only what the file holds.
        {"truncated", truncated, milliseconds((truncated.size() - 44) * 1000 / 16000), true},
        {"data size past the end", pastEnd, milliseconds(0), true},
        {"walk that does not advance", noAdvance, std::nullopt, false},
        {"no data chunk", riff(fmt), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a reason left by an earlier case cannot satisfy the
        // check below.
        QString why;
        EXPECT_EQ(wavDuration(c.bytes, &why), c.duration);
        if (!c.duration) {
            EXPECT_FALSE(why.isEmpty());
        }
        const auto peaks = wavPeaks(c.bytes);
        EXPECT_EQ(peaks.has_value(), c.hasPeaks);
        if (peaks) {
            EXPECT_EQ(peaks->size(), wavPeakCount);
        }
    }
}

TEST(WavReaders, Peaks_NonPcmAndBitDepths_None)
{
    for (auto [format, bits] : {std::pair{1, 8}, {1, 24}, {3, 32}, {1, 32}}) {
        SCOPED_TRACE(bits);
        const QByteArray file = riff(fmtChunk(quint16(format), 8000, quint16(bits)) +
                                     chunk("data", QByteArray(32, '\1')));
        EXPECT_FALSE(wavPeaks(file));
        // The 32 data bytes at 8000 bytes a second still give a duration, so it is the sample
        // format that denies the peaks, not a broken file.
        EXPECT_TRUE(wavDuration(file));
    }
}

TEST(WavReaders, Peaks_Buckets)
{
    const QByteArray fmt = fmtChunk(1, 16000, 16);
    // No samples: 160 zeros.
    EXPECT_EQ(*wavPeaks(riff(fmt + "data" + u32(0))), QList<double>(wavPeakCount, 0.0));
    // Three samples: each bucket holds exactly one of them.
    const auto three = wavPeaks(riff(fmt + chunk("data", samples({-32768, 32767, 32}))));
    ASSERT_TRUE(three);
    for (int i = 0; i < wavPeakCount; ++i) {
        SCOPED_TRACE(i);
        // Bucket i takes sample i * 3 / 160, rounded down: 53 gives 0, 54 gives 1, 106 gives 1 and
        // 107 gives 2.
        if (i <= 53)
            EXPECT_EQ((*three)[i], 1.0);
        else if (i <= 106) {
            // Full scale is 32768, so 32767 falls just short of 1 while -32768 reaches it.
            EXPECT_LT((*three)[i], 1.0);
            EXPECT_GT((*three)[i], 0.9999);
        } else
            EXPECT_EQ((*three)[i], 0.0); // 32 lies just under -60 dB
    }
    // A size of 0 reads up to the end of the file.
    const auto zeroSize = wavPeaks(riff(fmt + "data" + u32(0) + samples({-32768})));
    ASSERT_TRUE(zeroSize);
    EXPECT_EQ(zeroSize->front(), 1.0);
}

TEST(WavReaders, FileBytes_MissingAndEmpty)
{
    QTemporaryDir dir;
    QString why;
    EXPECT_FALSE(AudioFileBytes::open(dir.path() + QStringLiteral("/none.wav"), &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("No existe el archivo ")));
    QFile empty(dir.path() + QStringLiteral("/empty.wav"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const auto mapped = readAudioFile(empty.fileName());
    // An empty file opens successfully, unlike a missing one; it is the duration reader that then
    // finds nothing.
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(mapped->bytes().isEmpty());
    EXPECT_FALSE(wavDuration(mapped->bytes()));
}

TEST(WavReaders, FileShortenedAfterOpening_ReadersSeeTheBytesOfTheOpening)
{
    // GIVEN a one-second 16-bit WAV file, opened
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/shrinking.wav");
    QByteArray loud;
    // 16000 samples are 32000 bytes, one second at the stated byte rate. At 30000 of 32768 each
    // sample is loud enough for the 0.9 limit below.
    for (int i = 0; i < 16000; ++i)
        loud += u16(quint16(i % 2 ? 30000 : -30000));
    const QByteArray original = riff(fmtChunk(1, 32000, 16) + chunk("data", loud));
    {
        // The inner block closes the file, which flushes the samples to disk before it is opened
        // for reading.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    const auto opened = readAudioFile(path);
    ASSERT_TRUE(opened);
    // WHEN another writer cuts the file down to its header
    ASSERT_TRUE(QFile::resize(path, 44));
    // THEN both readers still read what the file held when it was opened
    EXPECT_EQ(opened->bytes(), QByteArrayView(original));
    // Only the 44 header bytes remain on disk, so a reader that followed the file would find no
    // samples and give 0 ms.
    EXPECT_EQ(wavDuration(opened->bytes()), milliseconds(1000));
    const auto peaks = wavPeaks(opened->bytes());
    ASSERT_TRUE(peaks);
    for (double v : *peaks)
        EXPECT_GT(v, 0.9);
}
