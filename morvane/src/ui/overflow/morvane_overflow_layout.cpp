/*
 * Turns the view's plain numbers into the arguments of `decideOverflow`, keeps the answer in `_d`
 * and announces it with `decided`.
 */
#include "morvane_overflow_layout.h"

#include <algorithm>

namespace morvane {

MorvaneOverflowLayout::MorvaneOverflowLayout(QObject *parent) : QObject(parent)
{
    connect(this, &MorvaneOverflowLayout::inputsChanged, this, &MorvaneOverflowLayout::decide);
}

void MorvaneOverflowLayout::decide()
{
    auto side = [](double v) { return v >= 0 ? std::optional<double>(v) : std::nullopt; };
    // One negative side is enough to drop the whole design size.
    const std::optional<QSizeF> design =
        _designWidth >= 0 && _designHeight >= 0
            ? std::optional<QSizeF>(QSizeF(_designWidth, _designHeight))
            : std::nullopt;
    // The view can set any integer: 9 becomes `fitOrScroll` (5) and -1 becomes `none` (0).
    const auto behavior = static_cast<MorvaneOverflowBehavior>(std::clamp(
        _behavior, int(MorvaneOverflowBehavior::none), int(MorvaneOverflowBehavior::fitOrScroll)));
    _d = decideOverflow(behavior, {side(_spaceWidth), side(_spaceHeight)},
                        QSizeF(_childWidth, _childHeight), design,
                        QMarginsF(_padding, _padding, _padding, _padding));
    Q_EMIT decided();
}

} // namespace morvane
