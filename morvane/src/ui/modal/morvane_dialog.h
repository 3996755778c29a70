#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <QCoroQmlTask>

namespace morvane {

class MorvaneModalSurface;

/// One button of a `MorvaneDialog`: its text, its look (an `ActionButton` kind: "text",
/// "danger", "filled", "tonal" or "outlined") and the value the dialog closes with when it is
/// pressed (nothing by default). Its `objectName` names the button.
class MorvaneDialogAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY changed)
public:
    explicit MorvaneDialogAction(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString &text);
    [[nodiscard]] QString kind() const { return _kind; }
    void setKind(const QString &kind);
    [[nodiscard]] QVariant value() const { return _value; }
    void setValue(const QVariant &value);
    [[nodiscard]] bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);

Q_SIGNALS:
    void changed();

private:
    QString _text;
    QString _kind = QStringLiteral("text");
    QVariant _value;
    bool _enabled = true;
};

/// A dialog declared where it is used, with its `title`, `icon`, `text`, an optional
/// `content` and its actions (the `MorvaneDialogAction`s declared inside it):
///
///     MorvaneDialog {
///         id: confirm
///         title: "Borrar central"
///         icon: "delete"
///         text: "Se borra " + form.openedTitle + "."
///         MorvaneDialogAction { text: "No"; value: false }
///         MorvaneDialogAction { text: "Sí, borrar"; value: true; kind: "danger" }
///     }
///     confirm.open().then(ok => { … })
///
/// `open()` shows it over the window of the item it is declared in (or of `context`) and
/// completes with the value an action closes it with; Escape closes it with nothing. The
/// content is made anew at each opening and is gone after it closes, so every opening starts
/// fresh; `closed(value)` is announced while `contentItem` still stands.
class MorvaneDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_CLASSINFO("DefaultProperty", "actions")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY textsChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY textsChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textsChanged)
    /// What the dialog shows under its text; an item written in its place becomes a component.
    Q_PROPERTY(QQmlComponent *content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QQmlListProperty<morvane::MorvaneDialogAction> actions READ actions)
    /// The content made for the current opening; none while closed.
    Q_PROPERTY(QQuickItem *contentItem READ contentItem NOTIFY contentItemChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
public:
    explicit MorvaneDialog(QObject *parent = nullptr) : QObject(parent) {}
    ~MorvaneDialog() override;

    [[nodiscard]] QString title() const { return _title; }
    void setTitle(const QString &title);
    [[nodiscard]] QString icon() const { return _icon; }
    void setIcon(const QString &icon);
    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString &text);
    [[nodiscard]] QQmlComponent *content() const { return _content; }
    void setContent(QQmlComponent *content);
    [[nodiscard]] QQmlListProperty<MorvaneDialogAction> actions();
    [[nodiscard]] QList<MorvaneDialogAction *> actionList() const { return _actions; }
    [[nodiscard]] QQuickItem *contentItem() const { return _contentItem; }
    [[nodiscard]] bool isOpen() const { return _surface != nullptr; }

    /// Shows the dialog; completes with the value it closes with. While it is open, opening it
    /// again shows nothing new and completes with nothing.
    Q_INVOKABLE QCoro::QmlTask open(QQuickItem *context = nullptr);
    /// Closes it with `value`, as its actions do.
    Q_INVOKABLE void close(const QVariant &value = QVariant());

    /// `open` for C++ callers.
    QCoro::Task<QVariant> show(QQuickItem *context = nullptr);

Q_SIGNALS:
    void textsChanged();
    void contentChanged();
    void contentItemChanged();
    void isOpenChanged();
    void closed(const QVariant &value);

private:
    static QCoro::Task<QVariant> run(QPointer<MorvaneDialog> self,
                                     QPointer<MorvaneModalSurface> surface);
    /// The item the dialog is declared in, whose window it opens over.
    [[nodiscard]] QQuickItem *contextItem() const;
    void finished(const QVariant &value);

    QString _title;
    QString _icon;
    QString _text;
    QPointer<QQmlComponent> _content;
    QList<MorvaneDialogAction *> _actions;
    QPointer<MorvaneModalSurface> _surface;
    QPointer<QQuickItem> _contentItem;
};

} // namespace morvane
