#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include "vintor_namespace.h"

namespace vintor {

/// Level values (0 to 1) drawn as rounded vertical bars, one per 5 pixels, around a centre
/// line: `live` shows the newest values (a running recording), otherwise the whole list is
/// squeezed into the bars by taking each bucket's maximum. Given a `source` file, the item
/// reads and reduces it off the event loop and draws its peaks; `values` set afterwards win.
class AudioWaveform : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<qreal> values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged)
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY colorsChanged)
    /// A WAV file to draw; empty for none.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    /// True while the source is being read.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    explicit AudioWaveform(QQuickItem *parent = nullptr);

    [[nodiscard]] QList<qreal> values() const { return _values; }
    void setValues(const QList<qreal> &values);
    [[nodiscard]] bool live() const { return _live; }
    void setLive(bool live);
    [[nodiscard]] QColor barColor() const { return _barColor; }
    void setBarColor(const QColor &color);
    [[nodiscard]] QColor lineColor() const { return _lineColor; }
    void setLineColor(const QColor &color);
    [[nodiscard]] QString source() const { return _source; }
    void setSource(const QString &path);
    [[nodiscard]] bool loading() const { return _loading; }
    /// How many bars the item draws at its width.
    Q_INVOKABLE int barCount() const;

    /// The values drawn in `bars` bars.
    [[nodiscard]] static QList<qreal> barValues(const QList<qreal> &values, int bars, bool live);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void valuesChanged();
    void liveChanged();
    void colorsChanged();
    void sourceChanged();
    void loadingChanged();

private:
    QList<qreal> _values;
    bool _live = false;
    QColor _barColor = Qt::black;
    QColor _lineColor = Qt::gray;
    QString _source;
    bool _loading = false;
    int _load = 0;
};

} // namespace vintor
