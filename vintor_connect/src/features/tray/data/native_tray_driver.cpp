/*
 * Carries tray state outwards and user events back. `apply` makes the icon on first use and
 * updates icon, tooltip and menu in place, while clicks and chosen entries come back as the
 * signals `clicked` and `menuSelected`. The window is watched from the first callback setter that
 * finds one, and its close and minimise events are passed to the stored callbacks. Showing the
 * window and both tray settings are first offered to the host over the channel, whose answer
 * decides whether the driver does the work itself. After `dispose` no icon is made again.
 */
#include "features/tray/data/native_tray_driver.h"

#include "features/diagnostics/diagnostics.h"

#include <vengine/engine.h>
#include <vengine/method_channel.h>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "vintor_namespace.h"

namespace vintor {

namespace {
const QString windowChannel = QStringLiteral("vintor/window");
} // namespace

NativeTrayDriver::NativeTrayDriver(std::function<QWindow *()> window,
                                   vengine::BinaryMessenger *messenger, QObject *parent)
    : TrayDriver(parent), _findWindow(std::move(window)), _messenger(messenger)
{
}

NativeTrayDriver::~NativeTrayDriver()
{
    // `_window` is a weak pointer, so a window destroyed before the driver is skipped here.
    if (_window)
        _window->removeEventFilter(this);
    if (_icon)
        _icon->hide();
}

void NativeTrayDriver::setOnCloseRequested(CloseRequested callback)
{
    _onCloseRequested = std::move(callback);
    _attachWindowListener();
}

void NativeTrayDriver::setOnMinimized(Minimized callback)
{
    _onMinimized = std::move(callback);
    _attachWindowListener();
}

bool NativeTrayDriver::_makeIcon()
{
    if (_icon)
        return true;
    // QSystemTrayIcon and QMenu belong to Qt Widgets and need a QApplication, so a plain
    // QCoreApplication or QGuiApplication is turned away. The `_disposed` test keeps a late
    // `apply` from bringing the icon back.
    if (_disposed || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCDebug(lcTray).noquote() << QStringLiteral("No se pudo crear el ícono");
        return false;
    }
    _icon = std::make_unique<QSystemTrayIcon>();
    connect(_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                // A plain click and a middle click are both reported as `left`. Unknown reasons
                // send no signal.
                case QSystemTrayIcon::Trigger:
                case QSystemTrayIcon::MiddleClick:
                    Q_EMIT clicked(TrayClick::left);
                    break;
                case QSystemTrayIcon::Context:
                    Q_EMIT clicked(TrayClick::right);
                    break;
                case QSystemTrayIcon::DoubleClick:
                    Q_EMIT clicked(TrayClick::doubleClick);
                    break;
                case QSystemTrayIcon::Unknown:
                    break;
                }
            });
    return true;
}

QCoro::Task<void> NativeTrayDriver::apply(TrayConfig config)
{
    // Without an icon the task still completes normally, having changed nothing.
    if (!_makeIcon())
        co_return;
    if (_shownAsset != config.iconAsset) {
        // Remembered only once shown, so that a failed load is tried again next time.
        const QPixmap image(QStringLiteral(":/") + config.iconAsset);
        if (!image.isNull()) {
            _icon->setIcon(QIcon(image));
            _shownAsset = config.iconAsset;
        }
    }
    // Tooltip and menu are set before `show`, so the icon first appears complete.
    _icon->setToolTip(config.tooltip);
    _updateMenu(config.items);
    _icon->show();
    co_return;
}

void NativeTrayDriver::_updateMenu(const QList<TrayMenuItem> &items)
{
    // One menu for the icon's whole life, its entries changed in place: a desktop's tray reads
    // the menu once and then follows its changes, and sends its clicks to the entries it read.
    // A new menu would leave it showing the first one, its clicks going to entries gone.
    if (!_menu) {
        _menu = std::make_unique<QMenu>();
        _icon->setContextMenu(_menu.get());
    }
    // An entry is kept while its item stays: by id, separators by their order.
    const auto keysOf = [](const auto &entries, const auto &isSeparator, const auto &idOf) {
        QStringList keys;
        // Separators are numbered in the order they appear. Items "show", a separator and "quit"
        // give the keys "show", "---0" and "quit". Both the wanted items and the present entries
        // go through this function, so equal keys mean the same entry.
        int separators = 0;
        for (const auto &entry : entries)
            keys << (isSeparator(entry) ? QStringLiteral("---%1").arg(separators++) : idOf(entry));
        return keys;
    };
    const QStringList wanted = keysOf(
        items, [](const TrayMenuItem &item) { return item.separator; },
        [](const TrayMenuItem &item) { return item.id; });
    const QList<QAction *> before = _menu->actions();
    const QStringList had = keysOf(
        before, [](const QAction *action) { return action->isSeparator(); },
        [](const QAction *action) { return action->data().toString(); });
    QHash<QString, QAction *> kept;
    for (qsizetype i = 0; i < before.size(); ++i) {
        // `had` and `before` run in parallel, so index i names the same entry in both. After this
        // loop the menu holds only entries that are still wanted.
        if (wanted.contains(had.at(i))) {
            kept.insert(had.at(i), before.at(i));
            continue;
        }
        // The entry being triggered may be one of those gone: it is deleted on a later turn.
        _menu->removeAction(before.at(i));
        before.at(i)->deleteLater();
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TrayMenuItem &item = items.at(i);
        QAction *action = kept.value(wanted.at(i));
        // `value(i)` gives null past the end, and inserting before null appends. If the menu has
        // a, b and the items are a, c, b, then at i = 1 `at` is b and c goes in before it; at i =
        // 2 b is already in place and stays.
        QAction *const at = _menu->actions().value(i);
        if (!action) {
            action = new QAction(_menu.get());
            action->setSeparator(item.separator);
            // The id is kept in the action's data because the next update reads it from there to
            // build that entry's key.
            action->setData(item.id);
            if (!item.separator) {
                connect(action, &QAction::triggered, this,
                        [this, id = item.id] { Q_EMIT menuSelected(id); });
            }
            _menu->insertAction(at, action);
        } else if (action != at) {
            // (not met with the tray's own items, whose order stays)
            _menu->removeAction(action);
            _menu->insertAction(_menu->actions().value(i), action);
        }
        // A label is plain text: an "&" in a caller's or a line's name is no mnemonic.
        if (!item.separator)
            action->setText(QString(item.label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Label and enabled state are set on kept entries too, so an item can change either
        // without losing its action.
        action->setEnabled(item.enabled);
    }
}

QWindow *NativeTrayDriver::_platformWindow()
{
    // Looked up again on each call until a window is found, and once more if that window is
    // destroyed, as the weak pointer is then null.
    if (!_window && _findWindow)
        _window = _findWindow();
    return _window;
}

void NativeTrayDriver::_attachWindowListener()
{
    if (_listening)
        return;
    QWindow *window = _platformWindow();
    if (!window)
        return;
    // Marked only once a window exists. If none was found, the next call of either callback setter
    // tries again; after that the filter and the connection are not added twice.
    _listening = true;
    window->installEventFilter(this);
    connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        // The callback is read as the event comes, so a later change takes effect at once.
        if (state == Qt::WindowMinimized && !_hostHandlesMinimize && _onMinimized)
            _onMinimized();
    });
}

bool NativeTrayDriver::eventFilter(QObject *watched, QEvent *event)
{
    // The order of the tests matters: the callback may hide the window as it answers, so it is
    // asked last, and only for a close of the watched window. Without a callback, or when it
    // answers false, the event takes its normal course.
    if (watched == _window.data() && event->type() == QEvent::Close && _onCloseRequested &&
        _onCloseRequested()) {
        // Kept from the window, so the host neither closes it nor ends the program.
        event->ignore();
        return true;
    }
    return TrayDriver::eventFilter(watched, event);
}

QCoro::Task<void> NativeTrayDriver::hideMinimizedWindow()
{
    if (QWindow *window = _platformWindow()) {
        // Only the minimised flag is cleared, so a window both maximised and minimised stays
        // maximised. Clearing it before hiding keeps the hidden window from being left in the
        // minimised state.
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->hide();
    }
    co_return;
}

QCoro::Task<void> NativeTrayDriver::hideWindow()
{
    if (QWindow *window = _platformWindow())
        window->hide();
    co_return;
}

// Gives true when the host answered the call, and false when there is no messenger or no handler
// for the method. Other exceptions pass through to whoever awaits the task. The channel is a local
// of the coroutine, so it stays alive until the reply comes.
QCoro::Task<bool> NativeTrayDriver::_callHost(QString method, QVariant argument)
{
    if (!_messenger)
        co_return false;
    const vengine::MethodChannel channel(windowChannel, _messenger);
    try {
        auto calling = channel.call(std::move(method), std::move(argument));
        co_await calling;
    } catch (const vengine::MissingPluginException &) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> NativeTrayDriver::setCloseToTray(bool value)
{
    auto calling = _callHost(QStringLiteral("setCloseToTray"), value);
    const bool handled = co_await calling;
    co_return handled;
}

QCoro::Task<bool> NativeTrayDriver::setMinimizeToTray(bool value)
{
    // The driver may be destroyed while the host's reply is awaited, so its field is written only
    // through this weak pointer.
    QPointer<NativeTrayDriver> self(this);
    auto calling = _callHost(QStringLiteral("setMinimizeToTray"), value);
    const bool handled = co_await calling;
    // The flag follows whether the host took the call, not `value`. While it is true, the window
    // state handler leaves minimised windows to the host and `_onMinimized` is not called.
    if (self)
        self->_hostHandlesMinimize = handled;
    co_return handled;
}

QCoro::Task<void> NativeTrayDriver::showWindow()
{
    QPointer<NativeTrayDriver> self(this);
    auto calling = _callHost(QStringLiteral("showWindow"), QVariant());
    const bool handled = co_await calling;
    // A host that handled the call has shown the window itself. Otherwise the steps below do it
    // here, provided the driver still exists.
    if (handled || !self)
        co_return;
    if (QWindow *window = self->_platformWindow()) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
    }
}

QCoro::Task<void> NativeTrayDriver::dispose()
{
    _disposed = true;
    if (_icon) {
        // The icon lets go of the menu before either is destroyed, as it does not own the menu it
        // was given.
        _icon->hide();
        _icon->setContextMenu(nullptr);
        _icon.reset();
    }
    _menu.reset();
    co_return;
}

std::unique_ptr<TrayDriver> createNativeTrayDriver()
{
    // QApplication is tested first because the tray query belongs to Qt Widgets. Callers must
    // expect null, also when there is no engine yet.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
        !QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    vengine::Engine *engine = vengine::Engine::instance();
    if (!engine)
        return nullptr;
    // The window is looked up later, when the driver first needs it, so the engine is held weakly
    // and a vanished engine yields no window.
    QPointer<vengine::Engine> weak(engine);
    return std::make_unique<NativeTrayDriver>(
        [weak]() -> QWindow * { return weak ? weak->window() : nullptr; }, engine->messenger());
}

} // namespace vintor
