// Qt's tray icon and menu as the driver builds them, and the window's close and minimise,
// against the host's own window channel and against a host that answers nothing.
#include "features/tray/data/native_tray_driver.h"
#include "main_window.h"

#include <vengine/engine.h>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace vintor;

namespace {

class NativeTrayDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        vhost::MainWindow::setCloseToTray(false);
    }
    void TearDown() override { vhost::MainWindow::setCloseToTray(false); }

    /// A driver for the window; with `withHost` the window is the host's as the program
    /// builds it (its window channel and minimise observer, no App loaded), else the calls go
    /// to a messenger that has no handler (every call unanswered, as not implemented).
    std::unique_ptr<NativeTrayDriver> driverFor(bool withHost)
    {
        if (withHost) {
            EXPECT_TRUE(window.awakeFromNib(QString(), {}));
        }
        return std::make_unique<NativeTrayDriver>([this]() -> QWindow * { return &window; },
                                                  withHost ? window.viewController()->messenger()
                                                           : &bareMessenger);
    }
    void showWindow()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    vengine::BinaryMessenger bareMessenger;
    vhost::MainWindow window;
};

TrayConfig lookWith(const QString &tooltip, const QString &asset)
{
    TrayConfig config;
    config.iconAsset = asset;
    config.tooltip = tooltip;
    config.items = {
        {QStringLiteral("show"), QStringLiteral("Mostrar Vintor Doduror")},
        TrayMenuItem::separatorLine(),
        {QStringLiteral("status"), QStringLiteral("1 de 1 línea registrada"), false},
        {QStringLiteral("ringing-c1"), QStringLiteral("Sonando: 201 en Recepción"), false},
        TrayMenuItem::separatorLine(),
        {QStringLiteral("quit"), QStringLiteral("Salir de Vintor Doduror")}};
    return config;
}

QStringList menuTexts(QSystemTrayIcon *icon)
{
    QStringList out;
    for (QAction *action : icon->contextMenu()->actions())
        out << (action->isSeparator()
                    ? QStringLiteral("---")
                    : action->text() +
                          (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return out;
}

} // namespace

TEST_F(NativeTrayDriverTest, Apply_BuildsIconTooltipAndMenu_ItemsReportTheirIds)
{
    auto driver = driverFor(true);
    vtest::await(driver->apply(lookWith(QStringLiteral("Vintor Doduror · 1 de 1 línea registrada"),
                                        QStringLiteral("assets/icons/tray/tray_template.png"))));
    QSystemTrayIcon *icon = driver->icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Vintor Doduror · 1 de 1 línea registrada"));
    EXPECT_EQ(menuTexts(icon),
              (QStringList{QStringLiteral("Mostrar Vintor Doduror"), QStringLiteral("---"),
                           QStringLiteral("1 de 1 línea registrada (off)"),
                           QStringLiteral("Sonando: 201 en Recepción (off)"), QStringLiteral("---"),
                           QStringLiteral("Salir de Vintor Doduror")}));

    QStringList selected;
    QObject::connect(driver.get(), &TrayDriver::menuSelected,
                     [&](const QString &id) { selected << id; });
    icon->contextMenu()->actions().last()->trigger();
    icon->contextMenu()->actions().first()->trigger();
    EXPECT_EQ(selected, (QStringList{QStringLiteral("quit"), QStringLiteral("show")}));

    // An icon image that cannot be loaded leaves the previous one and is tried again; the
    // tooltip and the menu still follow.
    const qint64 shown = icon->icon().cacheKey();
    vtest::await(driver->apply(
        lookWith(QStringLiteral("otra"), QStringLiteral("assets/icons/tray/missing.png"))));
    EXPECT_EQ(icon->icon().cacheKey(), shown);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("otra"));
    vtest::await(driver->apply(lookWith(
        QStringLiteral("otra"), QStringLiteral("assets/icons/tray/tray_template_ringing.png"))));
    EXPECT_NE(icon->icon().cacheKey(), shown);

    // A label is shown as it is: an "&" in a caller's name is no mnemonic.
    TrayConfig ampersand =
        lookWith(QStringLiteral("otra"), QStringLiteral("assets/icons/tray/tray_template.png"));
    ampersand.items[3].label = QStringLiteral("Sonando: Pérez & Hijos en Recepción");
    vtest::await(driver->apply(ampersand));
    EXPECT_EQ(icon->contextMenu()->actions().at(3)->iconText(),
              QStringLiteral("Sonando: Pérez & Hijos en Recepción"));

    // A click on the icon is reported by kind.
    QList<TrayClick> clicks;
    QObject::connect(driver.get(), &TrayDriver::clicked, [&](TrayClick c) { clicks << c; });
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    Q_EMIT icon->activated(QSystemTrayIcon::Context);
    Q_EMIT icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(clicks,
              (QList<TrayClick>{TrayClick::left, TrayClick::right, TrayClick::doubleClick}));
}

TEST_F(NativeTrayDriverTest, Apply_ChangesTheOneMenuInPlace_EntriesThatStayKeepTheirIdentity)
{
    // GIVEN the icon shown with its menu of two lines, none registered and nothing ringing
    auto driver = driverFor(true);
    const QString asset = QStringLiteral("assets/icons/tray/tray_template.png");
    const auto configWith = [&](const QString &status, const QStringList &ringing) {
        TrayConfig config;
        config.iconAsset = asset;
        config.tooltip = status;
        config.items = {{QStringLiteral("show"), QStringLiteral("Mostrar Vintor Doduror")},
                        TrayMenuItem::separatorLine(),
                        {QStringLiteral("status"), status, false}};
        for (const QString &caller : ringing)
            config.items.append(
                {QStringLiteral("ringing-") + caller,
                 QStringLiteral("Sonando: ") + caller + QStringLiteral(" en Recepción"), false});
        config.items.append(TrayMenuItem::separatorLine());
        config.items.append({QStringLiteral("quit"), QStringLiteral("Salir de Vintor Doduror")});
        return config;
    };
    vtest::await(driver->apply(configWith(QStringLiteral("0 de 2 líneas registradas"), {})));
    QSystemTrayIcon *icon = driver->icon();
    ASSERT_NE(icon, nullptr);
    const QPointer<QMenu> menu = icon->contextMenu();
    ASSERT_FALSE(menu.isNull());
    const QList<QAction *> first = menu->actions();
    ASSERT_EQ(first.size(), 5);
    QStringList selected;
    QObject::connect(driver.get(), &TrayDriver::menuSelected,
                     [&](const QString &id) { selected << id; });

    // WHEN the lines register, and then two calls ring and one of them stops
    vtest::await(driver->apply(configWith(QStringLiteral("2 de 2 líneas registradas"), {})));
    // THEN the menu is the same one, its entries the same ones, the status's text changed
    EXPECT_EQ(icon->contextMenu(), menu.data());
    EXPECT_EQ(menu->actions(), first);
    EXPECT_EQ(first.at(2)->text(), QStringLiteral("2 de 2 líneas registradas"));

    vtest::await(driver->apply(configWith(QStringLiteral("2 de 2 líneas registradas"),
                                          {QStringLiteral("201"), QStringLiteral("202")})));
    // AND the ringing calls come in between, the other entries staying
    EXPECT_EQ(menuTexts(icon),
              (QStringList{QStringLiteral("Mostrar Vintor Doduror"), QStringLiteral("---"),
                           QStringLiteral("2 de 2 líneas registradas (off)"),
                           QStringLiteral("Sonando: 201 en Recepción (off)"),
                           QStringLiteral("Sonando: 202 en Recepción (off)"), QStringLiteral("---"),
                           QStringLiteral("Salir de Vintor Doduror")}));
    const QList<QAction *> ringing = menu->actions();
    EXPECT_EQ(ringing.mid(0, 3), first.mid(0, 3));
    EXPECT_EQ(ringing.mid(5), first.mid(3));

    vtest::await(driver->apply(
        configWith(QStringLiteral("2 de 2 líneas registradas"), {QStringLiteral("202")})));
    EXPECT_EQ(icon->contextMenu(), menu.data());
    EXPECT_EQ(menu->actions(), (QList<QAction *>{first.at(0), first.at(1), first.at(2),
                                                 ringing.at(4), first.at(3), first.at(4)}));

    // AND the entries that stayed report their own ids
    first.at(4)->trigger();
    first.at(0)->trigger();
    EXPECT_EQ(selected, (QStringList{QStringLiteral("quit"), QStringLiteral("show")}));
}

TEST_F(NativeTrayDriverTest, CloseRequest_CancelledOnlyWhileTheCallbackSaysSo)
{
    auto driver = driverFor(true);
    showWindow();
    // (told, as the service tells it, so that the host keeps the program when the close goes
    // ahead)
    vtest::await(driver->setCloseToTray(true));
    bool keep = true;
    int asked = 0;
    driver->setOnCloseRequested([&] {
        ++asked;
        return keep;
    });
    // WHEN the window is asked to close while the callback keeps it: it stays
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.handle() != nullptr);
    // WHEN the callback is cleared, the close goes ahead
    driver->setOnCloseRequested({});
    EXPECT_TRUE(window.close());
    EXPECT_EQ(asked, 1);
}

TEST_F(NativeTrayDriverTest, WithTheHost_HostKeepsTheFlagsAndHidesMinimisedWindows)
{
    auto driver = driverFor(true);
    showWindow();
    int minimised = 0;
    driver->setOnMinimized([&] { ++minimised; });

    EXPECT_TRUE(vtest::await(driver->setCloseToTray(true)));
    EXPECT_TRUE(vhost::MainWindow::closeToTray());
    EXPECT_TRUE(vtest::await(driver->setMinimizeToTray(true)));
    EXPECT_TRUE(window.minimizeToTray());

    // The host hides a minimised window; the library leaves the event to it.
    window.setWindowStates(Qt::WindowMinimized);
    vtest::deliverQueued();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(minimised, 0);

    // Shown again through the host.
    vtest::await(driver->showWindow());
    vtest::deliverQueued();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);

    // Accepted once, whatever the value: minimise events stay the host's.
    EXPECT_TRUE(vtest::await(driver->setMinimizeToTray(false)));
    window.setWindowStates(Qt::WindowMinimized);
    vtest::deliverQueued();
    EXPECT_EQ(minimised, 0);
}

TEST_F(NativeTrayDriverTest, HostNotImplemented_TheLibraryShowsAndHidesTheWindowItself)
{
    auto driver = driverFor(false);
    showWindow();
    int minimised = 0;
    driver->setOnMinimized([&] { ++minimised; });

    EXPECT_FALSE(vtest::await(driver->setCloseToTray(true)));
    EXPECT_FALSE(vhost::MainWindow::closeToTray());
    EXPECT_FALSE(vtest::await(driver->setMinimizeToTray(true)));

    // A minimise reaches the library, which restores and hides the window.
    window.setWindowStates(Qt::WindowMinimized);
    ASSERT_TRUE(vtest::waitUntil([&] { return minimised == 1; }));
    vtest::await(driver->hideMinimizedWindow());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);

    // "showWindow" unanswered: the driver shows the window itself.
    vtest::await(driver->showWindow());
    EXPECT_TRUE(window.isVisible());
    vtest::await(driver->hideWindow());
    EXPECT_FALSE(window.isVisible());
}

TEST(NativeTrayDriverPlatform, NoTrayOnTheDesktop_NoDriver)
{
    // The offscreen platform has no tray: there is no driver, hence no tray service.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(createNativeTrayDriver(), nullptr);
}
