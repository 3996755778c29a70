#pragma once

#include "config/config_json.h"
#include "config/theme_definition.h"
#include "morvane_colors.h"
#include "morvane_theme.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace morvane {

/// A ready theme: colours parsed and the toolkit theme built.
struct MorvaneThemeData
{
    using OptionalColor = MorvaneThemeDefinition::OptionalColor;

    QString id;
    QString name;
    std::optional<QString> description;
    MorvaneArgb primaryColor = 0xFF28A745;
    std::optional<MorvaneArgb> secondaryColor;
    QString fontFamily = QStringLiteral("Inter");
    double borderRadiusValue = 12;
    bool isCustom = false;
    MorvaneBuiltTheme builtTheme;
    /// The eighteen optional theme colours, in `MorvaneThemeDefinition::OptionalColor` order.
    std::array<std::optional<MorvaneArgb>, MorvaneThemeDefinition::optionalColorCount>
        optionalColors;

    [[nodiscard]] std::optional<MorvaneArgb> optionalColor(OptionalColor which) const
    {
        return optionalColors[which];
    }
    /// Colours as unsigned ARGB integers; the built theme is not written.
    [[nodiscard]] MorvaneJson toJson() const;
};

/// The ready theme of a definition: a missing or unreadable primary colour gives the green
/// 0xFF28A745; a present but unreadable optional colour becomes transparent.
MorvaneThemeData toThemeData(const MorvaneThemeDefinition &definition);

namespace MorvaneThemes {
/// The framework's built-in theme, "Cielo Glaciar"; a new value on each call.
MorvaneThemeData glacierSky();
} // namespace MorvaneThemes

/// Keeps the configuration's ready themes and gives the views the theme of the frame, which
/// is the built-in glacier-sky theme. Views read it as the `Theme` singleton.
class MorvaneThemeManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString themeId READ themeId CONSTANT)
    /// The application's text family once its fonts are installed, else the theme's.
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontsChanged)
    /// The monospaced family; empty until the application installs one.
    Q_PROPERTY(QString monoFamily READ monoFamily NOTIFY fontsChanged)
    /// The icon font's family (`MorvaneIcon` draws from it); empty until installed.
    Q_PROPERTY(QString iconFamily READ iconFamily NOTIFY fontsChanged)
    Q_PROPERTY(morvane::MorvaneColorScheme colors READ colors CONSTANT)
    /// The theme's text styles with their sizes times `textScale`.
    Q_PROPERTY(morvane::MorvaneTextTheme text READ text NOTIFY textScaleChanged)
    /// How much larger than the theme's every text is drawn (the active device profile's
    /// font scale); 1 by default.
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    Q_PROPERTY(morvane::MorvaneNotificationColors notification READ notification CONSTANT)
    Q_PROPERTY(double radius READ radius CONSTANT)
    Q_PROPERTY(double sheetRadius READ sheetRadius CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)
    Q_PROPERTY(QColor strongText READ strongText CONSTANT)
    Q_PROPERTY(QColor softText READ softText CONSTANT)
    Q_PROPERTY(QColor barBackground READ barBackground CONSTANT)
    Q_PROPERTY(QColor headerForeground READ headerForeground CONSTANT)
    Q_PROPERTY(QColor headerAction READ headerAction CONSTANT)
    Q_PROPERTY(QColor footerSelected READ footerSelected CONSTANT)
    Q_PROPERTY(QColor footerUnselected READ footerUnselected CONSTANT)
    Q_PROPERTY(QColor footerIndicator READ footerIndicator CONSTANT)
    Q_PROPERTY(QColor workspaceBackground READ workspaceBackground CONSTANT)
    /// Transparent when the theme sets no pane header colour; see `hasPaneHeaderBackground`.
    Q_PROPERTY(QColor paneHeaderBackground READ paneHeaderBackground CONSTANT)
    Q_PROPERTY(bool hasPaneHeaderBackground READ hasPaneHeaderBackground CONSTANT)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground CONSTANT)
    Q_PROPERTY(QColor sheetBackground READ sheetBackground CONSTANT)
    Q_PROPERTY(QColor inputBorder READ inputBorder CONSTANT)
    Q_PROPERTY(QColor inputFocusedBorder READ inputFocusedBorder CONSTANT)
    /// An empty field's placeholder: the field's soft text, faded so it never reads as typed.
    Q_PROPERTY(QColor placeholderText READ placeholderText CONSTANT)
    /// Filter chips: fill and label while selected and not, border (width 0: none).
    Q_PROPERTY(QColor chipSelectedBackground READ chipSelectedBackground CONSTANT)
    Q_PROPERTY(QColor chipSelectedLabel READ chipSelectedLabel CONSTANT)
    Q_PROPERTY(QColor chipUnselectedLabel READ chipUnselectedLabel CONSTANT)
    Q_PROPERTY(QColor chipSelectedBorder READ chipSelectedBorder CONSTANT)
    Q_PROPERTY(QColor chipUnselectedBorder READ chipUnselectedBorder CONSTANT)
    Q_PROPERTY(double chipBorderWidth READ chipBorderWidth CONSTANT)
    Q_PROPERTY(double chipLabelSize READ chipLabelSize NOTIFY textScaleChanged)
    /// Switches, on and off: thumb, track and the track's outline.
    Q_PROPERTY(QColor switchThumbOn READ switchThumbOn CONSTANT)
    Q_PROPERTY(QColor switchThumbOff READ switchThumbOff CONSTANT)
    Q_PROPERTY(QColor switchTrackOn READ switchTrackOn CONSTANT)
    Q_PROPERTY(QColor switchTrackOff READ switchTrackOff CONSTANT)
    Q_PROPERTY(QColor switchOutlineOn READ switchOutlineOn CONSTANT)
    Q_PROPERTY(QColor switchOutlineOff READ switchOutlineOff CONSTANT)
    /// Outlined buttons' border.
    Q_PROPERTY(QColor outlinedButtonBorder READ outlinedButtonBorder CONSTANT)
    Q_PROPERTY(double outlinedButtonBorderWidth READ outlinedButtonBorderWidth CONSTANT)
public:
    explicit MorvaneThemeManager(MorvaneThemeData frameTheme = MorvaneThemes::glacierSky(),
                                 QObject *parent = nullptr);

    /// The process-wide manager; on first use it becomes the receiver of the themes that
    /// start-up registers.
    static MorvaneThemeManager *shared();
    /// Makes `manager` the receiver of the themes start-up registers (the shared manager
    /// does this on first use).
    static void connectToStartup(MorvaneThemeManager *manager);

    /// Replaces the configured themes by `themes`, in their order (a copy is kept).
    void registerConfiguredThemes(std::vector<MorvaneThemeData> themes);
    [[nodiscard]] const std::vector<MorvaneThemeData> &configuredThemes() const
    {
        return _configuredThemes;
    }

    /// The theme the frame is drawn with.
    [[nodiscard]] const MorvaneThemeData &frameTheme() const { return _frameTheme; }
    /// The application's theme for the frame. The views read the theme once: it is given
    /// before the first view is made.
    void setFrameTheme(MorvaneThemeData theme) { _frameTheme = std::move(theme); }
    [[nodiscard]] const MorvaneBuiltTheme &built() const { return _frameTheme.builtTheme; }

    QString themeId() const { return _frameTheme.id; }
    QString fontFamily() const;
    QString monoFamily() const;
    QString iconFamily() const;
    MorvaneColorScheme colors() const { return built().colorScheme; }
    MorvaneTextTheme text() const;
    [[nodiscard]] double textScale() const { return _textScale; }
    /// Signals when the scale changes; a scale that is not above 0 counts as 1.
    void setTextScale(double scale);
    MorvaneNotificationColors notification() const { return built().notificationColors; }
    double radius() const { return built().shape.radius; }
    double sheetRadius() const { return built().sheetShape.radius; }
    QColor pageBackground() const { return c(built().scaffoldBackground); }
    QColor strongText() const { return c(built().strongTextColor); }
    QColor softText() const { return c(built().softTextColor); }
    QColor barBackground() const { return c(MorvaneColors::barBackgroundOf(built())); }
    QColor headerForeground() const { return c(built().appBar.foreground); }
    QColor headerAction() const { return c(built().appBar.actionsIconColor); }
    QColor footerSelected() const { return c(built().navigationBar.selectedIcon); }
    QColor footerUnselected() const { return c(built().navigationBar.unselectedIcon); }
    QColor footerIndicator() const { return c(built().navigationBar.indicator); }
    QColor workspaceBackground() const { return c(MorvaneColors::workspaceBackgroundOf(built())); }
    QColor paneHeaderBackground() const
    {
        return c(
            MorvaneColors::paneHeaderBackgroundOf(built()).value_or(MorvaneColors::transparent));
    }
    bool hasPaneHeaderBackground() const
    {
        return MorvaneColors::paneHeaderBackgroundOf(built()).has_value();
    }
    QColor dialogBackground() const { return c(built().dialog.background); }
    QColor sheetBackground() const { return c(built().bottomSheet.background); }
    QColor inputBorder() const { return c(built().inputDecoration.enabledBorderColor); }
    QColor inputFocusedBorder() const { return c(built().inputDecoration.focusedBorderColor); }
    QColor placeholderText() const
    {
        QColor faded = colors().onSurfaceVariant;
        faded.setAlphaF(faded.alphaF() * 0.6);
        return faded;
    }
    QColor chipSelectedBackground() const
    {
        return or_(built().chip.selectedBackground, colors().secondaryContainer);
    }
    QColor chipSelectedLabel() const
    {
        return or_(built().chip.selectedLabel, colors().onSecondaryContainer);
    }
    QColor chipUnselectedLabel() const
    {
        return or_(built().chip.unselectedLabel, colors().onSurface);
    }
    QColor chipSelectedBorder() const
    {
        return or_(built().chip.selectedBorder, QColor(Qt::transparent));
    }
    QColor chipUnselectedBorder() const
    {
        return or_(built().chip.unselectedBorder, colors().outlineVariant);
    }
    double chipBorderWidth() const { return built().chip.borderWidth.value_or(1); }
    double chipLabelSize() const
    {
        return built().chip.mediumLabel ? text().labelMedium.size : text().labelLarge.size;
    }
    QColor switchThumbOn() const { return or_(built().switchLook.thumbOn, colors().onPrimary); }
    QColor switchThumbOff() const { return or_(built().switchLook.thumbOff, colors().outline); }
    QColor switchTrackOn() const { return or_(built().switchLook.trackOn, colors().primary); }
    QColor switchTrackOff() const
    {
        return or_(built().switchLook.trackOff, colors().surfaceContainerHighest);
    }
    QColor switchOutlineOn() const
    {
        return or_(built().switchLook.outlineOn, QColor(Qt::transparent));
    }
    QColor switchOutlineOff() const { return or_(built().switchLook.outlineOff, colors().outline); }
    QColor outlinedButtonBorder() const
    {
        return or_(built().outlinedButton.border, colors().outline);
    }
    double outlinedButtonBorderWidth() const
    {
        return built().outlinedButton.borderWidth.value_or(1);
    }

Q_SIGNALS:
    void fontsChanged();
    void textScaleChanged();

private:
    static QColor c(MorvaneArgb v) { return MorvaneColors::toQColor(v); }
    static QColor or_(const std::optional<MorvaneArgb> &set, const QColor &fallback)
    {
        return set ? c(*set) : fallback;
    }

    MorvaneThemeData _frameTheme;
    std::vector<MorvaneThemeData> _configuredThemes;
    double _textScale = 1;
};

/// The `Theme` singleton of `Morvane.Ui`: the shared theme manager, owned by C++.
struct MorvaneThemeSingleton
{
    Q_GADGET
    QML_FOREIGN(morvane::MorvaneThemeManager)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static MorvaneThemeManager *create(QQmlEngine *, QJSEngine *);
};

} // namespace morvane
