/*
 * Chooses which image a logo shows and paints the blurred halo behind it. The metrics side is
 * stateless: it picks a path by brightness, falls back to the configured branding, turns the path
 * into a URL and checks that its file exists. The halo side keeps its parameters and one cached
 * image; a changed parameter drops the image, and the next paint builds it again from up to three
 * tinted, blurred box masks.
 */
#include "morvane_logo.h"

#include "config/morvane_config.h"
#include "core/morvane.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane {

double MorvaneLogoMetrics::radius(double size)
{
    // A side of 40 gives 11.2; the floor of 4 holds below a side of about 14.3 and the cap of 24
    // above about 85.7.
    return std::clamp(0.28 * size, 4.0, 24.0);
}

bool MorvaneLogoMetrics::shadowOn(double size, const QVariant &showShadow)
{
    // An invalid or null variant counts as not set, while an explicit false still switches the
    // shadow off at a large size.
    if (showShadow.isValid() && !showShadow.isNull())
        return showShadow.toBool();
    return size >= 40;
}

MorvaneLogoSource MorvaneLogoMetrics::resolve(bool dark, const QString &logoAsset,
                                              const QString &logoAssetLight,
                                              const QString &logoAssetDark)
{
    // Only the path for the current brightness is looked at: in dark mode a lone light path is
    // passed over and the search goes on with logoAsset, then the branding.
    if (dark && !logoAssetDark.isEmpty())
        return {logoAssetDark, logoAsset};
    if (!dark && !logoAssetLight.isEmpty())
        return {logoAssetLight, logoAsset};
    if (!logoAsset.isEmpty())
        return {logoAsset, logoAsset};
    // The configuration is read only after start-up; before that, a logo without paths of its own
    // gets two empty strings.
    if (Morvane::isInitialized()) {
        const MorvaneAppBranding &branding = Morvane::config().branding;
        return {
            branding.resolveLogoAsset(dark ? MorvaneBrightness::dark : MorvaneBrightness::light),
            branding.logoAsset};
    }
    return {};
}

QVariantMap MorvaneLogoMetrics::source(bool dark, const QString &logoAsset,
                                       const QString &logoAssetLight, const QString &logoAssetDark)
{
    const MorvaneLogoSource s = resolve(dark, logoAsset, logoAssetLight, logoAssetDark);
    return {{QStringLiteral("path"), s.path}, {QStringLiteral("standby"), s.standby}};
}

QVariantMap MorvaneLogoMetrics::appLogoAssets()
{
    if (!Morvane::isInitialized())
        return {{QStringLiteral("logoAsset"), QString()},
                {QStringLiteral("logoAssetLight"), QString()},
                {QStringLiteral("logoAssetDark"), QString()}};
    const MorvaneAppBranding &branding = Morvane::config().branding;
    return {{QStringLiteral("logoAsset"), branding.logoAsset},
            {QStringLiteral("logoAssetLight"), branding.logoAssetLight},
            {QStringLiteral("logoAssetDark"), branding.logoAssetDark}};
}

QUrl MorvaneLogoMetrics::assetUrl(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Prefixing turns ":/a.png" into "qrc:/a.png", the URL form of the same resource.
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    if (path.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(path);
    const QUrl url(path);
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1)
        return url;
    return QUrl(QStringLiteral("qrc:/") + path);
}

bool MorvaneLogoMetrics::available(const QString &path)
{
    const QUrl url = assetUrl(path);
    // QFile knows resources by their ":/" form and not as qrc URLs, so "qrc:/a.png" is looked up
    // as ":/a.png".
    if (url.scheme() == QLatin1String("qrc"))
        return QFile::exists(QLatin1Char(':') + url.path());
    if (url.isLocalFile())
        return QFile::exists(url.toLocalFile());
    // Other URLs are judged by their form alone and nothing is fetched. An empty path ends here
    // too: its URL is empty, hence not valid, and the answer is false.
    return url.isValid();
}

namespace {

/// One pass of a box blur of `radius` over the alpha of `image`, along its rows or columns.
void boxBlurAlpha(QImage &image, int radius, bool rows)
{
    if (radius <= 0)
        return;
    const int width = image.width(), height = image.height();
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int window = 2 * radius + 1;
    // Results go to a second buffer because the running sum still has to subtract original values
    // up to `radius` pixels behind the one being written.
    std::vector<int> in(static_cast<size_t>(length)), out(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i)
            in[size_t(i)] =
                qAlpha(rows ? reinterpret_cast<const QRgb *>(image.constScanLine(line))[i]
                            : reinterpret_cast<const QRgb *>(image.constScanLine(i))[line]);
        int sum = 0;
        // Pixels beyond the ends count as transparent, so the blur fades out at the image's
        // border.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? in[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            out[size_t(i)] = sum / window;
            const int leaving = i - radius, entering = i + radius + 1;
            sum += (entering < length ? in[size_t(entering)] : 0) -
                   (leaving >= 0 ? in[size_t(leaving)] : 0);
        }
        for (int i = 0; i < length; ++i) {
            QRgb &pixel = rows ? reinterpret_cast<QRgb *>(image.scanLine(line))[i]
                               : reinterpret_cast<QRgb *>(image.scanLine(i))[line];
            pixel = qRgba(0, 0, 0, out[size_t(i)]);
        }
    }
}

/// A rounded box's shadow in `colour`: the box drawn as an alpha mask, blurred by three box
/// passes each way (close to a Gaussian of `sigma`), then tinted.
QImage boxShadow(QSize pixels, const QRectF &box, qreal radius, qreal sigma, const QColor &colour)
{
    // The blur reads and writes pixels as QRgb, so the mask must be in a 32-bit format.
    QImage mask(pixels, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the blur touches the mask's pixels directly.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(box, radius, radius);
    }
    // Box widths whose three passes give the Gaussian's variance.
    const int boxRadius = int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0));
    // For a sigma of 10 the radius is 9.51 rounded to 10; three passes of 21 pixels then have a
    // variance of 110, near the wanted 100.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(mask, boxRadius, true);
        boxBlurAlpha(mask, boxRadius, false);
    }
    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    const int red = colour.red(), green = colour.green(), blue = colour.blue();
    const int alpha = colour.alpha();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(tinted.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // The target is premultiplied, so each channel is scaled by the final alpha and cannot
            // exceed it: mask 128 with colour alpha 80 gives 40, and a red of 200 is stored as 31.
            const int a = qAlpha(from[x]) * alpha / 255;
            to[x] = qRgba(red * a / 255, green * a / 255, blue * a / 255, a);
        }
    }
    return tinted;
}

} // namespace

MorvaneLogoHalo::MorvaneLogoHalo(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MorvaneLogoHalo::setSize(qreal size)
{
    // An equal value returns early, here as in the other setters, so a binding that yields the
    // same result does not throw the blurred image away.
    if (qFuzzyCompare(size, _size))
        return;
    _size = size;
    _invalidate();
}

void MorvaneLogoHalo::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    _invalidate();
}

void MorvaneLogoHalo::setPrimary(const QColor &primary)
{
    if (primary == _primary)
        return;
    _primary = primary;
    _invalidate();
}

void MorvaneLogoHalo::setGlow(bool glow)
{
    if (glow == _glow)
        return;
    _glow = glow;
    _invalidate();
}

void MorvaneLogoHalo::setShadow(bool shadow)
{
    if (shadow == _shadow)
        return;
    _shadow = shadow;
    _invalidate();
}

void MorvaneLogoHalo::_invalidate()
{
    // A null image marks the cache as stale. The blur itself waits for the next paint, so several
    // parameters set in a row cost one rebuild.
    _image = QImage();
    Q_EMIT changed();
    update();
}

QImage MorvaneLogoHalo::paintHalo(qreal size, qreal radius, const QColor &primary, bool glow,
                                  bool shadow, qreal scale)
{
    // A side of 40 at scale 2 gives 240 pixels; rounding up keeps a fractional last pixel.
    const int side = int(std::ceil(3 * size * scale));
    if (side <= 0 || (!glow && !shadow))
        return {};
    QImage halo(side, side, QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    QPainter painter(&halo);
    // Draws one shadow. The box starts one side in from the image's corner and grows by `grow` on
    // all four edges: side 100 with grow 8 spans 92 to 208. Lengths are logical until multiplied
    // by `scale`, and the blur is halved to get the sigma.
    const auto layer = [&](qreal grow, qreal down, QColor colour, int alpha, qreal blur) {
        colour.setAlpha(alpha);
        const QRectF box((size - grow) * scale, (size - grow + down) * scale,
                         (size + 2 * grow) * scale, (size + 2 * grow) * scale);
        painter.drawImage(
            0, 0, boxShadow(halo.size(), box, (radius + grow) * scale, blur / 2 * scale, colour));
    };
    // Later layers cover earlier ones, so the glow lies at the bottom and the tinted shadow above
    // the black one.
    if (glow)
        layer(0.08 * size, 0, primary, 80, 0.45 * size);
    if (shadow) {
        layer(0, 0.08 * size, Qt::black, 50, 0.25 * size);
        layer(0, 0.04 * size, primary, 40, 0.15 * size);
    }
    painter.end();
    // The ratio is set last because the layers are placed in device pixels; had it been set before
    // the painter was opened, they would be scaled a second time.
    halo.setDevicePixelRatio(scale);
    return halo;
}

void MorvaneLogoHalo::paint(QPainter *painter)
{
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The image is also rebuilt when the window's pixel ratio changes, as on a move to another
    // screen. With glow and shadow both off it stays null, and paintHalo returns at once on each
    // paint.
    if (_image.isNull() || !qFuzzyCompare(_image.devicePixelRatio(), scale))
        _image = paintHalo(_size, _radius, _primary, _glow, _shadow, scale);
    // The image is fitted to the whole item, so the item must be three sides wide for the halo to
    // line up with its box.
    if (!_image.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), _image);
}

} // namespace morvane
