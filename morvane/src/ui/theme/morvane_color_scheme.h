/*
 * Holds a colour scheme as plain values: each role is a public QColor that C++ can change and that
 * QML reads through a property of the same name. A filled scheme comes from `tonalSpotLight`, and
 * MorvaneTheme::build then overwrites some roles before it passes the scheme on with the built
 * theme. No role is recomputed when another changes, so code that writes one must also write the
 * roles that are meant to match it.
 */
#pragma once

#include "color/morvane_color_science.h"

#include <QColor>
#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

namespace morvane {

/// The colour roles of a light Material 3 scheme, surface containers included.
struct MorvaneColorScheme
{
    // As a gadget the scheme has properties but no signals and is copied by value. CONSTANT lets
    // QML read a role but neither set it nor bind to its changes, so a new look reaches QML by
    // replacing the whole value. A new role needs both a member below and a property here. The
    // macro leaves the access private, which is why `public:` follows the list.
    Q_GADGET
    QML_VALUE_TYPE(morvaneColorScheme)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor primaryFixed MEMBER primaryFixed CONSTANT)
    Q_PROPERTY(QColor primaryFixedDim MEMBER primaryFixedDim CONSTANT)
    Q_PROPERTY(QColor onPrimaryFixed MEMBER onPrimaryFixed CONSTANT)
    Q_PROPERTY(QColor onPrimaryFixedVariant MEMBER onPrimaryFixedVariant CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor secondaryFixed MEMBER secondaryFixed CONSTANT)
    Q_PROPERTY(QColor secondaryFixedDim MEMBER secondaryFixedDim CONSTANT)
    Q_PROPERTY(QColor onSecondaryFixed MEMBER onSecondaryFixed CONSTANT)
    Q_PROPERTY(QColor onSecondaryFixedVariant MEMBER onSecondaryFixedVariant CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary CONSTANT)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary CONSTANT)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer CONSTANT)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer CONSTANT)
    Q_PROPERTY(QColor tertiaryFixed MEMBER tertiaryFixed CONSTANT)
    Q_PROPERTY(QColor tertiaryFixedDim MEMBER tertiaryFixedDim CONSTANT)
    Q_PROPERTY(QColor onTertiaryFixed MEMBER onTertiaryFixed CONSTANT)
    Q_PROPERTY(QColor onTertiaryFixedVariant MEMBER onTertiaryFixedVariant CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer CONSTANT)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim CONSTANT)
    Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow CONSTANT)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor surfaceVariant MEMBER surfaceVariant CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface CONSTANT)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface CONSTANT)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary CONSTANT)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER onBackground CONSTANT)
public:
    // A default-constructed scheme holds invalid QColors in all its roles; `tonalSpotLight` gives
    // each one a value. The "on" roles colour the text and icons drawn on the role they are named
    // after.
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    // In Material 3 the fixed roles are those that keep their colour between light and dark
    // schemes. In this light scheme `primaryFixed` has the same tone, 90, as `primaryContainer`.
    QColor primaryFixed;
    QColor primaryFixedDim;
    QColor onPrimaryFixed;
    QColor onPrimaryFixedVariant;
    QColor secondary;
    // MorvaneTheme::build can replace `secondary` alone; this role and the secondary containers
    // then still come from the seed.
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor secondaryFixed;
    QColor secondaryFixedDim;
    QColor onSecondaryFixed;
    QColor onSecondaryFixedVariant;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor tertiaryFixed;
    QColor tertiaryFixedDim;
    QColor onTertiaryFixed;
    QColor onTertiaryFixedVariant;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceDim;
    QColor surfaceBright;
    // The containers darken step by step from lowest to highest, with tones 100, 96, 94, 92 and
    // 90. They do not follow `surface` when a theme overrides it.
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    // The inverse roles reverse the light scheme for an element that must stand out: a dark
    // surface of tone 20 with text of tone 95.
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    // Starts as a copy of `primary`; `background` and `onBackground` start as copies of `surface`
    // and `onSurface`.
    QColor surfaceTint;
    QColor background;
    QColor onBackground;

    /// The tonal-spot light scheme generated from `seed`.
    static MorvaneColorScheme tonalSpotLight(MorvaneArgb seed);

    // Compares every member, so a role added above takes part without any change here.
    friend bool operator==(const MorvaneColorScheme &, const MorvaneColorScheme &) = default;
};

} // namespace morvane
