/*
 * Paints a list of levels as vertical bars; the list comes straight from a caller or from a sound
 * file reduced on a pool thread. Both ways end in the same stored list, and a counter raised by
 * each list handed over and each changed path decides whether a finished read may still write to
 * it. Painting and the bar count share one reduction function, so they agree on what fits a given
 * width.
 */
#include "features/audio/presentation/audio_waveform.h"

#include "features/audio/data/audio_files.h"
#include "features/audio/domain/wav.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

AudioWaveform::AudioWaveform(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitHeight(56);
    setAntialiasing(true);
}

void AudioWaveform::setValues(const QList<qreal> &values)
{
    // A newer list wins over a file still being read.
    ++_load;
    // The outdated read will return without touching the flag, so it has to be cleared here.
    if (_loading) {
        _loading = false;
        Q_EMIT loadingChanged();
    }
    // Compares the shared buffer, not the contents: the same list handed back costs nothing, while
    // an equal list in another buffer counts as a change.
    if (values.constData() == _values.constData() && values.size() == _values.size())
        return;
    _values = values;
    Q_EMIT valuesChanged();
    update();
}

void AudioWaveform::setLive(bool live)
{
    if (_live == live)
        return;
    _live = live;
    Q_EMIT liveChanged();
    update();
}

void AudioWaveform::setBarColor(const QColor &color)
{
    if (_barColor == color)
        return;
    _barColor = color;
    Q_EMIT colorsChanged();
    update();
}

void AudioWaveform::setLineColor(const QColor &color)
{
    if (_lineColor == color)
        return;
    _lineColor = color;
    Q_EMIT colorsChanged();
    update();
}

void AudioWaveform::setSource(const QString &path)
{
    if (_source == path)
        return;
    _source = path;
    Q_EMIT sourceChanged();
    const int load = ++_load;
    if (path.isEmpty())
        return;
    _loading = true;
    Q_EMIT loadingChanged();
    // Reading and reducing a long recording takes longer than a frame: a worker does it and
    // hands the 160 peaks back to the event loop.
    QPointer<AudioWaveform> self(this);
    // The worker uses only its copies and never dereferences the item. A file that cannot be read
    // or reduced still delivers an empty list, which ends the loading state and leaves just the
    // centre line. The result is posted to qApp because the item may be gone by then.
    QThreadPool::globalInstance()->start([self, load, path] {
        QList<qreal> peaks;
        if (const std::optional<AudioFileBytes> bytes = readAudioFile(path)) {
            if (const std::optional<QList<double>> reduced = wavPeaks(bytes->bytes()))
                peaks = QList<qreal>(reduced->begin(), reduced->end());
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, load, peaks] {
                if (!self || self->_load != load)
                    return;
                // Handlers of loadingChanged still see the old values; the new ones are in place
                // from valuesChanged on.
                self->_loading = false;
                Q_EMIT self->loadingChanged();
                self->_values = peaks;
                Q_EMIT self->valuesChanged();
                self->update();
            },
            Qt::QueuedConnection);
    });
}

QList<qreal> AudioWaveform::barValues(const QList<qreal> &values, int bars, bool live)
{
    const qsizetype count = values.size();
    if (bars <= 0 || count == 0)
        return {};
    if (count <= bars)
        return values;
    // Ten values in four bars keep the last four, indexes 6 to 9.
    if (live)
        return values.mid(count - bars);
    QList<qreal> reduced;
    reduced.reserve(bars);
    for (qsizetype i = 0; i < bars; ++i) {
        // Integer division makes adjoining buckets that cover the whole list: 10 values in 4 bars
        // start at 0, 2, 5 and 7, so the buckets hold 2, 3, 2 and 3 values.
        const qsizetype first = i * count / bars;
        const qsizetype last = std::max(first + 1, (i + 1) * count / bars);
        qreal peak = 0;
        for (qsizetype j = first; j < last && j < count; ++j)
            peak = std::max(peak, values[j]);
        reduced.append(peak);
    }
    return reduced;
}

int AudioWaveform::barCount() const
{
    return int(barValues(_values, int(width() / 5), _live).size());
}

void AudioWaveform::paint(QPainter *painter)
{
    const qreal w = width();
    const qreal h = height();
    const qreal centre = h / 2;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(_lineColor, 1));
    painter->drawLine(QPointF(0, centre), QPointF(w, centre));
    const QList<qreal> shown = barValues(_values, int(w / 5), _live);
    QPen bar(_barColor, 3);
    bar.setCapStyle(Qt::RoundCap);
    painter->setPen(bar);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const qreal v = std::clamp(shown[i], 0.0, 1.0);
        // The 3 pixel pen is centred on x, so the first bar covers 0 to 3 and a gap of 2 follows.
        const qreal x = 5.0 * qreal(i) + 1.5;
        // The 1.5 leaves room for the round cap: at height 56 a full bar runs from 1.5 to 54.5 and
        // its caps just reach the edges. The minimum of 1 keeps silence visible.
        const qreal half = std::max(1.0, v * (centre - 1.5));
        painter->drawLine(QPointF(x, centre - half), QPointF(x, centre + half));
    }
}

} // namespace vintor
