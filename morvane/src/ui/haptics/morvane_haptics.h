#pragma once

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

// Its enumerators include names that platform headers define as macros (`None`).
#include "core/foreign_macros_push.h"

#include <array>

namespace morvane {

/// The kinds of haptic feedback; every framework control that gives feedback uses `selection`.
namespace MorvaneHapticKind {
Q_NAMESPACE
QML_NAMED_ELEMENT(MorvaneHaptic)
enum MorvaneHaptic {
    none,
    selection,
    light,
    medium,
    heavy,
    // Aliases for views, which read enumerators only by a capitalised name.
    None = none,
    Selection = selection,
    Light = light,
    Medium = medium,
    Heavy = heavy
};
Q_ENUM_NS(MorvaneHaptic)
} // namespace MorvaneHapticKind
using MorvaneHaptic = MorvaneHapticKind::MorvaneHaptic;

/// Plays haptic feedback. A desktop has none to play, so the service only counts the requests
/// of each kind (what the controls asked for stays observable, in a fixed size however long
/// the program runs) and never fails.
class MorvaneHaptics : public QObject
{
    Q_OBJECT
public:
    explicit MorvaneHaptics(QObject *parent = nullptr) : QObject(parent) {}

    /// The process-wide service the controllers use unless given another.
    static MorvaneHaptics *shared();

    /// Starts the feedback and returns at once; `none` plays nothing and is not recorded.
    Q_INVOKABLE void trigger(morvane::MorvaneHapticKind::MorvaneHaptic kind);

    /// The requests of that kind since the start or the last `clear`.
    [[nodiscard]] qint64 count(MorvaneHaptic kind) const;
    /// Every request since the start or the last `clear`.
    [[nodiscard]] qint64 total() const;
    void clear() { _counts.fill(0); }

Q_SIGNALS:
    void triggered(morvane::MorvaneHapticKind::MorvaneHaptic kind);

private:
    std::array<qint64, MorvaneHaptic::heavy + 1> _counts{};
};

} // namespace morvane

#include "core/foreign_macros_pop.h"
