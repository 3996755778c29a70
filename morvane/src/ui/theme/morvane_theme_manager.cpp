/*
 * Turns theme definitions into ready themes and serves the frame's theme to the views. Definitions
 * registered at start-up reach the receiver set by connectToStartup, go through toThemeData one by
 * one and replace the configured list. That list is separate from the frame theme, so registering
 * themes does not change what the views read. Font families come from MorvaneFonts, whose change
 * signal is passed on.
 */
#include "morvane_theme_manager.h"

#include "core/startup/morvane_theme_registration.h"
#include "fonts/morvane_fonts.h"

#include <QJSEngine>
#include <QPointer>

namespace morvane {

using namespace morvane_json;

namespace {

// Copies each colour from its enum slot to the field of the same name for MorvaneTheme::build. An
// unset slot stays unset; a colour added to the enum needs a line here too, or build never
// receives it.
MorvaneThemeColors buildColors(const MorvaneThemeData &data)
{
    using D = MorvaneThemeDefinition;
    const auto &c = data.optionalColors;
    MorvaneThemeColors o;
    o.notificationBackground = c[D::notificationBackground];
    o.notificationSuccessBackground = c[D::notificationSuccessBackground];
    o.notificationWarningBackground = c[D::notificationWarningBackground];
    o.notificationErrorBackground = c[D::notificationErrorBackground];
    o.notificationBadgeColor = c[D::notificationBadgeColor];
    o.badgeInfoColor = c[D::badgeInfoColor];
    o.badgeSuccessColor = c[D::badgeSuccessColor];
    o.badgeWarningColor = c[D::badgeWarningColor];
    o.badgeErrorColor = c[D::badgeErrorColor];
    o.barBackgroundColor = c[D::barBackgroundColor];
    o.scaffoldBackgroundColor = c[D::scaffoldBackgroundColor];
    o.surfaceColor = c[D::surfaceColor];
    o.headerForegroundColor = c[D::headerForegroundColor];
    o.footerForegroundColor = c[D::footerForegroundColor];
    o.scaffoldForegroundColor = c[D::scaffoldForegroundColor];
    o.barForegroundColor = c[D::barForegroundColor];
    o.paneHeaderColor = c[D::paneHeaderColor];
    o.workspaceBackgroundColor = c[D::workspaceBackgroundColor];
    return o;
}

} // namespace

MorvaneJson MorvaneThemeData::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["id"] = toStd(id);
    out["name"] = toStd(name);
    out["description"] = description ? MorvaneJson(toStd(*description)) : MorvaneJson(nullptr);
    // An opaque colour exceeds the signed 32-bit range, so it is written unsigned: 0xFF28A745
    // becomes 4280854341.
    out["primaryColor"] = std::uint32_t(primaryColor);
    out["secondaryColor"] =
        secondaryColor ? MorvaneJson(std::uint32_t(*secondaryColor)) : MorvaneJson(nullptr);
    out["fontFamily"] = toStd(fontFamily);
    out["borderRadiusValue"] = borderRadiusValue;
    out["isCustom"] = isCustom;
    // Unset optional colours leave no key, unlike description and secondaryColor, which are
    // written as null.
    for (int i = 0; i < MorvaneThemeDefinition::optionalColorCount; ++i) {
        if (!optionalColors[i])
            continue;
        const auto which = static_cast<MorvaneThemeDefinition::OptionalColor>(i);
        out[MorvaneThemeDefinition::optionalColorName(which)] = std::uint32_t(*optionalColors[i]);
        // This colour goes out under two keys with the same value.
        if (which == MorvaneThemeDefinition::notificationBadgeColor)
            out["badgeColor"] = std::uint32_t(*optionalColors[i]);
    }
    return out;
}

MorvaneThemeData toThemeData(const MorvaneThemeDefinition &definition)
{
    MorvaneThemeData data;
    data.id = definition.id;
    data.name = definition.name;
    data.description = definition.description;
    data.primaryColor = MorvaneColors::parseHexColor(definition.primaryColor, 0xFF28A745);
    // Stays unset when the definition has none, so that build keeps its generated secondary
    // colour.
    if (definition.secondaryColor)
        data.secondaryColor = MorvaneColors::parseHexColor(*definition.secondaryColor);
    data.fontFamily = definition.fontFamily;
    data.borderRadiusValue = definition.borderRadiusValue;
    data.isCustom = definition.isCustom;
    for (int i = 0; i < MorvaneThemeDefinition::optionalColorCount; ++i)
        if (definition.optionalColors[i])
            data.optionalColors[i] = MorvaneColors::parseHexColor(*definition.optionalColors[i]);
    // Comes last because it reads the colours and radius already parsed into data.
    data.builtTheme = MorvaneTheme::build(data.primaryColor, data.secondaryColor,
                                          data.borderRadiusValue, buildColors(data));
    return data;
}

MorvaneThemeData MorvaneThemes::glacierSky()
{
    MorvaneThemeData data;
    data.id = QStringLiteral("glacier_sky");
    data.name = QStringLiteral("Cielo Glaciar");
    data.description = QStringLiteral("Azul celeste cristalino y brisa polar");
    data.primaryColor = 0xFF24A1DE;
    data.secondaryColor = 0xFF54A9EB;
    // The radius is left to build's default of 12, which matches that of borderRadiusValue; the
    // two must change together.
    data.builtTheme = MorvaneTheme::build(data.primaryColor, data.secondaryColor);
    return data;
}

MorvaneThemeManager::MorvaneThemeManager(MorvaneThemeData frameTheme, QObject *parent)
    : QObject(parent), _frameTheme(std::move(frameTheme))
{
    // Views may read the families before the fonts are installed; relaying the signal makes their
    // bindings read again.
    connect(MorvaneFonts::shared(), &MorvaneFonts::changed, this,
            &MorvaneThemeManager::fontsChanged);
}

MorvaneTextTheme MorvaneThemeManager::text() const
{
    MorvaneTextTheme text = built().textTheme;
    if (_textScale == 1)
        return text;
    // Scales a copy, so repeated reads do not compound: a size of 14 at scale 1.5 gives 21 every
    // time. Letter spacing is not scaled, and a style missing from this list would keep its
    // original size.
    for (MorvaneTextStyle *style :
         {&text.displayLarge, &text.displayMedium, &text.displaySmall, &text.headlineLarge,
          &text.headlineMedium, &text.headlineSmall, &text.titleLarge, &text.titleMedium,
          &text.titleSmall, &text.bodyLarge, &text.bodyMedium, &text.bodySmall, &text.labelLarge,
          &text.labelMedium, &text.labelSmall})
        style->size *= _textScale;
    return text;
}

void MorvaneThemeManager::setTextScale(double scale)
{
    // The comparison is also false for NaN, so 0, -2 and NaN all become 1.
    const double next = scale > 0 ? scale : 1;
    if (next == _textScale)
        return;
    _textScale = next;
    Q_EMIT textScaleChanged();
}

QString MorvaneThemeManager::fontFamily() const
{
    const QString installed = MorvaneFonts::shared()->textFamily();
    return installed.isEmpty() ? _frameTheme.fontFamily : installed;
}

QString MorvaneThemeManager::monoFamily() const
{
    return MorvaneFonts::shared()->monoFamily();
}

QString MorvaneThemeManager::iconFamily() const
{
    return MorvaneFonts::shared()->iconFamily();
}

MorvaneThemeManager *MorvaneThemeManager::shared()
{
    // The initialiser runs once, on first use. The receiver may be called while it is still
    // running, so it uses the captured manager and must not call shared() itself.
    static MorvaneThemeManager *manager = [] {
        auto *created = new MorvaneThemeManager();
        connectToStartup(created);
        return created;
    }();
    return manager;
}

void MorvaneThemeManager::connectToStartup(MorvaneThemeManager *manager)
{
    // Start-up may have registered the configured themes before the manager's first use;
    // the registration point hands them over now, and later ones as they come.
    QPointer<MorvaneThemeManager> receiver = manager;
    MorvaneThemeRegistration::setReceiver(
        [receiver](const std::vector<MorvaneThemeDefinition> &definitions) {
            // The registered function can outlive the manager; the QPointer is then null and the
            // themes are dropped.
            if (!receiver)
                return;
            std::vector<MorvaneThemeData> themes;
            themes.reserve(definitions.size());
            for (const MorvaneThemeDefinition &definition : definitions)
                themes.push_back(toThemeData(definition));
            receiver->registerConfiguredThemes(std::move(themes));
        });
}

// An empty vector clears the list. No signal is sent, and pointers to earlier elements become
// invalid.
void MorvaneThemeManager::registerConfiguredThemes(std::vector<MorvaneThemeData> themes)
{
    _configuredThemes = std::move(themes);
}

MorvaneThemeManager *MorvaneThemeSingleton::create(QQmlEngine *, QJSEngine *)
{
    MorvaneThemeManager *manager = MorvaneThemeManager::shared();
    // The manager is shared by the whole process, so a QML engine must not delete it.
    QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
    return manager;
}

} // namespace morvane
