/*
 * Offers the overflow calculation to QML as an object with writable inputs and read-only results.
 * A setter that changes a value emits `inputsChanged`, which the constructor connects to `decide`;
 * that replaces `_d` as a whole and emits `decided`, on which the bindings read the results again.
 * Each changed input triggers its own decision, so a view that sets several in a row passes
 * through intermediate results.
 */
#pragma once

#include "morvane_overflow.h"

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

namespace morvane {

/// The overflow decision for a view: fed with the space, the child's own size, the design
/// size and the padding; a negative space or design side means none (unbounded, or no
/// design size).
class MorvaneOverflowLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int behavior MEMBER _behavior WRITE setBehavior NOTIFY inputsChanged)
    Q_PROPERTY(double spaceWidth MEMBER _spaceWidth WRITE setSpaceWidth NOTIFY inputsChanged)
    Q_PROPERTY(double spaceHeight MEMBER _spaceHeight WRITE setSpaceHeight NOTIFY inputsChanged)
    Q_PROPERTY(double childWidth MEMBER _childWidth WRITE setChildWidth NOTIFY inputsChanged)
    Q_PROPERTY(double childHeight MEMBER _childHeight WRITE setChildHeight NOTIFY inputsChanged)
    Q_PROPERTY(double designWidth MEMBER _designWidth WRITE setDesignWidth NOTIFY inputsChanged)
    Q_PROPERTY(double designHeight MEMBER _designHeight WRITE setDesignHeight NOTIFY inputsChanged)
    Q_PROPERTY(double padding MEMBER _padding WRITE setPadding NOTIFY inputsChanged)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY decided)
    Q_PROPERTY(bool scaled READ scaled NOTIFY decided)
    Q_PROPERTY(bool padded READ padded NOTIFY decided)
    Q_PROPERTY(bool scrollsVertically READ scrollsVertically NOTIFY decided)
    Q_PROPERTY(bool scrollsHorizontally READ scrollsHorizontally NOTIFY decided)
    Q_PROPERTY(bool scrollbar READ scrollbar NOTIFY decided)
    Q_PROPERTY(bool bounces READ bounces NOTIFY decided)
    /// -1 when the child keeps its own size.
    Q_PROPERTY(double layoutWidth READ layoutWidth NOTIFY decided)
    Q_PROPERTY(double layoutHeight READ layoutHeight NOTIFY decided)
    Q_PROPERTY(double scale READ scale NOTIFY decided)
    Q_PROPERTY(double offsetX READ offsetX NOTIFY decided)
    Q_PROPERTY(double offsetY READ offsetY NOTIFY decided)
public:
    // Only connects and does not decide. The results still agree with the inputs, because the
    // defaults (`none` without padding) lead to the same decision as a default-constructed `_d`.
    explicit MorvaneOverflowLayout(QObject *parent = nullptr);

    void setBehavior(int v) { set(_behavior, v); }
    void setSpaceWidth(double v) { set(_spaceWidth, v); }
    void setSpaceHeight(double v) { set(_spaceHeight, v); }
    void setChildWidth(double v) { set(_childWidth, v); }
    void setChildHeight(double v) { set(_childHeight, v); }
    void setDesignWidth(double v) { set(_designWidth, v); }
    void setDesignHeight(double v) { set(_designHeight, v); }
    void setPadding(double v) { set(_padding, v); }

    // At most one of `scrolls`, `scaled` and `padded` is true; when none is, the child stands
    // alone without an extra layer.
    bool scrolls() const { return _d.layer == MorvaneOverflowDecision::Layer::scroll; }
    bool scaled() const { return _d.layer == MorvaneOverflowDecision::Layer::scaled; }
    bool padded() const { return _d.layer == MorvaneOverflowDecision::Layer::padded; }
    bool scrollsVertically() const { return _d.scrollsVertically; }
    bool scrollsHorizontally() const { return _d.scrollsHorizontally; }
    bool scrollbar() const { return _d.scrollbar; }
    bool bounces() const { return _d.bounces; }
    // A `double` property cannot be empty, so -1 stands for a missing `layoutSize`.
    double layoutWidth() const { return _d.layoutSize ? _d.layoutSize->width() : -1; }
    double layoutHeight() const { return _d.layoutSize ? _d.layoutSize->height() : -1; }
    double scale() const { return _d.scale; }
    double offsetX() const { return _d.offset.x(); }
    double offsetY() const { return _d.offset.y(); }

Q_SIGNALS:
    void inputsChanged();
    void decided();

private:
    // Stores the value before emitting, because `decide` reads the members during the signal.
    template <typename T> void set(T &member, T value)
    {
        // An unchanged value ends here, which keeps a binding that writes the same size back from
        // starting another decision.
        if (member == value)
            return;
        member = value;
        Q_EMIT inputsChanged();
    }
    void decide();

    int _behavior = MorvaneOverflowBehavior::none;
    // The space starts unbounded on both sides and the child starts empty, until the view supplies
    // its sizes.
    double _spaceWidth = -1, _spaceHeight = -1, _childWidth = 0, _childHeight = 0;
    double _designWidth = -1, _designHeight = -1, _padding = 0;
    MorvaneOverflowDecision _d;
};

} // namespace morvane
