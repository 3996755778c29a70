#pragma once

#include "qml_face.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vintor {

namespace view_object_detail {

template <typename Field> bool isUnset(const Field &field)
{
    if constexpr (std::is_pointer_v<Field>)
        return field == nullptr;
    else if constexpr (requires { field.isNull(); })
        return field.isNull();
    else
        return !static_cast<bool>(field);
}

/// The names in `names` ("a, b, c", as the macro below writes them) whose field is unset.
template <typename... Fields>
QStringList unsetFields(const char *names, const std::tuple<const Fields &...> &fields)
{
    const QStringList all = QString::fromUtf8(names).split(QLatin1Char(','));
    QStringList unset;
    std::size_t at = 0;
    std::apply(
        [&](const auto &...field) {
            ((isUnset(field) ? void(unset.append(all.value(qsizetype(at)).trimmed())) : void(),
              ++at),
             ...);
        },
        fields);
    return unset;
}

} // namespace view_object_detail

/// Names the fields of a view object's `Sources` that it cannot work without (a null holder,
/// an empty function or client is refused); the others are optional, and the object reads
/// them as such.
#define VINTOR_REQUIRED_SOURCES(...)                                                               \
    [[nodiscard]] QStringList missing() const                                                      \
    {                                                                                              \
        return ::vintor::view_object_detail::unsetFields(#__VA_ARGS__, std::tie(__VA_ARGS__));     \
    }

/// What every view object shares, whatever its sources: whether it is wired to them, and
/// the signal of their arrival.
class ViewObjectBase : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    /// Whether the object has its sources, all of them still there. Until it is, and once
    /// one of them has gone (they go with the application's scope, which a view may
    /// outlive), the object shows its empty state and does nothing.
    [[nodiscard]] bool wired() const { return _wired; }
    /// Whether the object was given its sources (it takes them once).
    [[nodiscard]] bool taken() const { return _taken; }

Q_SIGNALS:
    void sourcesChanged();

protected:
    explicit ViewObjectBase(QObject *parent) : QObject(parent) {}

    /// Runs `slot` on each `signal` of `source` while the object is wired. A followed source
    /// that goes unwires the object: it lets go of every source at once.
    template <typename Sender, typename Signal, typename Slot>
    void follow(Sender *source, Signal signal, Slot slot)
    {
        if constexpr (std::is_member_function_pointer_v<Slot>) {
            using Receiver = typename QtPrivate::FunctionPointer<Slot>::Object;
            _followed.append(QObject::connect(source, signal, static_cast<Receiver *>(this), slot));
        } else {
            _followed.append(QObject::connect(source, signal, this, std::move(slot)));
        }
        watch(source);
    }

    template <typename Sender, typename Signal, typename Slot>
    void follow(const QPointer<Sender> &source, Signal signal, Slot slot)
    {
        follow(source.data(), signal, std::move(slot));
    }

    /// Unwires the object when `source` goes.
    void watch(const QObject *source)
    {
        if (!source || _watched.contains(source))
            return;
        _watched.insert(source);
        _followed.append(QObject::connect(source, &QObject::destroyed, this, [this] { _letGo(); }));
    }

    /// The object's start, once its sources are taken: it follows them and shows them.
    virtual void wire() = 0;

    /// Takes the sources in: refuses them as a whole (false) when some are missing.
    bool _admit(const QStringList &missing, bool fromView);
    void _wireUp()
    {
        _taken = true;
        _wired = true;
        wire();
    }

private:
    void _letGo();

    bool _taken = false;
    bool _wired = false;
    QList<QMetaObject::Connection> _followed;
    QSet<const QObject *> _watched;
};

/// The base of the objects a view makes for itself (a screen's model, a form, a field's
/// choices): they take their `Sources` once, from the views' singleton `Views` the view hands
/// them (`LinesScreenModel { sources: LinesViews }`) or, in C++, as a value. Incomplete
/// sources are refused where the object is made, naming what is missing: a warning on the
/// view's line, or `std::invalid_argument` in C++. Once wired, the object reads its required
/// sources through `in()` without checking each one.
///
/// The subclass declares its `sources` property itself (`Q_PROPERTY(vintor::LinesViews *sources
/// READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)`), gives its constructor that
/// takes `Sources` (`take(std::move(sources))`) and starts in `wire()`.
template <typename Views, typename SourcesT> class ViewObject : public ViewObjectBase
{
public:
    using Sources = SourcesT;

    [[nodiscard]] Views *sources() const { return _views.data(); }
    /// Set once, as the view makes the object; later ones are refused.
    void setSources(Views *views)
    {
        if (views && views == _views.data())
            return;
        if (taken()) {
            qWarning("%s: las fuentes de una vista se dan una sola vez, al crearla",
                     metaObject()->className());
            return;
        }
        if (!views) {
            _admit({QStringLiteral("sources")}, true);
            return;
        }
        if (!_admit(views->sources().missing(), true))
            return;
        _views = views;
        _s = views->sources();
        watch(views);
        _wireUp();
        Q_EMIT sourcesChanged();
    }

protected:
    explicit ViewObject(QObject *parent) : ViewObjectBase(parent) {}

    /// Takes sources given in C++ (a test, or an object made by another); throws
    /// `std::invalid_argument` naming the missing ones.
    void take(Sources sources)
    {
        _admit(sources.missing(), false);
        _s = std::move(sources);
        _wireUp();
    }

    /// The sources, complete once the object is wired.
    [[nodiscard]] const Sources &in() const { return _s; }
    [[nodiscard]] Sources &in() { return _s; }

private:
    QPointer<Views> _views;
    Sources _s;
};

} // namespace vintor

/// The base of a view object's class: `class LinesScreenModel : VINTOR_VIEW_OBJECT(LinesViews,
/// LinesScreenSources)`. The compiler sees `ViewObject<Views, Sources>`; moc, and through it
/// the QML type information the views are checked against, see the QObject base they know.
#ifdef Q_MOC_RUN
#define VINTOR_VIEW_OBJECT(Views, Sources)                                                         \
public                                                                                             \
    vintor::ViewObjectBase
#else
#define VINTOR_VIEW_OBJECT(Views, Sources)                                                         \
public                                                                                             \
    ViewObject<Views, Sources>
#endif
