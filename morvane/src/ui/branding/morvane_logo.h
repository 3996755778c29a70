#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

namespace morvane {

/// The image a logo tries first and the one it falls back to before its insignia.
struct MorvaneLogoSource
{
    QString path;
    QString standby;

    friend bool operator==(const MorvaneLogoSource &, const MorvaneLogoSource &) = default;
};

/// The logo's numbers and image choice, for its view.
class MorvaneLogoMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit MorvaneLogoMetrics(QObject *parent = nullptr) : QObject(parent) {}

    /// 0.28 of the side, clamped to 4..24.
    Q_INVOKABLE static double radius(double size);
    /// `showShadow` when set (a truth value), else on from a side of 40.
    Q_INVOKABLE static bool shadowOn(double size, const QVariant &showShadow);
    /// The logo's own paths by the theme's brightness, else (once the framework is started)
    /// the configured branding's logo for that brightness, with the branding's `logoAsset` as
    /// stand-by; else nothing.
    static MorvaneLogoSource resolve(bool dark, const QString &logoAsset,
                                     const QString &logoAssetLight, const QString &logoAssetDark);
    /// {path, standby} of `resolve`.
    Q_INVOKABLE static QVariantMap source(bool dark, const QString &logoAsset,
                                          const QString &logoAssetLight,
                                          const QString &logoAssetDark);
    /// {logoAsset, logoAssetLight, logoAssetDark} of the configured branding once the
    /// framework is started, else empty texts (`resolveAppLogo`).
    Q_INVOKABLE static QVariantMap appLogoAssets();
    /// The URL an asset path loads from: an asset name ("assets/icons/app_icon.png") is an
    /// application resource; absolute paths, ":/" resources and URLs are kept.
    Q_INVOKABLE static QUrl assetUrl(const QString &path);
    /// Whether the file behind an asset path exists (a URL of another kind counts as there).
    Q_INVOKABLE static bool available(const QString &path);
};

/// The glow and drop shadows around a logo box of side `size`, centred in the item (which is
/// three sides wide: nothing clips them). Blurred once into an image whenever a parameter
/// changes, then only drawn: an animated splash costs it nothing more per frame.
class MorvaneLogoHalo : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY changed)
    Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY changed)
    Q_PROPERTY(bool shadow READ shadow WRITE setShadow NOTIFY changed)
public:
    explicit MorvaneLogoHalo(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal size() const { return _size; }
    void setSize(qreal size);
    [[nodiscard]] qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    [[nodiscard]] QColor primary() const { return _primary; }
    void setPrimary(const QColor &primary);
    [[nodiscard]] bool glow() const { return _glow; }
    void setGlow(bool glow);
    [[nodiscard]] bool shadow() const { return _shadow; }
    void setShadow(bool shadow);

    /// The halo of a box of side `size` and corner `radius`, in an image of three sides,
    /// `scale` device pixels a logical one: with `glow` a glow in `primary` (alpha 80, blur
    /// 0.45 of the side, spread 0.08); with `shadow` black (alpha 50, 0.08 down, blur 0.25) and
    /// `primary` (alpha 40, 0.04 down, blur 0.15). A blur is a Gaussian of half its value.
    static QImage paintHalo(qreal size, qreal radius, const QColor &primary, bool glow, bool shadow,
                            qreal scale);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    void _invalidate();

    qreal _size = 0;
    qreal _radius = 0;
    QColor _primary;
    bool _glow = false;
    bool _shadow = false;
    QImage _image;
};

} // namespace morvane
