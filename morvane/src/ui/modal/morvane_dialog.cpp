/*
 * Opens a declared dialog as a modal surface and hands back the value it closes with. `show` makes
 * the content, passes it with the texts and actions to a new surface, and leaves `run` waiting for
 * that surface's `closed` signal. `run` then calls `finished`, which announces the value and
 * clears the state. `_surface` marks the dialog as open and ties each `run` to its own opening.
 */
#include "morvane_dialog.h"

#include "modal/morvane_modal.h"

#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>

#include <qcoro/qcorosignal.h>

namespace morvane {

namespace {

Q_LOGGING_CATEGORY(lcDialog, "morvane.modal")

QCoro::Task<QVariant> nothing()
{
    co_return QVariant();
}

} // namespace

void MorvaneDialogAction::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    Q_EMIT changed();
}

void MorvaneDialogAction::setKind(const QString &kind)
{
    if (kind == _kind)
        return;
    _kind = kind;
    Q_EMIT changed();
}

void MorvaneDialogAction::setValue(const QVariant &value)
{
    // QVariant equality may convert between numeric types, so 1 can equal 1.0; comparing the types
    // too lets that change through.
    if (value == _value && value.metaType() == _value.metaType())
        return;
    _value = value;
    Q_EMIT changed();
}

void MorvaneDialogAction::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    Q_EMIT changed();
}

MorvaneDialog::~MorvaneDialog()
{
    // A dialog that goes while it is open (its screen or card went) takes its surface along;
    // whoever waits for it hears nothing.
    if (MorvaneModalSurface *surface = _surface.data()) {
        // Cleared before `finish`: should `run` resume while this object still exists, the
        // surfaces no longer match, so `finished` is not called on a dialog being destroyed.
        _surface = nullptr;
        // Its buttons show the actions, which go with this dialog.
        surface->setProperty("choices", QVariantList());
        surface->finish(QVariant());
        surface->deleteLater();
    }
}

void MorvaneDialog::setTitle(const QString &title)
{
    if (title == _title)
        return;
    _title = title;
    Q_EMIT textsChanged();
}

void MorvaneDialog::setIcon(const QString &icon)
{
    if (icon == _icon)
        return;
    _icon = icon;
    Q_EMIT textsChanged();
}

void MorvaneDialog::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    Q_EMIT textsChanged();
}

void MorvaneDialog::setContent(QQmlComponent *content)
{
    if (content == _content)
        return;
    _content = content;
    Q_EMIT contentChanged();
}

QQmlListProperty<MorvaneDialogAction> MorvaneDialog::actions()
{
    return QQmlListProperty<MorvaneDialogAction>(this, &_actions);
}

QQuickItem *MorvaneDialog::contextItem() const
{
    // Follows QObject parents, since the dialog is not an item and has no visual parent; the
    // nearest item wins.
    for (QObject *object = parent(); object; object = object->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            return item;
    }
    return nullptr;
}

QCoro::QmlTask MorvaneDialog::open(QQuickItem *context)
{
    return show(context);
}

QCoro::Task<QVariant> MorvaneDialog::show(QQuickItem *context)
{
    // `finished` emits `closed` before clearing `_surface`, so opening again from a `closed`
    // handler also ends here.
    if (_surface)
        return nothing();
    QQuickItem *where = context ? context : contextItem();
    QQuickItem *content = nullptr;
    if (_content) {
        // Made in the context the component was written in, so that it sees the ids there.
        QObject *made = _content->create(_content->creationContext());
        content = qobject_cast<QQuickItem *>(made);
        if (!content) {
            qCWarning(lcDialog).noquote()
                << "dialog content is not an item:" << _content->errorString();
            delete made;
            return nothing();
        }
        // Keeps QML's garbage collector off the content; until the surface becomes its parent, a
        // failure has to delete it here.
        QQmlEngine::setObjectOwnership(content, QQmlEngine::CppOwnership);
    }
    QVariantList choices;
    for (MorvaneDialogAction *action : std::as_const(_actions))
        choices.append(QVariant::fromValue(static_cast<QObject *>(action)));
    MorvaneModalSurface *surface =
        MorvaneModal::create(where, QStringLiteral("MorvaneDialogSurface.qml"),
                             {{QStringLiteral("title"), _title},
                              {QStringLiteral("icon"), _icon},
                              {QStringLiteral("text"), _text},
                              {QStringLiteral("content"), QVariant::fromValue(content)},
                              {QStringLiteral("choices"), choices}});
    if (!surface) {
        delete content;
        return nothing();
    }
    // The content lives exactly as long as this opening's surface.
    if (content)
        content->setParent(surface);
    // Set before the signals, so their handlers already read the new item and an open dialog.
    _surface = surface;
    _contentItem = content;
    Q_EMIT contentItemChanged();
    Q_EMIT isOpenChanged();
    // Not a coroutine itself: the surface is open when this returns.
    return run(this, surface);
}

QCoro::Task<QVariant> MorvaneDialog::run(QPointer<MorvaneDialog> self,
                                         QPointer<MorvaneModalSurface> surface)
{
    // Either object may go during this wait, hence the guarded pointers and the static function.
    const QVariant value = co_await qCoro(surface.data(), &MorvaneModalSurface::closed);
    if (self && self->_surface == surface)
        self->finished(value);
    else if (surface)
        surface->deleteLater();
    co_return value;
}

void MorvaneDialog::finished(const QVariant &value)
{
    QPointer<MorvaneModalSurface> surface = _surface;
    // A `closed` handler may delete the dialog; no member is touched after that.
    QPointer<MorvaneDialog> alive(this);
    Q_EMIT closed(value);
    if (!alive)
        return;
    // Cleared before the two signals below, so a handler reads a closed dialog and can open it
    // again.
    _surface = nullptr;
    _contentItem = nullptr;
    if (surface)
        surface->deleteLater();
    Q_EMIT contentItemChanged();
    Q_EMIT isOpenChanged();
}

void MorvaneDialog::close(const QVariant &value)
{
    // Leaves the state alone: `_surface` is cleared once `run` resumes, and `finish` ignores a
    // second call.
    if (_surface)
        _surface->finish(value);
}

} // namespace morvane
