/*
 * Reads 16-bit WAV recordings into float samples and measures what can be heard in them.
 * wavSamples() supplies the samples and their rate; loudSeconds() and toneFrequency() both cut
 * these into 20 ms windows and look only at the loud ones, so silence around a sound does not
 * distort the result.
 */
#include "vtest/sound_samples.h"

#include <QFile>

#include <cmath>

namespace vtest {

QList<float> wavSamples(const QString &path, int *sampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    auto u32 = [&](qsizetype at) {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
               quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    int bits = 0;
    // Walks the RIFF chunks, each an id of 4 bytes, a little-endian size of 4 and the content.
    // Unknown chunks are stepped over.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = u32(at + 4);
        if (id == "fmt " && at + 24 <= bytes.size()) {
            bits = quint8(bytes[at + 22]) | quint8(bytes[at + 23]) << 8;
            if (sampleRate)
                *sampleRate = int(u32(at + 12));
        } else if (id == "data") {
            // bits is still 0 when no format chunk came before the data, so such a file is turned
            // down as well.
            if (bits != 16)
                return {};
            // A recorder stopped abruptly may leave the size unwritten: read to the end.
            const qint64 end =
                size == 0 || at + 8 + size > bytes.size() ? bytes.size() : at + 8 + size;
            QList<float> samples;
            // Stops before a lone last byte, which is half a sample.
            for (qint64 i = at + 8; i + 1 < end; i += 2)
                samples.append(float(qint16(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8)) /
                               32768.0f);
            return samples;
        }
        // Chunks are padded to an even length, and the padding is not part of the size: a size of
        // 5 moves on by 14.
        at += 8 + size + (size % 2);
    }
    return {};
}

double rmsOf(const QList<float> &samples)
{
    if (samples.isEmpty())
        return 0;
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

namespace {

/// The 20 ms windows of the samples whose RMS is above 5 % of full scale.
QList<QList<float>> loudWindows(const QList<float> &samples, int sampleRate)
{
    QList<QList<float>> windows;
    // 160 samples at 8000 Hz. At least 1, since a step of 0 would never end the loop. A rest
    // shorter than a window is left out.
    const qsizetype size = qMax(1, sampleRate / 50);
    for (qsizetype at = 0; at + size <= samples.size(); at += size) {
        QList<float> window = samples.mid(at, size);
        if (rmsOf(window) > 0.05)
            windows.append(std::move(window));
    }
    return windows;
}

} // namespace

double loudSeconds(const QList<float> &samples, int sampleRate)
{
    return sampleRate > 0 ? loudWindows(samples, sampleRate).size() * 0.02 : 0;
}

double toneFrequency(const QList<float> &samples, int sampleRate)
{
    if (sampleRate <= 0)
        return 0;
    const QList<QList<float>> windows = loudWindows(samples, sampleRate);
    if (windows.isEmpty())
        return 0;
    int crossings = 0;
    // Counted inside each window only, because neighbours in this list need not be neighbours in
    // the recording.
    for (const QList<float> &w : windows)
        for (qsizetype i = 1; i < w.size(); ++i)
            if ((w[i - 1] < 0) != (w[i] < 0))
                ++crossings;
    // A tone crosses zero twice per cycle. Ten windows at 8000 Hz last 0.2 s, so 176 crossings are
    // 88 cycles, or 440 Hz.
    return crossings / 2.0 / (windows.size() * (sampleRate / 50) / double(sampleRate));
}

} // namespace vtest
