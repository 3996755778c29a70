// The tray's look from the lines and the ringing calls: status text, tooltip, icon and menu.
#include "features/tray/tray.h"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

// Makes an incoming call that is still ringing. Without a name the display name stays unset, which
// sends trayCaller to the URI.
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

// Renders the whole menu as text, so that one comparison covers the order, ids, labels and
// disabled state of its entries.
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
        // A plain UTF-8 literal, because it is both converted for the comparisons and streamed
        // into the failure message.
        const char *status;
    };
    // Covers no line, singular and plural. The last case has one line and none registered, which
    // shows that the total picks the noun.
    const QList<Case> cases{
        {{}, "Sin líneas"},
        {{{QStringLiteral("a"), QStringLiteral("A"), true}}, "1 de 1 línea registrada"},
        {{{QStringLiteral("a"), QStringLiteral("A"), true},
          {QStringLiteral("b"), QStringLiteral("B"), false}},
         "1 de 2 líneas registradas"},
        {{{QStringLiteral("a"), QStringLiteral("A"), false}}, "0 de 1 línea registrada"},
    };
    for (const Case &c : cases) {
        const TrayConfig config = trayConfig(c.lines, {});
        // The status is at index 2, after the "show" entry and a separator. Comparing the whole
        // item also catches a status entry that became clickable.
        EXPECT_EQ(config.items.at(2),
                  (TrayMenuItem{QStringLiteral("status"), QString::fromUtf8(c.status), false}))
            << c.status;
        // With nothing ringing the tooltip ends after the status, and the icon has no "_ringing"
        // suffix.
        EXPECT_EQ(config.tooltip,
                  QStringLiteral("Vintor Doduror · ") + QString::fromUtf8(c.status));
        EXPECT_EQ(config.iconAsset, QStringLiteral("assets/icons/tray/tray_template.png"));
        EXPECT_TRUE(config.isTemplate);
    }
}

TEST(TrayConfig, FourRingingCalls_RingingIconTooltipAndOnlyTheFirstThree)
{
    // GIVEN one registered line and four calls ringing, the third on a line since deleted
    const QList<TrayLine> lines{{QStringLiteral("l1"), QStringLiteral("Recepción"), true}};
    // Each call takes another path: c1 has a display name, c2 falls back to the user part of a
    // "sips:" URI, c3 belongs to an account that is not among the lines, and c4 is past the menu's
    // limit of three.
    const QList<SipCall> calls{
        ringing(QStringLiteral("c1"), QStringLiteral("l1"), QStringLiteral("sip:201@pbx.local"),
                QStringLiteral("Ana Pérez")),
        ringing(QStringLiteral("c2"), QStringLiteral("l1"), QStringLiteral("sips:302@pbx.local")),
        ringing(QStringLiteral("c3"), QStringLiteral("gone"), QStringLiteral("sip:403@pbx.local")),
        ringing(QStringLiteral("c4"), QStringLiteral("l1"), QStringLiteral("sip:504@pbx.local")),
    };

    const TrayConfig config = trayConfig(lines, calls);

    EXPECT_EQ(config.iconAsset, QStringLiteral("assets/icons/tray/tray_template_ringing.png"));
    // All four calls are counted here, although the menu below lists three.
    EXPECT_EQ(config.tooltip,
              QStringLiteral("Vintor Doduror · 1 de 1 línea registrada · sonando 4 llamadas"));
    // The calls appear in the order given, between the status and the closing separator; c4 has no
    // entry.
    EXPECT_EQ(texts(config),
              (QStringList{
                  QStringLiteral("show: Mostrar Vintor Doduror"),
                  QStringLiteral("---"),
                  QStringLiteral("status: 1 de 1 línea registrada (deshabilitado)"),
                  QStringLiteral("ringing-c1: Sonando: Ana Pérez en Recepción (deshabilitado)"),
                  QStringLiteral("ringing-c2: Sonando: 302 en Recepción (deshabilitado)"),
                  QStringLiteral("ringing-c3: Sonando: 403 en otra línea (deshabilitado)"),
                  QStringLiteral("---"),
                  QStringLiteral("quit: Salir de Vintor Doduror"),
              }));
}

TEST(TrayConfig, OneRingingCall_SingularTooltip)
{
    // The call is on the second line, so the title lookup has to pass over "L" to find "M"; with a
    // single line, a lookup that took the first one would go unnoticed.
    const TrayConfig config = trayConfig(
        {{QStringLiteral("l1"), QStringLiteral("L"), true},
         {QStringLiteral("l2"), QStringLiteral("M"), true}},
        {ringing(QStringLiteral("c1"), QStringLiteral("l2"), QStringLiteral("sip:7@x"))});
    EXPECT_EQ(config.tooltip,
              QStringLiteral("Vintor Doduror · 2 de 2 líneas registradas · sonando 1 llamada"));
    // Index 3 is the first ringing entry, right after the status.
    EXPECT_EQ(config.items.at(3).label, QStringLiteral("Sonando: 7 en M"));
    // The same inputs give an equal configuration; a change of one label does not.
    EXPECT_EQ(config, trayConfig({{QStringLiteral("l1"), QStringLiteral("L"), true},
                                  {QStringLiteral("l2"), QStringLiteral("M"), true}},
                                 {ringing(QStringLiteral("c1"), QStringLiteral("l2"),
                                          QStringLiteral("sip:7@x"))}));
    // Only the title of l2 differs, "N" instead of "M". Icon, tooltip and status are the same in
    // both, so the inequality comes from the ringing entry's label alone.
    EXPECT_NE(config, trayConfig({{QStringLiteral("l1"), QStringLiteral("L"), true},
                                  {QStringLiteral("l2"), QStringLiteral("N"), true}},
                                 {ringing(QStringLiteral("c1"), QStringLiteral("l2"),
                                          QStringLiteral("sip:7@x"))}));
}

// Both parts of the label pass through displayText, the caller in trayCaller and the line's title
// in trayConfig, so both inputs carry a character that would break or reorder the entry. The tab
// and the line break each become one space, U+202E disappears without leaving one, and "<b>" is
// kept as ordinary text.
TEST(TrayConfig, CallerSendsOverrideAndControlCharacters_MenuShowsTheNameAsSentOnOneLine)
{
    // GIVEN a ringing call whose name holds an override and a tab, on a line whose name holds
    // a line break (from a backup)
    const TrayConfig config =
        trayConfig({{QStringLiteral("l1"), QStringLiteral("Ventas\nNorte"), true}},
                   {ringing(QStringLiteral("c1"), QStringLiteral("l1"), QStringLiteral("sip:7@x"),
                            QStringLiteral("<b>x</b>\t\u202Egnp.exe"))});

    // THEN the menu names them on one line, the override left out, the markup as it came
    EXPECT_EQ(config.items.at(3).label,
              QStringLiteral("Sonando: <b>x</b> gnp.exe en Ventas Norte"));
}
