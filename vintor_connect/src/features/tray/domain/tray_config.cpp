/*
 * Turns the configured lines and the ringing calls into the complete look of the tray: icon path,
 * tooltip and menu. trayConfig counts the registered lines, has trayStatusText word that count
 * once for both the tooltip and the menu, and names each listed call through trayCaller. Nothing
 * is remembered from one call to the next, so equal inputs give configurations that compare equal.
 */
#include "features/tray/domain/tray_config.h"

#include "core/display_text.h"

#include <QRegularExpression>

#include "vintor_namespace.h"

namespace vintor {

namespace {
const QString appName = QStringLiteral("Vintor Doduror");
// Limits the menu entries only: with 4 calls ringing the menu lists the first 3, while the tooltip
// still says 4.
constexpr int ringingItemsShown = 3;
} // namespace

QString TrayMenuItem::toString() const
{
    if (separator)
        return QStringLiteral("---");
    QString text = id + QStringLiteral(": ") + label;
    if (!enabled)
        text += QStringLiteral(" (deshabilitado)");
    return text;
}

QString trayStatusText(int registered, int total)
{
    if (total == 0)
        return QStringLiteral("Sin líneas");
    // The noun follows the total, not the registered count, so 0 of 1 stays singular: "0 de 1
    // línea registrada".
    return QString::number(registered) + QStringLiteral(" de ") + QString::number(total) +
           QStringLiteral(" ") +
           (total == 1 ? QStringLiteral("línea registrada") : QStringLiteral("líneas registradas"));
}

QString trayCaller(const SipCall &call)
{
    if (call.remoteDisplayName() && !call.remoteDisplayName()->isEmpty())
        return morvane::displayText(*call.remoteDisplayName());
    // Anchored, so only a leading scheme goes; static, so the pattern is built once.
    static const QRegularExpression scheme(QStringLiteral("^sips?:"));
    QString rest = call.remoteUri();
    rest.remove(scheme);
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    return morvane::displayText(at < 0 ? rest : rest.left(at));
}

TrayConfig trayConfig(const QList<TrayLine> &lines, const QList<SipCall> &ringing)
{
    int registered = 0;
    for (const TrayLine &line : lines)
        registered += line.registered ? 1 : 0;
    const QString status = trayStatusText(registered, int(lines.size()));

    TrayConfig config;
    config.iconAsset = QStringLiteral("assets/icons/tray/tray_template") +
                       (ringing.isEmpty() ? QString() : QStringLiteral("_ringing")) +
                       QStringLiteral(".png");
    config.isTemplate = true;
    QStringList tooltip{appName, status};
    if (ringing.size() == 1)
        tooltip << QStringLiteral("sonando 1 llamada");
    else if (ringing.size() > 1)
        tooltip << QStringLiteral("sonando ") + QString::number(ringing.size()) +
                       QStringLiteral(" llamadas");
    config.tooltip = tooltip.join(QStringLiteral(" · "));

    config.items << TrayMenuItem{QStringLiteral("show"), QStringLiteral("Mostrar ") + appName}
                 << TrayMenuItem::separatorLine()
                 << TrayMenuItem{QStringLiteral("status"), status, false};
    for (qsizetype i = 0; i < ringing.size() && i < ringingItemsShown; ++i) {
        const SipCall &call = ringing.at(i);
        // Stays as the text when no line has the call's account id, as for a line deleted
        // meanwhile.
        QString line = QStringLiteral("otra línea");
        for (const TrayLine &candidate : lines) {
            if (candidate.id == call.accountId()) {
                line = morvane::displayText(candidate.title);
                break;
            }
        }
        config.items << TrayMenuItem{
            QStringLiteral("ringing-") + call.id(),
            QStringLiteral("Sonando: ") + trayCaller(call) + QStringLiteral(" en ") + line, false};
    }
    config.items << TrayMenuItem::separatorLine()
                 << TrayMenuItem{QStringLiteral("quit"), QStringLiteral("Salir de ") + appName};
    return config;
}

} // namespace vintor
