/*
 * Builds the rows of the account list from the lines, the centrals and the filter, plus the
 * controller's registration states when there is a controller. A change signal from any of these
 * reruns one full rebuild, which filters the lines, picks the empty text, groups what is left by
 * central and then emits a single change signal. Nothing is patched in place, so entries and empty
 * text come from the same pass.
 */
#include "features/account/presentation/account_list_model.h"

#include "features/call/call.h"
#include "qml_face.h"

#include "vintor_namespace.h"

namespace vintor {

// A failure without a message still reads as a full sentence: "Error: desconocido".
QString registrationText(const RegistrationState &registration)
{
    switch (registration.status()) {
    case RegistrationStatus::unregistered:
        return QStringLiteral("Sin registrar");
    case RegistrationStatus::registering:
        return QStringLiteral("Registrando…");
    case RegistrationStatus::registered:
        return QStringLiteral("Registrada");
    case RegistrationStatus::failed:
        return QStringLiteral("Error: ") +
               registration.message().value_or(QStringLiteral("desconocido"));
    }
    return {};
}

AccountListModel::AccountListModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

// The signals report only later changes, so the closing refresh is what fills the list the first
// time. The controller may be null; its signal is then not followed and lines show as
// unregistered.
void AccountListModel::wire()
{
    auto refresh = [this] { _refresh(); };
    follow(in().accounts, &AccountsNotifier::stateChanged, refresh);
    if (SipController *controller = in().accounts->controller())
        follow(controller, &SipController::stateChanged, refresh);
    follow(in().centrals, &CentralsNotifier::stateChanged, refresh);
    follow(in().filter, &ValueHolderBase::stateChanged, refresh);
    _refresh();
}

// An empty string means either that no filter is set or that the sources are not wired yet.
QString AccountListModel::centralFilter() const
{
    return wired() ? in().filter->state().value_or(QString()) : QString();
}

void AccountListModel::_refresh()
{
    _entries.clear();
    _empty.clear();
    // Without wired sources the pass runs on empty values, which leaves no entries and the text
    // for having no accounts.
    const QList<SipAccountModel> all = wired() ? in().accounts->state() : QList<SipAccountModel>();
    const std::optional<QString> filter = wired() ? in().filter->state() : std::nullopt;
    QList<SipAccountModel> shown;
    for (const SipAccountModel &line : all) {
        if (!filter || line.centralId() == filter)
            shown.append(line);
    }
    // The order matters: with no lines at all `shown` is empty too, and the text about the central
    // would be misleading.
    if (all.isEmpty())
        _empty =
            QStringLiteral("Todavía no hay cuentas. Agregá una para registrarte en una central.");
    else if (shown.isEmpty())
        _empty = QStringLiteral("No hay cuentas en esta central.");

    SipController *controller = wired() ? in().accounts->controller() : nullptr;
    const auto lineEntry = [controller](const SipAccountModel &line) {
        const RegistrationState registration = controller
                                                   ? controller->state().registrationOf(line.id())
                                                   : RegistrationState::unregistered();
        const std::optional<QColor> color = registrationColor(registration.status());
        const SipAccount &account = line.account();
        QString subtitle = QStringLiteral("Interno ") + account.username() +
                           QStringLiteral(" · Registro al abrir: ") +
                           (line.autoRegister() ? QStringLiteral("Sí") : QStringLiteral("No"));
        if (!account.tags().isEmpty())
            subtitle += QStringLiteral(" · ") + account.tags().join(QStringLiteral(", "));
        // A status without a colour carries an invalid QColor, so views need `hasColor` to tell
        // whether `color` is usable.
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("line")},
                           {QStringLiteral("lineId"), line.id()},
                           {QStringLiteral("account"), QVariant::fromValue(account)},
                           {QStringLiteral("title"), account.title()},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("status"), registrationText(registration)},
                           {QStringLiteral("color"), color.value_or(QColor())},
                           {QStringLiteral("hasColor"), color.has_value()}};
    };
    const auto heading = [](const QString &text) {
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("heading")},
                           {QStringLiteral("text"), text.toUpper()}};
    };
    // Ids of lines already listed under a central; the rest become orphans below.
    QSet<QString> placed;
    if (wired()) {
        for (const Central &central : in().centrals->state()) {
            QVariantList group;
            for (const SipAccountModel &line : shown) {
                if (line.centralId() == central.id()) {
                    group.append(lineEntry(line));
                    placed.insert(line.id());
                }
            }
            if (!group.isEmpty()) {
                _entries.append(heading(central.title()));
                // Appending a QVariantList splices its rows in one by one, so `_entries` stays
                // flat: a heading followed by its lines.
                _entries.append(group);
            }
        }
    }
    // Catches lines with no central and lines whose central is not in the list. With only central
    // c1 known, lines A (c1), B (c9) and C (none) give five entries: c1's heading, A, "SIN
    // CENTRAL", B, C.
    QVariantList orphans;
    for (const SipAccountModel &line : shown) {
        if (!placed.contains(line.id()))
            orphans.append(lineEntry(line));
    }
    if (!orphans.isEmpty()) {
        _entries.append(heading(QStringLiteral("Sin central")));
        _entries.append(orphans);
    }
    Q_EMIT changed();
}

} // namespace vintor
