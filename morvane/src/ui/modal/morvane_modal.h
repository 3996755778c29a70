#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <qcoro/qcorotask.h>

namespace morvane {

/// A modal surface (dialog or bottom sheet) laid over its window. `finish` closes it with
/// a value (an invalid one means nothing) and announces it once.
class MorvaneModalSurface : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString morvaneScope READ scope CONSTANT)
    Q_PROPERTY(bool finished READ isFinished NOTIFY closed)
public:
    explicit MorvaneModalSurface(QQuickItem *parent = nullptr) : QQuickItem(parent) {}

    static QString scope() { return QStringLiteral("modal"); }
    bool isFinished() const { return _finished; }
    Q_INVOKABLE void finish(const QVariant &value = QVariant());

Q_SIGNALS:
    void closed(const QVariant &value);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    /// While it is the window's open surface, Tab and Shift+Tab go round its own items: the
    /// focus never passes to the views behind it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QQuickItem *tabNeighbour(QQuickItem *from, bool forward);

    QPointer<QQuickWindow> _watchedWindow;
    bool _finished = false;
};

/// Opens dialogs and bottom sheets; each result completes when its surface closes, for a
/// caller that awaits it (no nested event loop).
class MorvaneModal : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double dialogRadius READ dialogRadius CONSTANT)
    Q_PROPERTY(double sheetRadius READ sheetRadius CONSTANT)
    Q_PROPERTY(double sheetMaxWidth READ sheetMaxWidth CONSTANT)
public:
    explicit MorvaneModal(QObject *parent = nullptr) : QObject(parent) {}

    static double dialogRadius() { return 16; }
    static double sheetRadius() { return 24; }
    /// The widest a bottom sheet gets; it is centred in a wider window.
    static double sheetMaxWidth() { return 640; }

    /// A centred dialog over the window of `context`; a click beside it does not close it,
    /// Escape closes it with nothing. Completes with the value its actions close it with.
    static QCoro::Task<QVariant> showDialog(QQuickItem *context, QString title, QString icon,
                                            QQuickItem *content, QList<QQuickItem *> actions);
    /// A sheet rising from the bottom, at most `maxHeightFraction` of the window high; a click
    /// on the barrier or a downward drag closes it with nothing.
    static QCoro::Task<QVariant> showBottomSheet(QQuickItem *context, QQuickItem *child,
                                                 double maxHeightFraction = 0.85);

    /// `showBottomSheet` for a view that does not await the result.
    Q_INVOKABLE static void openBottomSheet(QQuickItem *context, QQuickItem *child,
                                            double maxHeightFraction = 0.85);

    /// Closes the innermost surface around `from` with `value`; false when there is none.
    Q_INVOKABLE static bool close(QQuickItem *from, const QVariant &value = QVariant());
    /// The surface open in `window` (the newest), or none.
    static MorvaneModalSurface *openSurface(const QQuickWindow *window);

private:
    friend class MorvaneDialog;
    static MorvaneModalSurface *create(QQuickItem *context, const QString &file,
                                       const QVariantMap &properties);
    static QCoro::Task<QVariant> run(QPointer<MorvaneModalSurface> surface,
                                     QList<QPointer<QQuickItem>> borrowed);
};

} // namespace morvane
