#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <QQuickWindow>

#include <optional>
#include <vector>

namespace morvane {

namespace MorvaneNotificationTypes {
Q_NAMESPACE
QML_NAMED_ELEMENT(MorvaneNotificationType)
/// A header status item shown always, or only while its count is at least 1.
enum MorvaneNotificationType {
    staticAlways,
    dynamicOnMessage,
    StaticAlways = staticAlways,
    DynamicOnMessage = dynamicOnMessage
};
Q_ENUM_NS(MorvaneNotificationType)
} // namespace MorvaneNotificationTypes
using MorvaneNotificationType = MorvaneNotificationTypes::MorvaneNotificationType;

/// What the shell's layout reads of the window's classification.
struct MorvaneShellFacts
{
    bool compact = false;
    bool desktop = true;
    bool largeDesktopLandscape = false;
    bool phone = false;
    bool tabletPortrait = false;
    std::optional<double> diagonalInches;

    /// The facts of `window` through the shared device profile manager.
    static MorvaneShellFacts of(const QQuickWindow *window);
};

/// Where the drawer goes and whether it is open, for one layout pass.
struct MorvaneShellDecision
{
    bool compact = false;
    bool largeDesktop = false;
    /// The drawer sits beside the content instead of over it.
    bool dockable = false;
    bool drawerOpen = false;
    /// An open floating drawer spans the whole width, without a scrim.
    bool fullWidth = false;

    /// `navDrawerOpen` is the user's choice; unset lets the layout decide.
    static MorvaneShellDecision decide(const MorvaneShellFacts &facts,
                                       std::optional<bool> navDrawerOpen);
    friend bool operator==(const MorvaneShellDecision &, const MorvaneShellDecision &) = default;
};

/// The application shell's state and layout decision: the user's drawer choice, kept for the
/// shell's lifetime, and the layout of the current window, recomputed when the window's size,
/// the device profiles or the locale change.
class MorvaneShellLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    /// Whether the shown header shows its menu button (the footer needs it hidden).
    Q_PROPERTY(bool headerShowsMenu READ headerShowsMenu WRITE setHeaderShowsMenu NOTIFY
                   headerShowsMenuChanged)
    Q_PROPERTY(bool hasFooter READ hasFooter WRITE setHasFooter NOTIFY hasFooterChanged)
    /// The user's choice: undefined until the drawer was opened or closed once.
    Q_PROPERTY(QVariant navDrawerOpen READ navDrawerOpen NOTIFY changed)
    Q_PROPERTY(bool compact READ compact NOTIFY changed)
    Q_PROPERTY(bool largeDesktop READ largeDesktop NOTIFY changed)
    Q_PROPERTY(bool dockable READ dockable NOTIFY changed)
    Q_PROPERTY(bool drawerOpen READ drawerOpen NOTIFY changed)
    Q_PROPERTY(bool fullWidth READ fullWidth NOTIFY changed)
    Q_PROPERTY(bool footerShown READ footerShown NOTIFY changed)
public:
    explicit MorvaneShellLayout(QObject *parent = nullptr);

    QQuickWindow *window() const { return _window.data(); }
    void setWindow(QQuickWindow *window);
    bool headerShowsMenu() const { return _headerShowsMenu; }
    void setHeaderShowsMenu(bool shows);
    bool hasFooter() const { return _hasFooter; }
    void setHasFooter(bool has);

    QVariant navDrawerOpen() const
    {
        return _navDrawerOpen ? QVariant(*_navDrawerOpen) : QVariant();
    }
    bool compact() const { return _decision.compact; }
    bool largeDesktop() const { return _decision.largeDesktop; }
    bool dockable() const { return _decision.dockable; }
    bool drawerOpen() const { return _decision.drawerOpen; }
    bool fullWidth() const { return _decision.fullWidth; }
    bool footerShown() const;

    /// The menu button's action: nothing on a large desktop; otherwise the selection haptic
    /// and the opposite of the drawer state the header was built with.
    Q_INVOKABLE void toggleNavDrawer();
    /// The scrim's and the scope's action: closes an open (or undecided) drawer with the
    /// selection haptic; a closed one stays as it is, without haptic.
    Q_INVOKABLE void closeNavDrawer();
    Q_INVOKABLE void recompute();

Q_SIGNALS:
    void windowChanged();
    void headerShowsMenuChanged();
    void hasFooterChanged();
    void changed();

private:
    QPointer<QQuickWindow> _window;
    QList<QMetaObject::Connection> _windowConnections;
    bool _headerShowsMenu = false;
    bool _hasFooter = false;
    std::optional<bool> _navDrawerOpen;
    MorvaneShellDecision _decision;
    bool _footerShown = false;
};

/// How the header's actions fold behind the toggle.
struct MorvaneHeaderFold
{
    bool folding = false;
    /// Index of the first entry shown (all entries from there to the end).
    int firstShown = 0;
    /// The counts of the foldable entries (the first n - k), summed.
    int foldedBadge = 0;

    /// `counts` holds each entry's badge count in order; `limit` the visible actions allowed.
    static MorvaneHeaderFold compute(const QList<int> &counts, std::optional<int> limit,
                                     bool showAll);
    friend bool operator==(const MorvaneHeaderFold &, const MorvaneHeaderFold &) = default;
};

/// The header bar's numbers and choices for its view: the configuration's `ui.headerBar` (the
/// built-in values before start-up), the profile's icon limit, the menu button and folding.
class MorvaneHeaderLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY inputsChanged)
    Q_PROPERTY(bool showMenuButton MEMBER _showMenuButton NOTIFY inputsChanged)
    Q_PROPERTY(bool isNavOpen MEMBER _isNavOpen NOTIFY inputsChanged)
    /// Undefined: the configuration's `hideMenuButtonOnLargeDesktop` decides.
    Q_PROPERTY(
        QVariant hideMenuButtonOnLargeDesktop MEMBER _hideOnLargeDesktop NOTIFY inputsChanged)
    /// Each shown entry's badge count, quick actions first (0 each).
    Q_PROPERTY(QList<int> entryCounts MEMBER _entryCounts NOTIFY inputsChanged)
    Q_PROPERTY(bool showAllActions MEMBER _showAllActions NOTIFY inputsChanged)

    /// Its own signal: the shell reads it back into its layout, whose change can come back
    /// here (the drawer's state changes the menu's icon) while the first change is delivered.
    Q_PROPERTY(bool showsMenuButton READ showsMenuButton NOTIFY showsMenuButtonChanged)
    Q_PROPERTY(QString menuIcon READ menuIcon NOTIFY changed)
    Q_PROPERTY(QString menuTip READ menuTip NOTIFY changed)
    Q_PROPERTY(bool folding READ folding NOTIFY changed)
    Q_PROPERTY(int firstShown READ firstShown NOTIFY changed)
    Q_PROPERTY(int foldedBadge READ foldedBadge NOTIFY changed)
    Q_PROPERTY(QString toggleTip READ toggleTip NOTIFY changed)
    Q_PROPERTY(bool showIcon READ showIcon NOTIFY changed)
    Q_PROPERTY(bool showAppName READ showAppName NOTIFY changed)
    Q_PROPERTY(bool showBrand READ showBrand NOTIFY changed)
    Q_PROPERTY(QString brandAsset READ brandAsset NOTIFY changed)
    Q_PROPERTY(double dividerThickness READ dividerThickness NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    /// 56 and the divider.
    Q_PROPERTY(double preferredHeight READ preferredHeight NOTIFY changed)
public:
    explicit MorvaneHeaderLayout(QObject *parent = nullptr);

    QQuickWindow *window() const { return _window.data(); }
    void setWindow(QQuickWindow *window);

    bool showsMenuButton() const { return _showsMenu; }
    QString menuIcon() const { return _menuIcon; }
    QString menuTip() const;
    bool folding() const { return _fold.folding; }
    int firstShown() const { return _fold.firstShown; }
    int foldedBadge() const { return _fold.foldedBadge; }
    QString toggleTip() const;
    bool showIcon() const;
    bool showAppName() const;
    bool showBrand() const;
    QString brandAsset() const;
    double dividerThickness() const;
    QColor dividerColor() const;
    double preferredHeight() const { return 56 + dividerThickness(); }

    Q_INVOKABLE void recompute();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void showsMenuButtonChanged();

private:
    QPointer<QQuickWindow> _window;
    QList<QMetaObject::Connection> _windowConnections;
    bool _showMenuButton = true;
    bool _isNavOpen = false;
    QVariant _hideOnLargeDesktop;
    QList<int> _entryCounts;
    bool _showAllActions = false;
    bool _showsMenu = true;
    QString _menuIcon = QStringLiteral("menu");
    MorvaneHeaderFold _fold;
    bool _computed = false;
    qsizetype _tipCount = 0;
    bool _tipShowAll = false;
};

/// The footer bar's measuring and slot arithmetic.
namespace MorvaneFooterSlots {
/// The slot width `text` needs on one line in `font` at `textScale`: its width and 16,
/// clamped to 64..320.
double measureItemWidth(const QFont &font, const QString &text, double textScale = 1.0);
/// The number of slots (destinations, the more destination included) for `requested` items of
/// slot widths `widths` in `available` width.
int calculateOptimalVisibleItems(int requested, const std::vector<double> &widths, bool centred,
                                 double available, double moreWidth, double minItemWidth);
} // namespace MorvaneFooterSlots

/// The footer bar's layout for its view: how many destinations show, which is highlighted,
/// the bar's height, centring and colours.
class MorvaneFooterLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY inputsChanged)
    Q_PROPERTY(double availableWidth MEMBER _available NOTIFY inputsChanged)
    Q_PROPERTY(QStringList labels MEMBER _labels NOTIFY inputsChanged)
    Q_PROPERTY(QString moreLabel MEMBER _moreLabel NOTIFY inputsChanged)
    Q_PROPERTY(int selectedIndex MEMBER _selectedIndex NOTIFY inputsChanged)
    Q_PROPERTY(double minItemWidth MEMBER _minItemWidth NOTIFY inputsChanged)
    Q_PROPERTY(QFont labelFont MEMBER _font NOTIFY inputsChanged)
    Q_PROPERTY(double textScale MEMBER _textScale NOTIFY inputsChanged)

    Q_PROPERTY(int slotCount READ slotCount NOTIFY changed)
    /// Items shown before the more destination (all of them without overflow).
    Q_PROPERTY(int shown READ shown NOTIFY changed)
    Q_PROPERTY(bool overflow READ overflow NOTIFY changed)
    Q_PROPERTY(bool selectedHidden READ selectedHidden NOTIFY changed)
    /// The highlighted destination's index (`shown` for the more destination).
    Q_PROPERTY(int highlighted READ highlighted NOTIFY changed)
    Q_PROPERTY(bool centred READ centred NOTIFY changed)
    /// The width of the centred bar's inner box (the whole width when not centred).
    Q_PROPERTY(double barWidth READ barWidth NOTIFY changed)
    Q_PROPERTY(double barHeight READ barHeight NOTIFY changed)
    Q_PROPERTY(double dividerThickness READ dividerThickness NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(bool darkBackground READ darkBackground NOTIFY changed)
public:
    explicit MorvaneFooterLayout(QObject *parent = nullptr);

    QQuickWindow *window() const { return _window.data(); }
    void setWindow(QQuickWindow *window);

    int slotCount() const { return _slots; }
    int shown() const { return _shown; }
    bool overflow() const { return _overflow; }
    bool selectedHidden() const { return _overflow && _selectedIndex >= _shown; }
    int highlighted() const;
    bool centred() const { return _centred; }
    double barWidth() const { return _barWidth; }
    double barHeight() const { return _barHeight; }
    double dividerThickness() const;
    QColor dividerColor() const;
    QColor background() const;
    bool darkBackground() const;

    Q_INVOKABLE void recompute();

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    QPointer<QQuickWindow> _window;
    QList<QMetaObject::Connection> _windowConnections;
    double _available = 0;
    QStringList _labels;
    QString _moreLabel = QStringLiteral("Más");
    int _selectedIndex = 0;
    double _minItemWidth = 96;
    QFont _font;
    double _textScale = 1.0;
    int _slots = 0;
    int _shown = 0;
    bool _overflow = false;
    bool _centred = false;
    double _barWidth = 0;
    double _barHeight = 80;
};

} // namespace morvane
