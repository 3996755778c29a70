/*
 * Maps line modes and row actions to their stored names and user labels, and to each other. The
 * member names are what settings are saved under, so changing one makes entries already stored
 * unreadable, whereas labels are display text only. Reverse lookups scan a list of members and
 * compare the result of the forward function, which leaves each mapping written in one place.
 */
#include "features/lines/domain/line_mode.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {
// lineModeNamed searches this list, so a mode missing here would still be written by memberName
// but not recognised when read back.
constexpr LineMode allModes[] = {LineMode::normal,       LineMode::doNotDisturb,
                                 LineMode::autoAnswer,   LineMode::autoHangup,
                                 LineMode::silentAnswer, LineMode::answeringMachine};
} // namespace

// The switch has no default, which lets the compiler warn when a new mode has no name.
QString memberName(LineMode mode)
{
    switch (mode) {
    case LineMode::normal:
        return QStringLiteral("normal");
    case LineMode::doNotDisturb:
        return QStringLiteral("doNotDisturb");
    case LineMode::autoAnswer:
        return QStringLiteral("autoAnswer");
    case LineMode::autoHangup:
        return QStringLiteral("autoHangup");
    case LineMode::silentAnswer:
        return QStringLiteral("silentAnswer");
    case LineMode::answeringMachine:
        return QStringLiteral("answeringMachine");
    }
    // Reached only with a value outside the enumerators, for instance one cast from an integer.
    return {};
}

// The comparison is case-sensitive: "autoAnswer" gives LineMode::autoAnswer, while "AutoAnswer"
// gives none, leaving the caller to decide what an unknown name means.
std::optional<LineMode> lineModeNamed(const QString &name)
{
    for (LineMode mode : allModes) {
        if (memberName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString label(LineMode mode)
{
    switch (mode) {
    case LineMode::normal:
        return QStringLiteral("Normal: suena");
    case LineMode::doNotDisturb:
        return QStringLiteral("No molestar");
    case LineMode::autoAnswer:
        return QStringLiteral("Autoatender");
    case LineMode::autoHangup:
        return QStringLiteral("Autocortar");
    case LineMode::silentAnswer:
        return QStringLiteral("Atención silenciosa");
    case LineMode::answeringMachine:
        return QStringLiteral("Contestador");
    }
    return {};
}

// Five names, such as "doNotDisturb", are spelled the same as those of modes, so a name alone does
// not tell which enum it came from; the caller must pick the matching lookup.
QString memberName(LineAction action)
{
    switch (action) {
    case LineAction::call:
        return QStringLiteral("call");
    case LineAction::doNotDisturb:
        return QStringLiteral("doNotDisturb");
    case LineAction::answeringMachine:
        return QStringLiteral("answeringMachine");
    case LineAction::audioProfile:
        return QStringLiteral("audioProfile");
    case LineAction::autoAnswer:
        return QStringLiteral("autoAnswer");
    case LineAction::autoHangup:
        return QStringLiteral("autoHangup");
    case LineAction::silentAnswer:
        return QStringLiteral("silentAnswer");
    case LineAction::setDefault:
        return QStringLiteral("setDefault");
    case LineAction::edit:
        return QStringLiteral("edit");
    case LineAction::select:
        return QStringLiteral("select");
    }
    return {};
}

// Walks allLineActions, so an action has to be in that list as well as in the switch above to be
// read back.
std::optional<LineAction> lineActionNamed(const QString &name)
{
    for (LineAction action : allLineActions) {
        if (memberName(action) == name)
            return action;
    }
    return std::nullopt;
}

// The labels of the mode actions repeat those of the modes word for word; change both together to
// keep rows and mode texts alike.
QString label(LineAction action)
{
    switch (action) {
    case LineAction::call:
        return QStringLiteral("Llamar desde esta línea");
    case LineAction::doNotDisturb:
        return QStringLiteral("No molestar");
    case LineAction::answeringMachine:
        return QStringLiteral("Contestador");
    case LineAction::audioProfile:
        return QStringLiteral("Perfil de audio");
    case LineAction::autoAnswer:
        return QStringLiteral("Autoatender");
    case LineAction::autoHangup:
        return QStringLiteral("Autocortar");
    case LineAction::silentAnswer:
        return QStringLiteral("Atención silenciosa");
    case LineAction::setDefault:
        return QStringLiteral("Usar por defecto");
    case LineAction::edit:
        return QStringLiteral("Editar");
    case LineAction::select:
        return QStringLiteral("Seleccionar");
    }
    return {};
}

// This is the only table linking actions to modes, and actionOf inverts it. The default covers
// call, audioProfile, setDefault, edit and select, and would also silently cover a new mode action
// not added here.
std::optional<LineMode> modeOf(LineAction action)
{
    switch (action) {
    case LineAction::doNotDisturb:
        return LineMode::doNotDisturb;
    case LineAction::answeringMachine:
        return LineMode::answeringMachine;
    case LineAction::autoAnswer:
        return LineMode::autoAnswer;
    case LineAction::autoHangup:
        return LineMode::autoHangup;
    case LineAction::silentAnswer:
        return LineMode::silentAnswer;
    default:
        return std::nullopt;
    }
}

// For autoHangup the scan passes call, doNotDisturb, answeringMachine, audioProfile and autoAnswer
// before modeOf matches. An action without a mode yields an empty optional, which equals no mode,
// so it is skipped.
std::optional<LineAction> actionOf(LineMode mode)
{
    for (LineAction action : allLineActions) {
        if (modeOf(action) == mode)
            return action;
    }
    return std::nullopt;
}

} // namespace vintor
