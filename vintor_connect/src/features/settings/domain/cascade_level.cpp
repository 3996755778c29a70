/*
 * Gives each cascade level its Spanish wording for the screens; a value outside the enumerators
 * reads as the global level.
 */
#include "features/settings/domain/cascade_level.h"

#include "vintor_namespace.h"

namespace vintor {

QString cascadeLevelLabel(CascadeLevel level)
{
    switch (level) {
    case CascadeLevel::line:
        return QStringLiteral("la línea");
    case CascadeLevel::central:
        return QStringLiteral("la central");
    case CascadeLevel::global:
        break;
    }
    return QStringLiteral("el general");
}

} // namespace vintor
