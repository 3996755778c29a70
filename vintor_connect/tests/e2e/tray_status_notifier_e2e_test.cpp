// The program in a StatusNotifierItem tray (KDE Plasma's, GNOME's with the AppIndicator
// extension), end to end: the real host with App on a virtual display, two stored lines
// registered at a local Kamailio, and a tray's watcher and host on the session bus. The host
// holds the item's menu as a desktop's panel does (its layout read once, then followed, clicks
// sent to the ids it read); the test reads the item's other properties over D-Bus. The item
// registers with the program's icon, tooltip and menu; the menu the host holds follows the
// registrations and a ringing call; activating the item and the menu's "Mostrar Vintor
// Doduror" bring the hidden window back; "Salir de Vintor Doduror" ends the program with the
// lines unregistered, and the item leaves the tray. The same with Debian's waybar as the tray,
// on sway, and the program on Wayland: waybar registers the item, reads its menu and follows
// it, and clicks sent to the ids waybar holds show the window and end the program.
#include "app/app_identity.h"
#include "program_setup.h"
#include "x11_windows.h"

#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/sipp_peer.h>
#include <vtest/status_notifier_bar.h>
#include <vtest/status_notifier_watcher.h>
#include <vtest/tiling_compositor.h>
#include <vtest/virtual_display.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtEndian>

#include <cstring>

using namespace vintor;
using namespace accounts_test;
using vtest::fileText;
using vtest::KamailioRegistrar;
using vtest::testPassword;
using vtest::TestProcess;
using vtest::VirtualDisplay;

namespace {

const QStringList users = {QStringLiteral("alba"), QStringLiteral("bruno")};
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
/// The program's teal and the white of its handset, as tools/draw-tray-icons.sh draws them.
const QRgb teal = qRgb(0x17, 0x69, 0x5c);
const QRgb white = qRgb(0xff, 0xff, 0xff);

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

/// An item's icon images as the protocol carries them (a(iiay): width, height, ARGB32 in
/// network byte order).
QList<QImage> imagesIn(const QDBusArgument &images)
{
    QList<QImage> found;
    images.beginArray();
    while (!images.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        images.beginStructure();
        images >> width >> height >> pixels;
        images.endStructure();
        if (width <= 0 || height <= 0 || pixels.size() != qsizetype(width) * height * 4)
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y,
                               qFromBigEndian<quint32>(pixels.constData() + 4 * (y * width + x)));
        found.append(image);
    }
    images.endArray();
    return found;
}

/// The desktop's side of the program's tray item: its properties, its menu and its actions,
/// read and called over the session bus.
class TrayItem
{
public:
    explicit TrayItem(const QString &registered)
        : _service(registered.section(QLatin1Char('/'), 0, 0)),
          _path(QLatin1Char('/') + registered.section(QLatin1Char('/'), 1))
    {
    }

    [[nodiscard]] QVariant property(const QString &name) const
    {
        return propertyOf(_path, itemInterface, name);
    }
    [[nodiscard]] QList<QImage> iconPixmaps() const
    {
        return imagesIn(property(QStringLiteral("IconPixmap")).value<QDBusArgument>());
    }
    /// The tooltip's title and text.
    [[nodiscard]] QStringList toolTip() const
    {
        const QVariant value = property(QStringLiteral("ToolTip"));
        if (!value.canConvert<QDBusArgument>())
            return {};
        const auto tip = value.value<QDBusArgument>();
        QString iconName;
        QString title;
        QString text;
        tip.beginStructure();
        tip >> iconName;
        imagesIn(tip);
        tip >> title >> text;
        tip.endStructure();
        return {title, text};
    }
    /// A click on the icon, as the tray sends it.
    bool activate() const
    {
        return call(_path, itemInterface, QStringLiteral("Activate"), {0, 0}).type() ==
               QDBusMessage::ReplyMessage;
    }

private:
    [[nodiscard]] QDBusMessage call(const QString &path, const QString &interface,
                                    const QString &method, const QVariantList &arguments) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(_service, path, interface, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    }
    [[nodiscard]] QVariant propertyOf(const QString &path, const QString &interface,
                                      const QString &name) const
    {
        const QDBusMessage reply = call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    QString _service;
    QString _path;
};

class TrayStatusNotifierEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(HOST_PROGRAM_PATH)));
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        installAppIdentity();
        ASSERT_TRUE(_folder.isValid());
        _registrar = std::make_unique<KamailioRegistrar>(_folder.path());
        ASSERT_TRUE(_registrar->start()) << _registrar->log().toStdString();
        storeLine();
        ASSERT_TRUE(_display.start()) << _display.log().toStdString();
        ASSERT_TRUE(_watcher.start()) << _watcher.log().toStdString();
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    }
    void TearDown() override
    {
        _program.stop();
        _watcher.stop();
        _display.stop();
    }

    /// One central on the registrar and two lines marked for automatic registration, stored
    /// through the real plug-ins (records in SQLite, the password in the keychain).
    void storeLine()
    {
        vintor_e2e::storeLines({QStringLiteral("pbx-tray"),
                                QStringLiteral("Kamailio de prueba"),
                                _registrar->port(),
                                {{users.at(0), QStringLiteral("Recepción")},
                                 {users.at(1), QStringLiteral("Depósito")}}});
    }

    [[nodiscard]] QString window() const
    {
        return _display.windowOf(_program.pid(), QStringLiteral("Vintor Doduror"));
    }
    [[nodiscard]] QString programLog() const
    {
        return _folder.filePath(QStringLiteral("program.log"));
    }
    [[nodiscard]] std::string logs() const
    {
        return (fileText(programLog()) + _watcher.log()).toStdString();
    }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    VirtualDisplay _display{_folder.path()};
    vtest::StatusNotifierWatcher _watcher{_folder.path()};
    TestProcess _program;
};

/// A Wayland desktop whose panel is waybar (sway, headless, with waybar's tray on the test's
/// session bus), two stored lines at a local Kamailio.
class TrayOnWaybarEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(HOST_PROGRAM_PATH)));
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        installAppIdentity();
        ASSERT_TRUE(_folder.isValid());
        _registrar = std::make_unique<KamailioRegistrar>(_folder.path());
        ASSERT_TRUE(_registrar->start()) << _registrar->log().toStdString();
        vintor_e2e::storeLines({QStringLiteral("pbx-waybar"),
                                QStringLiteral("Kamailio de prueba"),
                                _registrar->port(),
                                {{users.at(0), QStringLiteral("Recepción")},
                                 {users.at(1), QStringLiteral("Depósito")}}});
        ASSERT_TRUE(_sway.start(QSize(1280, 800))) << _sway.log().toStdString();
        ASSERT_TRUE(_bar.start(_sway.socket())) << _bar.log().toStdString();
    }
    void TearDown() override
    {
        _program.stop();
        _bar.stop();
        _sway.stop();
    }

    [[nodiscard]] QString programLog() const
    {
        return _folder.filePath(QStringLiteral("program.log"));
    }
    [[nodiscard]] std::string logs() const
    {
        return (fileText(programLog()) + _bar.log()).toStdString();
    }
    [[nodiscard]] bool windowShown() const
    {
        return _sway.windowAppIds().contains(QStringLiteral("vintor-doduror"));
    }
    /// The last menu layout waybar read.
    [[nodiscard]] vtest::StatusNotifierBar::Layout lastLayout() const
    {
        const auto layouts = _bar.layoutsRead();
        return layouts.isEmpty() ? vtest::StatusNotifierBar::Layout() : layouts.constLast();
    }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    vtest::TilingCompositor _sway{_folder.path()};
    vtest::StatusNotifierBar _bar{_folder.path()};
    TestProcess _program;
};

} // namespace

TEST_F(TrayOnWaybarEndToEnd, WaybarFollowsTheMenu_ItsIdsShowTheWindowAndQuit)
{
    // GIVEN the program started on the desktop, its lines registered
    ASSERT_TRUE(vintor_e2e::startRegistering(
        _program, QStringLiteral(HOST_PROGRAM_PATH), programLog(),
        // Sanitized, its every frame traced: Mesa's EGL driver is named by its loader (see
        // lsan.supp).
        _sway.environment() + QStringList{QStringLiteral("ASAN_OPTIONS=fast_unwind_on_malloc=0")},
        *_registrar, users, _bar.log().toStdString()));
    ASSERT_TRUE(vtest::waitUntil([&] { return windowShown(); }, 20000, 200)) << logs();

    // THEN waybar has registered its item and read its menu
    ASSERT_TRUE(vtest::waitUntil([&] { return _bar.items().size() == 1; }, 20000, 200))
        << _bar.items().join(QLatin1Char(' ')).toStdString() << "\n"
        << logs();
    ASSERT_TRUE(vtest::waitUntil([&] { return !_bar.layoutsRead().isEmpty(); }, 10000, 200))
        << logs();

    // WHEN a call rings on the first line
    QUdpSocket media;
    ASSERT_TRUE(media.bind(QHostAddress::LocalHost, 0));
    vtest::SippPeer caller(_folder.path(), QStringLiteral("caller"));
    ASSERT_TRUE(
        caller.start(vtest::callerScenario(users.at(0), _registrar->port(), media.localPort(),
                                           QStringLiteral("301"), QStringLiteral("Mostrador")),
                     1, 120));
    // THEN waybar reads the menu again, and it says the lines are registered and names the
    // call
    const QStringList ringing{QStringLiteral("Mostrar Vintor Doduror"),
                              QStringLiteral("---"),
                              QStringLiteral("2 de 2 líneas registradas (deshabilitado)"),
                              QStringLiteral("Sonando: Mostrador en Recepción (deshabilitado)"),
                              QStringLiteral("---"),
                              QStringLiteral("Salir de Vintor Doduror")};
    vtest::StatusNotifierBar::Layout held;
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            held = lastLayout();
            return held.texts() == ringing;
        },
        15000, 200))
        << held.texts().join(QLatin1Char('|')).toStdString() << " (" << _bar.layoutsRead().size()
        << " read)\n"
        << logs();
    // (the desktop, waybar's bar along its top with the program's icon, for people to look at)
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    EXPECT_TRUE(_sway.screenshot(QStringLiteral(SCREENSHOT_DIR "/e2e_tray_waybar.png")));
    // (read again as the menu announced a new layout, its revision moved on)
    EXPECT_GE(_bar.layoutsRead().size(), 2);
    EXPECT_FALSE(_bar.revisionsAnnounced().isEmpty());
    const QString item = _bar.items().constFirst();
    const QString service = item.section(QLatin1Char('/'), 0, 0);
    const QString menuPath = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, QLatin1Char('/') + item.section(QLatin1Char('/'), 1),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << itemInterface << QStringLiteral("Menu");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        return reply.arguments()
            .value(0)
            .value<QDBusVariant>()
            .variant()
            .value<QDBusObjectPath>()
            .path();
    }();
    ASSERT_FALSE(menuPath.isEmpty());
    // A click as waybar sends it: to the id of the entry it holds.
    const auto clickHeld = [&](const QString &label) {
        for (const vtest::StatusNotifierBar::Entry &entry : held.entries) {
            if (entry.label != label)
                continue;
            QDBusMessage event = QDBusMessage::createMethodCall(service, menuPath, menuInterface,
                                                                QStringLiteral("Event"));
            event.setArguments({entry.id, QStringLiteral("clicked"),
                                QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
            return QDBusConnection::sessionBus().call(event, QDBus::Block, 5000).type() ==
                   QDBusMessage::ReplyMessage;
        }
        return false;
    };

    // WHEN the desktop closes the window, it hides and the lines stay registered
    ASSERT_TRUE(_sway.askToClose(QStringLiteral("vintor-doduror"))) << _sway.log().toStdString();
    ASSERT_TRUE(vtest::waitUntil([&] { return !windowShown(); }, 10000, 200)) << logs();
    ASSERT_TRUE(_program.running()) << logs();
    EXPECT_EQ(_registrar->registeredUsers().size(), users.size());
    // WHEN "Mostrar Vintor Doduror" is clicked in waybar's menu, THEN the window shows again
    ASSERT_TRUE(clickHeld(QStringLiteral("Mostrar Vintor Doduror"))) << logs();
    ASSERT_TRUE(vtest::waitUntil([&] { return windowShown(); }, 10000, 200)) << logs();

    // WHEN "Salir de Vintor Doduror" is clicked in waybar's menu
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(clickHeld(QStringLiteral("Salir de Vintor Doduror"))) << logs();
    // THEN the program ends by itself within 5 s with each line unregistered once, and its
    // item leaves waybar
    int exitCode = -2;
    ASSERT_TRUE(vtest::waitUntil([&] { return _program.exited(&exitCode); }, 8000)) << logs();
    EXPECT_LE(since.elapsed(), 5000);
    EXPECT_EQ(exitCode, 0) << logs();
    EXPECT_TRUE(_registrar->registeredUsers().isEmpty()) << _registrar->log().toStdString();
    for (const QString &user : users)
        EXPECT_EQ(_registrar->unregistersOf(user), 1) << user.toStdString();
    EXPECT_TRUE(vtest::waitUntil([&] { return _bar.items().isEmpty(); }, 5000)) << logs();
    caller.stop();
}

TEST_F(TrayStatusNotifierEndToEnd,
       ItemIsTheProgramsItsMenuFollowsTheLinesAndCalls_MenuShowsAndQuits)
{
    // GIVEN a desktop whose tray speaks StatusNotifierItem, and the program started on it
    ASSERT_TRUE(vintor_e2e::startRegistering(_program, QStringLiteral(HOST_PROGRAM_PATH),
                                             programLog(), _display.environment(), *_registrar,
                                             users, _watcher.log().toStdString()));
    ASSERT_TRUE(vtest::waitUntil([&] { return !window().isEmpty(); }, 20000)) << logs();

    // THEN its item is registered with the tray's watcher
    ASSERT_TRUE(vtest::waitUntil([&] { return !_watcher.items().isEmpty(); }, 20000)) << logs();
    const QStringList items = _watcher.items();
    ASSERT_EQ(items.size(), 1) << items.join(QLatin1Char(' ')).toStdString();
    const TrayItem item(items.constFirst());

    // AND it shows, with the program's tooltip once the lines are registered
    const QString tooltip = QStringLiteral("Vintor Doduror · 2 de 2 líneas registradas");
    EXPECT_TRUE(vtest::waitUntil([&] { return item.toolTip().value(0) == tooltip; }, 10000, 100))
        << item.toolTip().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(item.property(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(item.property(QStringLiteral("Title")).toString(), QStringLiteral("Vintor Doduror"));

    // AND its icon is the program's: the white handset on the program's teal
    const QList<QImage> pixmaps = item.iconPixmaps();
    ASSERT_FALSE(pixmaps.isEmpty())
        << "IconName: " << item.property(QStringLiteral("IconName")).toString().toStdString();
    // The largest of the sizes offered.
    QImage icon;
    QStringList sizes;
    for (const QImage &pixmap : pixmaps) {
        sizes.append(QStringLiteral("%1x%2").arg(pixmap.width()).arg(pixmap.height()));
        if (pixmap.width() > icon.width())
            icon = pixmap;
    }
    icon.save(QStringLiteral(SCREENSHOT_DIR "/e2e_tray_status_notifier_icon.png"));
    // It is the shipped image, pixel for pixel (up to the rounding of premultiplied alpha)...
    const QImage shipped = QImage(QStringLiteral(VINTOR_TRAY_ICON_DIR "/tray_template.png"))
                               .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), shipped.size()) << sizes.join(QLatin1Char(' ')).toStdString();
    int differing = 0;
    int tealPixels = 0;
    int whitePixels = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb pixel = icon.pixel(x, y);
            const QRgb expected = shipped.pixel(x, y);
            differing += std::abs(qAlpha(pixel) - qAlpha(expected)) > 2 ||
                         (qAlpha(expected) > 64 && !near(pixel, expected));
            tealPixels += qAlpha(pixel) > 200 && near(pixel, teal);
            whitePixels += qAlpha(pixel) > 200 && near(pixel, white);
        }
    EXPECT_EQ(differing, 0);
    // ...the white handset on the program's teal, not a blank or one-coloured square.
    const int area = icon.width() * icon.height();
    EXPECT_GT(tealPixels, area / 2);
    EXPECT_GT(whitePixels, area / 40);
    // The handset runs from the top left to the bottom right: the bottom left is teal.
    EXPECT_TRUE(near(icon.pixel(icon.width() / 4, 3 * icon.height() / 4), teal));

    // AND its menu, as the tray's host holds it, is the program's and says the lines are
    // registered
    const QString registered = items.constFirst();
    const QStringList idle{QStringLiteral("Mostrar Vintor Doduror"), QStringLiteral("---"),
                           QStringLiteral("2 de 2 líneas registradas (deshabilitado)"),
                           QStringLiteral("---"), QStringLiteral("Salir de Vintor Doduror")};
    EXPECT_TRUE(vtest::waitUntil([&] { return _watcher.menu(registered) == idle; }, 10000, 100))
        << _watcher.menu(registered).join(QLatin1Char('|')).toStdString() << "\n"
        << _watcher.log().toStdString();

    // WHEN a call rings on the first line
    QUdpSocket media;
    ASSERT_TRUE(media.bind(QHostAddress::LocalHost, 0));
    vtest::SippPeer caller(_folder.path(), QStringLiteral("caller"));
    ASSERT_TRUE(
        caller.start(vtest::callerScenario(users.at(0), _registrar->port(), media.localPort(),
                                           QStringLiteral("301"), QStringLiteral("Mostrador")),
                     1, 120));
    // THEN the menu the host holds names it, between the status and the quit entry
    const QStringList ringing{QStringLiteral("Mostrar Vintor Doduror"),
                              QStringLiteral("---"),
                              QStringLiteral("2 de 2 líneas registradas (deshabilitado)"),
                              QStringLiteral("Sonando: Mostrador en Recepción (deshabilitado)"),
                              QStringLiteral("---"),
                              QStringLiteral("Salir de Vintor Doduror")};
    EXPECT_TRUE(vtest::waitUntil([&] { return _watcher.menu(registered) == ringing; }, 15000, 100))
        << _watcher.menu(registered).join(QLatin1Char('|')).toStdString() << "\n"
        << logs();

    // WHEN the window is closed, it hides and the lines stay registered
    vintor_e2e::askToClose(_display.display(), window().toUInt());
    ASSERT_TRUE(vtest::waitUntil([&] { return window().isEmpty(); }, 10000)) << logs();
    ASSERT_TRUE(_program.running()) << logs();
    EXPECT_EQ(_registrar->registeredUsers().size(), users.size());

    // WHEN the tray activates the item, THEN the window shows again
    ASSERT_TRUE(item.activate()) << logs();
    ASSERT_TRUE(vtest::waitUntil([&] { return !window().isEmpty(); }, 10000)) << logs();

    // WHEN it is closed again and "Mostrar Vintor Doduror" is clicked in the host's menu,
    // THEN it shows again
    vintor_e2e::askToClose(_display.display(), window().toUInt());
    ASSERT_TRUE(vtest::waitUntil([&] { return window().isEmpty(); }, 10000)) << logs();
    ASSERT_TRUE(_watcher.clickMenuEntry(registered, QStringLiteral("Mostrar Vintor Doduror")))
        << logs();
    ASSERT_TRUE(vtest::waitUntil([&] { return !window().isEmpty(); }, 10000)) << logs();
    _display.waitForStill(300, 5000);
    _display.screenshot(QStringLiteral(SCREENSHOT_DIR "/e2e_tray_status_notifier_shown.png"));

    // WHEN "Salir de Vintor Doduror" is clicked in the host's menu
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(_watcher.clickMenuEntry(registered, QStringLiteral("Salir de Vintor Doduror")))
        << logs();

    // THEN the program ends by itself within 5 s with each line unregistered once, and its
    // item leaves the tray
    int exitCode = -2;
    ASSERT_TRUE(vtest::waitUntil([&] { return _program.exited(&exitCode); }, 8000)) << logs();
    EXPECT_LE(since.elapsed(), 5000);
    EXPECT_EQ(exitCode, 0) << logs();
    EXPECT_TRUE(_registrar->registeredUsers().isEmpty()) << _registrar->log().toStdString();
    for (const QString &user : users)
        EXPECT_EQ(_registrar->unregistersOf(user), 1) << user.toStdString();
    EXPECT_TRUE(vtest::waitUntil([&] { return _watcher.items().isEmpty(); }, 5000))
        << _watcher.log().toStdString();
    caller.stop();
}
