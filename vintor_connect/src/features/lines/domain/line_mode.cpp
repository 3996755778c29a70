#include "features/lines/domain/line_mode.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {
constexpr LineMode allModes[] = {LineMode::normal,     LineMode::doNotDisturb,
                                 LineMode::autoAnswer, LineMode::autoHangup,
                                 LineMode::silentAnswer, LineMode::answeringMachine};
} // namespace

QString memberName(LineMode mode)
{
    switch (mode) {
    case LineMode::normal: return QStringLiteral("normal");
    case LineMode::doNotDisturb: return QStringLiteral("doNotDisturb");
    case LineMode::autoAnswer: return QStringLiteral("autoAnswer");
    case LineMode::autoHangup: return QStringLiteral("autoHangup");
    case LineMode::silentAnswer: return QStringLiteral("silentAnswer");
    case LineMode::answeringMachine: return QStringLiteral("answeringMachine");
    }
    return {};
}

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
    case LineMode::normal: return QStringLiteral("Normal: suena");
    case LineMode::doNotDisturb: return QStringLiteral("No molestar");
    case LineMode::autoAnswer: return QStringLiteral("Autoatender");
    case LineMode::autoHangup: return QStringLiteral("Autocortar");
    case LineMode::silentAnswer: return QStringLiteral("Atención silenciosa");
    case LineMode::answeringMachine: return QStringLiteral("Contestador");
    }
    return {};
}

} // namespace vintor
