#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

#include <QQuickItem>
#include <QWindow>

namespace morvane {

/// The kind of a toast, in index order.
namespace MorvaneToastKind {
Q_NAMESPACE
QML_NAMED_ELEMENT(ToastType)
enum ToastType {
    info,
    success,
    warning,
    error,
    Info = info,
    Success = success,
    Warning = warning,
    Error = error
};
Q_ENUM_NS(ToastType)
} // namespace MorvaneToastKind
using ToastType = MorvaneToastKind::ToastType;

/// One window's toasts: at most one visible. A `show` while one is visible dismisses it
/// (with its closing animation) and the new one then shows for its full display time. A
/// toast still waiting when an even newer one comes is dropped, so no toast ever waits a
/// whole display period behind another.
class MorvaneToastQueue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(int type READ type NOTIFY currentChanged)
    /// True from a toast's appearance until its closing starts.
    Q_PROPERTY(bool shown READ shown NOTIFY currentChanged)
    /// True while a toast is on screen (also during its closing animation).
    Q_PROPERTY(bool present READ present NOTIFY currentChanged)
    Q_PROPERTY(int displayMs READ displayMs CONSTANT)
    Q_PROPERTY(int closingMs READ closingMs CONSTANT)
public:
    explicit MorvaneToastQueue(QObject *parent = nullptr);

    QString message() const { return _current ? _current->message : QString(); }
    int type() const { return _current ? _current->type : ToastType::info; }
    bool shown() const { return _current && !_closing; }
    bool present() const { return _current.has_value(); }
    static int displayMs() { return 3000; }
    static int closingMs() { return 200; }

    Q_INVOKABLE void show(const QString &message, int type = ToastType::info);
    /// Starts the closing of the visible toast (a swipe, or its time ran out).
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void currentChanged();

private:
    struct Toast
    {
        QString message;
        int type = ToastType::info;
    };
    void closed();

    std::optional<Toast> _current;
    std::optional<Toast> _pending;
    bool _closing = false;
    QTimer _display;
    QTimer _closingTimer;
};

/// `MorvaneToast.show(context, message, type)`: shows a toast on the window of `context`
/// through the toast host placed in that window.
class MorvaneToast : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit MorvaneToast(QObject *parent = nullptr) : QObject(parent) {}

    /// False when no host lies in the context's window (a caller's programming error).
    Q_INVOKABLE static bool show(QQuickItem *context, const QString &message,
                                 int type = ToastType::info);
    Q_INVOKABLE static void registerHost(QWindow *window, morvane::MorvaneToastQueue *queue);
    static MorvaneToastQueue *queueOf(const QWindow *window);
};

} // namespace morvane
