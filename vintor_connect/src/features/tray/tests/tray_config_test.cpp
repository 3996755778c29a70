// The tray's look from the lines and the ringing calls: status text, tooltip, icon and menu.
#include "features/tray/tray.h"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

SipCall ringing(const QString &id, const QString &line, const QString &uri,
                std::optional<QString> name = std::nullopt)
{
    SipCall::Fields f;
    f.id = id;
    f.accountId = line;
    f.direction = CallDirection::incoming;
    f.state = CallState::incoming;
    f.remoteUri = uri;
    f.remoteDisplayName = std::move(name);
    return SipCall(f);
}

QStringList texts(const TrayConfig &config)
{
    QStringList out;
    for (const TrayMenuItem &item : config.items)
        out << item.toString();
    return out;
}

} // namespace

TEST(TrayConfig, StatusText_CountsRegisteredOfConfigured)
{
    struct Case
    {
        QList<TrayLine> lines;
        const char *status;
    };
    const QList<Case> cases{
        {{}, "Sin líneas"},
        {{{"a", "A", true}}, "1 de 1 línea registrada"},
        {{{"a", "A", true}, {"b", "B", false}}, "1 de 2 líneas registradas"},
        {{{"a", "A", false}}, "0 de 1 línea registrada"},
    };
    for (const Case &c : cases) {
        const TrayConfig config = trayConfig(c.lines, {});
        EXPECT_EQ(config.items.at(2), (TrayMenuItem{"status", c.status, false})) << c.status;
        EXPECT_EQ(config.tooltip, QStringLiteral("Vintor Doduror · ") + c.status);
        EXPECT_EQ(config.iconAsset, "assets/icons/tray/tray_template.png");
        EXPECT_TRUE(config.isTemplate);
    }
}

TEST(TrayConfig, FourRingingCalls_RingingIconTooltipAndOnlyTheFirstThree)
{
    // GIVEN one registered line and four calls ringing, the third on a line since deleted
    const QList<TrayLine> lines{{"l1", "Recepción", true}};
    const QList<SipCall> calls{
        ringing("c1", "l1", "sip:201@pbx.local", QStringLiteral("Ana Pérez")),
        ringing("c2", "l1", "sips:302@pbx.local"),
        ringing("c3", "gone", "sip:403@pbx.local"),
        ringing("c4", "l1", "sip:504@pbx.local"),
    };

    const TrayConfig config = trayConfig(lines, calls);

    EXPECT_EQ(config.iconAsset, "assets/icons/tray/tray_template_ringing.png");
    EXPECT_EQ(config.tooltip, "Vintor Doduror · 1 de 1 línea registrada · sonando 4 llamadas");
    EXPECT_EQ(texts(config), (QStringList{
                                 "show: Mostrar Vintor Doduror",
                                 "---",
                                 "status: 1 de 1 línea registrada (deshabilitado)",
                                 "ringing-c1: Sonando: Ana Pérez en Recepción (deshabilitado)",
                                 "ringing-c2: Sonando: 302 en Recepción (deshabilitado)",
                                 "ringing-c3: Sonando: 403 en otra línea (deshabilitado)",
                                 "---",
                                 "quit: Salir de Vintor Doduror",
                             }));
}

TEST(TrayConfig, OneRingingCall_SingularTooltip)
{
    const TrayConfig config =
        trayConfig({{"l1", "L", true}, {"l2", "M", true}}, {ringing("c1", "l2", "sip:7@x")});
    EXPECT_EQ(config.tooltip, "Vintor Doduror · 2 de 2 líneas registradas · sonando 1 llamada");
    EXPECT_EQ(config.items.at(3).label, "Sonando: 7 en M");
    // The same inputs give an equal configuration; a change of one label does not.
    EXPECT_EQ(config,
              trayConfig({{"l1", "L", true}, {"l2", "M", true}}, {ringing("c1", "l2", "sip:7@x")}));
    EXPECT_NE(config,
              trayConfig({{"l1", "L", true}, {"l2", "N", true}}, {ringing("c1", "l2", "sip:7@x")}));
}
