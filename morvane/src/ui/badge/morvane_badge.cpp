/*
 * Supplies the label, metrics and text colour a badge view needs, through stateless calls that
 * share nothing with each other.
 */
#include "morvane_badge.h"

#include "theme/morvane_colors.h"

#include <algorithm>

namespace morvane {

QString MorvaneBadges::countLabel(int n)
{
    return n >= 100 ? QStringLiteral("99+") : QString::number(n);
}

QVariantMap MorvaneBadges::size(int size)
{
    struct Size
    {
        double minimum, paddingH, paddingV, textSize;
    };
    static constexpr Size sizes[] = {{14, 4, 0.5, 9}, {18, 6, 1.5, 11}, {22, 8, 2.5, 12}};
    // An index outside the table takes the nearest row, so -1 gives the first and 7 the last.
    const Size &s = sizes[std::clamp(size, 0, 2)];
    return {{QStringLiteral("minimum"), s.minimum},
            {QStringLiteral("paddingH"), s.paddingH},
            {QStringLiteral("paddingV"), s.paddingV},
            {QStringLiteral("textSize"), s.textSize}};
}

QColor MorvaneBadges::textOn(const QColor &background)
{
    return QColor::fromRgba(MorvaneColors::isDark(background.rgba()) ? 0xFFFFFFFFu : 0xDD000000u);
}

} // namespace morvane
