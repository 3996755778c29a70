#pragma once

#include "workspace/morvane_workspace_layout.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <QQuickItem>
#include <QQuickWindow>

namespace morvane {

/// What the framework's views ask of C++: header numbers for a window, translations,
/// haptics and the nearest enclosing scope of a kind.
class MorvaneViewSupport : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MorvaneUi)
    QML_SINGLETON
    /// The corner radius of workspace panes.
    Q_PROPERTY(double paneRadius READ paneRadius CONSTANT)
public:
    explicit MorvaneViewSupport(QObject *parent = nullptr) : QObject(parent) {}

    /// The sizes of a titled pane's header.
    Q_INVOKABLE morvane::MorvaneHeaderMetrics paneHeader(QQuickWindow *window) const;
    /// The same for a stack screen's header.
    Q_INVOKABLE morvane::MorvaneHeaderMetrics stackHeader(QQuickWindow *window,
                                                          bool hasSubtitle) const;
    Q_INVOKABLE QString translate(const QString &key, const QString &fallback) const;
    /// The selection haptic of the shared service.
    Q_INVOKABLE void haptic() const;
    /// The nearest item at or above `from` whose property `morvaneScope` equals `kind`.
    Q_INVOKABLE QQuickItem *nearestScope(QQuickItem *from, const QString &kind) const;
    Q_INVOKABLE bool pinningAllowed(QQuickWindow *window) const;
    /// Whether the window's device profile is a phone or a tablet one (a list's filters fold
    /// away behind a toggle there).
    Q_INVOKABLE bool phoneOrTablet(QQuickWindow *window) const;
    Q_INVOKABLE bool largeDesktopLandscape(QQuickWindow *window) const;
    static double paneRadius() { return 8; }
    /// A stack's pinned flag, set without notifying (a pane's fixed flag wins over it).
    Q_INVOKABLE void setPinnedSilently(QObject *stack, bool pinned) const;
    /// The drawer sits beside the content: a desktop profile and not a compact window.
    Q_INVOKABLE bool dockedLayout(QQuickWindow *window) const;
    /// Phones and portrait tablets: an open drawer spans the whole width.
    Q_INVOKABLE bool fullWidthDrawer(QQuickWindow *window) const;
    /// {initialized, name, tagline, versionText, footerText}: the configuration's application
    /// name and branding texts, or the framework's own before start-up (empty texts are unset).
    Q_INVOKABLE QVariantMap branding() const;
    /// `color` with alpha `alpha` of 255.
    Q_INVOKABLE QColor withAlpha(const QColor &color, int alpha) const;
};

} // namespace morvane
