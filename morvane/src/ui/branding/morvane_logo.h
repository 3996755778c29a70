#pragma once

#include <QObject>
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
};

} // namespace morvane
