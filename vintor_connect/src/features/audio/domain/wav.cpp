/*
 * Reads the duration and a peak overview from the bytes of a WAV file without decoding it through
 * a library. Both readers check the RIFF/WAVE header, then walk the chunks with a visitor that
 * remembers what "fmt " says and ends the walk at "data". The format chunk therefore has to come
 * before the data to count. Failures give none and, if the caller passed why, a message for the
 * user.
 */
#include "features/audio/domain/wav.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vintor_namespace.h"

namespace vintor {

namespace {

void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

// Does no bounds check: the caller must know that four bytes from offset lie inside the view. The
// same holds for u16At with two bytes.
quint32 u32At(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<quint32>(bytes.data() + offset);
}

quint16 u16At(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<quint16>(bytes.data() + offset);
}

bool isRiffWave(QByteArrayView bytes, QString *why)
{
    // Must come first, since the comparisons below take bytes 0 to 11.
    if (bytes.size() < 12) {
        setWhy(why, QStringLiteral("El archivo es demasiado corto para ser un WAV"));
        return false;
    }
    if (bytes.first(4) != QByteArrayView("RIFF") || bytes.sliced(8, 4) != QByteArrayView("WAVE")) {
        setWhy(why, QStringLiteral("El archivo no es RIFF/WAVE"));
        return false;
    }
    return true;
}

/// One chunk header of the walk.
struct Chunk
{
    QByteArrayView id;
    // Where the header starts; the content begins 8 bytes later.
    qint64 offset = 0;
    // The size as stated in the file, which may reach past its end, so visitors limit it
    // themselves.
    qint64 size = 0;
    qint64 next = 0;
};

/// Walks the chunk headers from offset 12, calling `visit` for each one until it answers
/// false. Offsets are 64-bit, so a size near 4 GiB cannot wrap around; a walk that would not
/// move forward stops.
template <typename Visit> void walkChunks(QByteArrayView bytes, Visit &&visit)
{
    const qint64 length = bytes.size();
    qint64 offset = 12;
    while (offset + 8 <= length) {
        Chunk chunk;
        chunk.id = bytes.sliced(offset, 4);
        chunk.offset = offset;
        chunk.size = u32At(bytes, offset + 4);
        // Chunks are padded to an even length, and the padding is not part of the stated size. A
        // chunk at 12 with size 5 has its next one at 12 + 8 + 5 + 1 = 26.
        chunk.next = offset + 8 + chunk.size + (chunk.size % 2);
        if (!visit(chunk))
            return;
        if (chunk.next <= offset)
            return;
        offset = chunk.next;
    }
}

} // namespace

std::optional<std::chrono::milliseconds> wavDuration(QByteArrayView bytes, QString *why)
{
    if (!isRiffWave(bytes, why))
        return std::nullopt;
    const qint64 length = bytes.size();
    std::optional<quint32> byteRate;
    std::optional<std::chrono::milliseconds> answer;
    bool answered = false;
    walkChunks(bytes, [&](const Chunk &chunk) {
        if (chunk.id == QByteArrayView("fmt ") && chunk.offset + 20 <= length)
            byteRate = u32At(bytes, chunk.offset + 16);
        if (chunk.id != QByteArrayView("data"))
            return true;
        // Set before the rate is checked, so that the message about missing audio data does not
        // replace the more precise one.
        answered = true;
        if (!byteRate || *byteRate == 0) {
            setWhy(why, QStringLiteral("El WAV no indica cuántos bytes por segundo tiene"));
        } else {
            // A stated length the file does not hold is not trusted: the length is what the
            // file holds (recorders that were cut off, or that count the header in, state more).
            const qint64 held = std::min(chunk.size, length - (chunk.offset + 8));
            // Multiplied before dividing to keep the milliseconds: 24000 bytes at 16000 per second
            // give 1500. Any fraction of a millisecond is cut off.
            answer =
                std::chrono::milliseconds(std::max<qint64>(0, held) * 1000 / qint64(*byteRate));
        }
        return false;
    });
    if (!answered)
        setWhy(why, QStringLiteral("El WAV no tiene datos de audio"));
    return answer;
}

std::optional<QList<double>> wavPeaks(QByteArrayView bytes, QString *why)
{
    if (!isRiffWave(bytes, why))
        return std::nullopt;
    const qint64 length = bytes.size();
    std::optional<quint16> bitDepth;
    std::optional<QList<double>> answer;
    bool answered = false;
    walkChunks(bytes, [&](const Chunk &chunk) {
        if (chunk.id == QByteArrayView("fmt ") && chunk.offset + 24 <= length) {
            if (u16At(bytes, chunk.offset + 8) != 1) {
                // Counts as answered although there is no result, so the reason set here survives
                // the check after the walk.
                answered = true;
                setWhy(why, QStringLiteral("El WAV no es PCM"));
                return false;
            }
            bitDepth = u16At(bytes, chunk.offset + 22);
        }
        if (chunk.id != QByteArrayView("data"))
            return true;
        answered = true;
        const qint64 start = chunk.offset + 8;
        const qint64 statedEnd = start + chunk.size;
        // A stated size of 0, or one reaching past the file, means the data runs to the end of the
        // file. With the content starting at 44 in a file of 1044 bytes, a size of 0 gives 1000
        // bytes, or 500 samples.
        const qint64 end = (chunk.size != 0 && statedEnd < length) ? statedEnd : length;
        // Also true when no format chunk was read, as an empty optional differs from 16.
        if (bitDepth != 16)
            setWhy(why, QStringLiteral("El WAV no es de 16 bits"));
        else
            answer = peakReduction(bytes.sliced(start, end - start));
        return false;
    });
    if (!answered)
        setWhy(why, QStringLiteral("El WAV no tiene datos de audio"));
    return answer;
}

QList<double> peakReduction(QByteArrayView samples)
{
    QList<double> values(wavPeakCount, 0.0);
    // Whole 16-bit samples; an odd last byte is ignored.
    const qint64 n = samples.size() / 2;
    if (n == 0)
        return values;
    for (int i = 0; i < wavPeakCount; ++i) {
        // Splits the samples into wavPeakCount nearly equal ranges. With fewer samples than ranges
        // some would be empty, so last is at least first + 1 and neighbours share a sample: a
        // single sample fills all the values.
        const qint64 first = n * i / wavPeakCount;
        const qint64 last = std::min(n, std::max(first + 1, n * (i + 1) / wavPeakCount));
        int peak = 0;
        for (qint64 s = first; s < last; ++s) {
            // Widened to int before std::abs, because 32768, the magnitude of the lowest sample,
            // does not fit in 16 bits.
            const int sample = qFromLittleEndian<qint16>(samples.data() + 2 * s);
            peak = std::max(peak, std::abs(sample));
        }
        const double v = peak / 32768.0;
        // Maps -60 dB to 0 and full scale to 1. A peak of 3277 is about 0.1, or -20 dB, and gives
        // (60 - 20) / 60 = 0.67. Silence is handled apart because log10(0) is not finite.
        values[i] = v <= 0 ? 0.0 : std::clamp((20.0 * std::log10(v) + 60.0) / 60.0, 0.0, 1.0);
    }
    return values;
}

} // namespace vintor
