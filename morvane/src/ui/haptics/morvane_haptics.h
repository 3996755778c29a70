#pragma once

#include <QList>
#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

// Its enumerators include names that platform headers define as macros (`None`).
#include "core/foreign_macros_push.h"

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

/// Plays haptic feedback. A desktop has none to play, so the service only records each
/// request (what the controls asked for stays observable) and never fails.
class MorvaneHaptics : public QObject
{
    Q_OBJECT
public:
    explicit MorvaneHaptics(QObject *parent = nullptr) : QObject(parent) {}

    /// The process-wide service the controllers use unless given another.
    static MorvaneHaptics *shared();

    /// Starts the feedback and returns at once; `none` plays nothing and is not recorded.
    Q_INVOKABLE void trigger(morvane::MorvaneHapticKind::MorvaneHaptic kind);

    [[nodiscard]] const QList<MorvaneHaptic> &requests() const { return _requests; }
    [[nodiscard]] int count(MorvaneHaptic kind) const { return int(_requests.count(kind)); }
    void clear() { _requests.clear(); }

Q_SIGNALS:
    void triggered(morvane::MorvaneHapticKind::MorvaneHaptic kind);

private:
    QList<MorvaneHaptic> _requests;
};

} // namespace morvane

#include "core/foreign_macros_pop.h"
