#pragma once

// Looks inside WAV files without an audio library: the length of a RIFF/WAVE file and the
// loudness outline of a 16-bit PCM one. Both work on bytes already in memory (usually a mapped
// file) and never fail on short or damaged input: every field is read only when all its bytes
// lie within the data, offsets are 64-bit, and nothing is allocated after the input's sizes.

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// Number of values `wavPeaks` answers.
inline constexpr int wavPeakCount = 160;

/// Length of a RIFF/WAVE file: the data chunk's size (at most what the file holds) over the
/// format chunk's byte rate, in whole milliseconds. None when the bytes are not such a file (`why`
/// then says why).
[[nodiscard]] std::optional<std::chrono::milliseconds> wavDuration(QByteArrayView bytes,
                                                                   QString *why = nullptr);

/// The loudness of a 16-bit PCM WAV file as exactly `wavPeakCount` values in [0, 1] (-60 dB of
/// full scale and below is 0). None when the bytes are not such a file (`why` says why).
[[nodiscard]] std::optional<QList<double>> wavPeaks(QByteArrayView bytes, QString *why = nullptr);

/// The peak reduction of a run of signed 16-bit little-endian samples (all channels as one
/// sequence): `wavPeakCount` values, zeros for no samples.
[[nodiscard]] QList<double> peakReduction(QByteArrayView samples);

} // namespace vintor
