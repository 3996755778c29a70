#pragma once

#include "core/result.h"

#include <QJSEngine>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vintor {

/// How an action invoked from a view ended, the one shape every view's action answers in:
/// `ok`, the failure's `message` and `code` (empty on success), the `toast` the view shows
/// (a success's or a refusal's; empty for none), and the action's `value` when it has one (the
/// saved central, what the view is to open next).
class ActionResult
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool ok MEMBER ok CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString toast MEMBER toast CONSTANT)
    Q_PROPERTY(QVariant value MEMBER value CONSTANT)
public:
    bool ok = true;
    QString message;
    QString code;
    QString toast;
    QVariant value;

    /// Done, with the toast to show (none when empty) and its value.
    static ActionResult done(QString toast = {}, QVariant value = {})
    {
        return ActionResult{true, {}, {}, std::move(toast), std::move(value)};
    }
    /// Not done; the toast says why (none when empty: the view shows it otherwise, as a
    /// field's message).
    static ActionResult refused(QString toast = {}, QVariant value = {})
    {
        return ActionResult{false, {}, {}, std::move(toast), std::move(value)};
    }

    template <typename T> static ActionResult of(const morvane::Result<T> &result)
    {
        ActionResult out;
        out.ok = result.isSuccess();
        if (!out.ok) {
            out.message = result.failure().message();
            out.code = result.failure().code().value_or(QString());
        } else if constexpr (!std::is_void_v<T>) {
            out.value = QVariant::fromValue(result.value());
        }
        return out;
    }

    friend bool operator==(const ActionResult &, const ActionResult &) = default;
};

/// The awaited outcome of an action, as a value a view's `.then(result => …)` receives.
template <typename T> QCoro::Task<QVariant> toActionResult(QCoro::Task<morvane::Result<T>> task)
{
    morvane::Result<T> result = co_await task;
    co_return QVariant::fromValue(ActionResult::of(result));
}

/// An action that could not even start (its holder is gone), as its view receives it.
inline QCoro::Task<QVariant> failedAction(QString message)
{
    co_return QVariant::fromValue(ActionResult::of(
        morvane::Result<void>(morvane::Error{morvane::UnknownFailure(std::move(message))})));
}

/// A holder's operation as a view's action: `ok` (with the operation's value, if any) once it
/// completed; the failure when the holder is gone (`goneMessage`) or the operation threw.
template <typename Holder, typename Operation>
QCoro::Task<QVariant> holderAction(QPointer<Holder> holder, Operation operation,
                                   QString goneMessage)
{
    using OperationTask = std::invoke_result_t<Operation &, Holder &>;
    using T = typename morvane::result_detail::TaskValue<OperationTask>::type;
    // Named locals only: GCC 12 destroys temporaries inside a co_await expression twice.
    auto guarded = morvane::runGuarded([holder, operation, goneMessage]() -> QCoro::Task<T> {
        if (!holder)
            throw std::runtime_error(goneMessage.toStdString());
        auto task = operation(*holder);
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            co_return value;
        }
    });
    morvane::Result<T> result = co_await guarded;
    co_return QVariant::fromValue(ActionResult::of(result));
}

/// The one instance of a QML face, created by its accessor (`QmlFaceProvider`) and handed to
/// every QML engine that asks for the singleton, with C++ ownership. Only that accessor (and a
/// test standing in for it) installs one; the instance is forgotten when it is destroyed.
template <typename Face> class QmlInstance
{
public:
    static void install(Face *face) { _face = face; }
    static Face *instance() { return _face.data(); }
    /// For the face's `create`: the installed instance, owned by C++.
    static Face *forEngine(QJSEngine *engine)
    {
        Q_UNUSED(engine);
        Face *face = _face.data();
        if (face)
            QJSEngine::setObjectOwnership(face, QJSEngine::CppOwnership);
        return face;
    }

private:
    static inline QPointer<Face> _face;
};

/// What the objects a view makes for itself (a screen's model, a form: QML constructs them
/// without arguments) are built from: their `Sources`, filled by their accessor and
/// handed to the views like a face (`QmlInstance<…Views>::install`). A view hands them to each
/// object it makes through the object's required `sources` property
/// (`LinesScreenModel { sources: LinesViews }`); a view test installs its own. They live as
/// long as the scope that owns them. Each kind is a small subclass that QML knows as a
/// singleton.
template <typename Sources> class ViewSources : public QObject
{
public:
    explicit ViewSources(Sources sources) : _sources(std::move(sources)) {}

    [[nodiscard]] const Sources &sources() const { return _sources; }

private:
    Sources _sources;
};

/// Takes the sources a view hands to an object it made: the first ones given, once; later
/// ones are refused (the object is wired to the first). True when `given` was taken.
template <typename Views> bool takeViewSources(QPointer<Views> &held, Views *given)
{
    if (!given || held == given)
        return false;
    if (held) {
        qWarning("Las fuentes de una vista se dan una sola vez, al crearla");
        return false;
    }
    held = given;
    return true;
}

} // namespace vintor

Q_DECLARE_METATYPE(vintor::ActionResult)
