#pragma once

// Reading what a test recorded or received: samples of a WAV file and how loud and at which
// pitch they are.

#include <QList>
#include <QString>

namespace vtest {

/// The samples of a 16-bit PCM WAV file as values in [-1, 1] (channels interleaved); empty
/// when the file is not one.
[[nodiscard]] QList<float> wavSamples(const QString &path, int *sampleRate = nullptr);
/// The root mean square of the samples (0 for none).
[[nodiscard]] double rmsOf(const QList<float> &samples);
/// How long the samples are loud: their 20 ms windows above 5 % of full scale, in seconds.
[[nodiscard]] double loudSeconds(const QList<float> &samples, int sampleRate);
/// The frequency of the tone in the loud windows of the samples, from its zero crossings; 0
/// when nothing is loud.
[[nodiscard]] double toneFrequency(const QList<float> &samples, int sampleRate);

} // namespace vtest
