#include "morvane_logo.h"

#include "config/morvane_config.h"
#include "core/morvane.h"

#include <algorithm>

namespace morvane {

double MorvaneLogoMetrics::radius(double size)
{
    return std::clamp(0.28 * size, 4.0, 24.0);
}

bool MorvaneLogoMetrics::shadowOn(double size, const QVariant &showShadow)
{
    if (showShadow.isValid() && !showShadow.isNull())
        return showShadow.toBool();
    return size >= 40;
}

MorvaneLogoSource MorvaneLogoMetrics::resolve(bool dark, const QString &logoAsset,
                                              const QString &logoAssetLight,
                                              const QString &logoAssetDark)
{
    if (dark && !logoAssetDark.isEmpty())
        return {logoAssetDark, logoAsset};
    if (!dark && !logoAssetLight.isEmpty())
        return {logoAssetLight, logoAsset};
    if (!logoAsset.isEmpty())
        return {logoAsset, logoAsset};
    if (Morvane::isInitialized()) {
        const MorvaneAppBranding &branding = Morvane::config().branding;
        return {branding.resolveLogoAsset(dark ? MorvaneBrightness::dark : MorvaneBrightness::light),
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
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    if (path.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(path);
    const QUrl url(path);
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1)
        return url;
    return QUrl(QStringLiteral("qrc:/") + path);
}

} // namespace morvane
