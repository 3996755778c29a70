#pragma once

#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What happens when a call comes in on a line.
enum class LineMode {
    normal,
    doNotDisturb,
    autoAnswer,
    autoHangup,
    silentAnswer,
    answeringMachine
};

[[nodiscard]] QString memberName(LineMode mode);
/// The member of that exact name, or none.
[[nodiscard]] std::optional<LineMode> lineModeNamed(const QString &name);
/// The mode's label for the user.
[[nodiscard]] QString label(LineMode mode);

/// What a line's row offers, in the order rows and menus list them.
enum class LineAction {
    call,
    doNotDisturb,
    answeringMachine,
    audioProfile,
    autoAnswer,
    autoHangup,
    silentAnswer,
    setDefault,
    edit,
    select
};

inline constexpr LineAction allLineActions[] = {
    LineAction::call,         LineAction::doNotDisturb, LineAction::answeringMachine,
    LineAction::audioProfile, LineAction::autoAnswer,   LineAction::autoHangup,
    LineAction::silentAnswer, LineAction::setDefault,   LineAction::edit,
    LineAction::select};

[[nodiscard]] QString memberName(LineAction action);
/// The member of that exact name, or none.
[[nodiscard]] std::optional<LineAction> lineActionNamed(const QString &name);
/// The menu and settings text, and the base of the tooltip.
[[nodiscard]] QString label(LineAction action);
/// The line mode a mode action stands for; none for the others.
[[nodiscard]] std::optional<LineMode> modeOf(LineAction action);
/// The first action that stands for the mode; none for normal.
[[nodiscard]] std::optional<LineAction> actionOf(LineMode mode);

} // namespace vintor
