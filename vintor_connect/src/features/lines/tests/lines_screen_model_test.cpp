// The lines screen's model over real holders: chips and counts, selection and bulk actions,
// the controls of a row in wide and narrow windows, mode toasts and the stored row actions.
#include "line_world.h"

#include "storage/morvane_storage.h"

#include <QSignalSpy>

#include <malloc.h>

using namespace vintor;
using vtest::await;

namespace {

class LinesScreen : public line_world::LineWorld
{
protected:
    void SetUp() override
    {
        LineWorld::SetUp();
        addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"),
                   QStringLiteral("Oficina"));
    }
    [[nodiscard]] const LineRow *row(const LinesScreenModel &model, const QString &id) const
    {
        for (const LineRow &r : model.rowValues())
            if (r.lineId == id)
                return &r;
        return nullptr;
    }
    static QStringList actionNames(const QList<LineActionControl> &controls)
    {
        QStringList names;
        for (const LineActionControl &c : controls)
            names << memberName(c.action);
        return names;
    }
};

LineStatus statusOf(RegistrationStatus status, std::optional<QString> message = {},
                    bool ringing = false, bool isDefault = false)
{
    SipAccount::Fields f;
    f.id = QStringLiteral("l1");
    f.username = QStringLiteral("201");
    LineStatus line{SipAccountModel(SipAccount(f)),
                    RegistrationState(status, std::move(message)),
                    {},
                    std::nullopt,
                    isDefault};
    if (ringing) {
        SipCall::Fields c;
        c.id = QStringLiteral("c1");
        c.accountId = f.id;
        c.state = CallState::incoming;
        line.calls << SipCall(c);
    }
    return line;
}

} // namespace

TEST(LineRowTexts, StatusLastCallAndBulkSummaries)
{
    EXPECT_EQ(lineStatusText(statusOf(RegistrationStatus::failed)),
              QStringLiteral("Error: desconocido"));
    EXPECT_EQ(lineStatusText(statusOf(RegistrationStatus::failed, QStringLiteral("403"))),
              QStringLiteral("Error: 403"));
    EXPECT_EQ(lineStatusText(statusOf(RegistrationStatus::registering)),
              QStringLiteral("Registrando…"));
    EXPECT_EQ(lineStatusText(statusOf(RegistrationStatus::failed, {}, true)),
              QStringLiteral("Sonando"));

    const QDateTime now(QDate(2026, 3, 5), QTime(18, 0));
    EXPECT_EQ(lastCallText(std::nullopt, now), QStringLiteral("Sin llamadas"));
    CallLogEntry::Fields e;
    e.id = QStringLiteral("c_1");
    e.direction = CallDirection::incoming;
    e.outcome = CallOutcome::answered;
    e.remoteUser = QStringLiteral("300");
    e.remoteDisplayName = QStringLiteral("Ana");
    e.startedAt = MorvaneDateTime::local(2026, 3, 5, 9, 7);
    EXPECT_EQ(lastCallText(CallLogEntry(e), now),
              QStringLiteral("Última: ↙ 300 (Ana) · 09:07 · Atendida"));
    e.direction = CallDirection::outgoing;
    e.remoteDisplayName.reset();
    e.outcome = CallOutcome::failed;
    e.startedAt = MorvaneDateTime::local(2026, 3, 4, 23, 59);
    EXPECT_EQ(lastCallText(CallLogEntry(e), now),
              QStringLiteral("Última: ↗ 300 · 4/3 23:59 · Falló"));

    EXPECT_EQ(bulkSummary(QStringLiteral("Registradas"), 2, 0), QStringLiteral("Registradas: 2"));
    EXPECT_EQ(bulkSummary(QStringLiteral("Registradas"), 2, 1),
              QStringLiteral("Registradas: 1 de 2"));
}

TEST(LineRowControls, WideNarrowRingingAndEnabled)
{
    const QList<LineAction> visible = VisibleLineActionsNotifier::initial();
    const auto names = [](const QList<LineActionControl> &controls) {
        QStringList out;
        for (const auto &c : controls)
            out << memberName(c.action);
        return out;
    };
    // A registered line in a wide window: the visible actions as buttons, the rest in the
    // menu in declaration order
    const LineStatus registered = statusOf(RegistrationStatus::registered);
    LineRowControls wide = lineRowControls(registered, LineMode::normal, visible, false);
    EXPECT_EQ(names(wide.buttons),
              (QStringList{QStringLiteral("call"), QStringLiteral("doNotDisturb"),
                           QStringLiteral("answeringMachine"), QStringLiteral("audioProfile")}));
    EXPECT_EQ(names(wide.menu),
              (QStringList{QStringLiteral("autoAnswer"), QStringLiteral("autoHangup"),
                           QStringLiteral("silentAnswer"), QStringLiteral("setDefault"),
                           QStringLiteral("edit"), QStringLiteral("select")}));
    EXPECT_TRUE(wide.buttons[0].enabled);
    EXPECT_EQ(wide.buttons[1].tooltip, QStringLiteral("No molestar: No"));
    // The narrow layout: only the call button
    LineRowControls narrow = lineRowControls(registered, LineMode::doNotDisturb, visible, true);
    EXPECT_EQ(names(narrow.buttons), QStringList{QStringLiteral("call")});
    EXPECT_EQ(narrow.menu.size(), 9);
    EXPECT_TRUE(narrow.menu[0].on) << "the active mode is checked in the menu";
    // Ringing: no call button and no call in the menu
    const LineStatus ringing = statusOf(RegistrationStatus::registered, {}, true);
    LineRowControls rung = lineRowControls(ringing, LineMode::normal, visible, false);
    EXPECT_FALSE(names(rung.buttons).contains(QStringLiteral("call")));
    EXPECT_FALSE(names(rung.menu).contains(QStringLiteral("call")));
    // Unregistered: calling and making default disabled; the default line's star is on
    LineRowControls off = lineRowControls(statusOf(RegistrationStatus::unregistered),
                                          LineMode::normal, visible, false);
    EXPECT_FALSE(off.buttons[0].enabled);
    const LineStatus isDefault = statusOf(RegistrationStatus::registered, {}, false, true);
    for (const LineActionControl &c :
         lineRowControls(isDefault, LineMode::normal, visible, false).menu) {
        if (c.action == LineAction::setDefault) {
            EXPECT_TRUE(c.on);
            EXPECT_FALSE(c.enabled);
            EXPECT_EQ(c.tooltip, QStringLiteral("Es la línea por defecto"));
        }
    }
}

TEST_F(LinesScreen, ChipsCountsFiltersAndEmptyTexts)
{
    LinesScreenModel model(screenSources());
    EXPECT_EQ(model.emptyText(), QStringLiteral("Todavía no hay líneas. Agregá una, o importá "
                                                "un JSON de cuentas desde Ajustes."));
    const QString a =
        addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Ventas 1"),
                {QStringLiteral("Ventas")}, QStringLiteral("pw"), true);
    addLine(QStringLiteral("202"), QStringLiteral("pbx-1"), QStringLiteral("Soporte"),
            {QStringLiteral("soporte"), QStringLiteral("Ventas")});
    ASSERT_TRUE(waitRegistered(a));
    ASSERT_TRUE(vtest::waitUntil([&] { return model.rowValues().size() == 2; }));

    const QVariantList chips = model.statusChips();
    ASSERT_EQ(chips.size(), 6);
    QStringList labels;
    for (const QVariant &chip : chips)
        labels << chip.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Todas (2)"), QStringLiteral("Sonando (0)"),
                           QStringLiteral("En llamada (0)"), QStringLiteral("Registradas (1)"),
                           QStringLiteral("Con error (0)"), QStringLiteral("Sin registrar (1)")}));
    EXPECT_EQ(model.allTags(), (QStringList{QStringLiteral("Ventas"), QStringLiteral("soporte")}));

    // A status filter and a query narrow the rows; the chip counts stay over all lines
    model.setStatusFilter(int(LineFilter::registered));
    model.setQuery(QStringLiteral("  oficina "));
    EXPECT_EQ(model.activeFilterCount(), 2);
    ASSERT_EQ(model.rowValues().size(), 1);
    EXPECT_EQ(model.rowValues().first().title, QStringLiteral("Ventas 1"));
    EXPECT_EQ(model.rowValues().first().details, QStringLiteral("201 · Oficina · Ventas"));
    EXPECT_EQ(model.statusChips()[3].toMap().value(QStringLiteral("label")).toString(),
              QStringLiteral("Registradas (1)"));
    // The tag chip toggles the tag filter
    model.setStatusFilter(int(LineFilter::all));
    model.setQuery(QString());
    model.toggleTag(QStringLiteral("soporte"));
    EXPECT_EQ(model.rowValues().size(), 1);
    model.toggleTag(QStringLiteral("soporte"));
    EXPECT_EQ(model.rowValues().size(), 2);
    model.setQuery(QStringLiteral("nadie"));
    EXPECT_EQ(model.emptyText(), QStringLiteral("Ninguna línea coincide con la búsqueda"));
}

// The lines' registrations arrive in bursts of hundreds at start-up: each event must cost what
// its own line costs, and a burst must reach the holders and the rows as one change.
TEST_F(LinesScreen, RegistrationBurst_OneUpdate_OnlyTheTouchedRowsMadeAgain)
{
    struct Case
    {
        const char *name;
        LineSort sort;
        LineFilter filter;
        // The lines' order in the list (by their place among the five) once the second failed
        // and the fourth registered.
        QList<int> order;
    };
    const QList<Case> cases{
        // In place: nothing moves, only the two rows are made again.
        {"by name, all lines", LineSort::name, LineFilter::all, {0, 1, 2, 3, 4}},
        // The failed line goes first, the registered one before the unregistered ones.
        {"by status", LineSort::status, LineFilter::all, {1, 3, 0, 2, 4}},
        // The registered line comes into the list.
        {"only registered", LineSort::name, LineFilter::registered, {3}},
    };
    int first = 201;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // GIVEN five lines not registered, listed
        QStringList ids;
        for (int user = first; user < first + 5; ++user)
            ids << addLine(QString::number(user), QStringLiteral("pbx-1"),
                           QStringLiteral("Línea %1").arg(user));
        first += 10;
        sort.set(c.sort);
        filter.set(c.filter);
        int clockReads = 0;
        LinesScreenModel::Sources sources = screenSources();
        sources.now = [&clockReads] {
            ++clockReads;
            return QDateTime(QDate(2026, 3, 5), QTime(18, 0));
        };
        LinesScreenModel model(sources);
        QSignalSpy statusChanges(statuses.get(), &LineStatusesNotifier::stateChanged);
        QSignalSpy visibleChanges(visible.get(), &VisibleLinesNotifier::stateChanged);
        QSignalSpy modelChanges(&model, &LinesScreenModel::changed);
        QSignalSpy countChanges(&model, &LinesScreenModel::countsChanged);
        QSignalSpy rowChanges(model.rows(), &QAbstractItemModel::dataChanged);
        QSignalSpy moved(model.rows(), &QAbstractItemModel::rowsMoved);
        clockReads = 0;

        // WHEN a burst of registration events for two of them arrives
        engine.emitRegistration(ids[1], RegistrationState::registering());
        engine.emitRegistration(ids[3], RegistrationState::registering());
        engine.emitRegistration(
            ids[1], RegistrationState(RegistrationStatus::failed, QStringLiteral("403")));
        engine.emitRegistration(ids[3], RegistrationState::registered());
        ASSERT_TRUE(vtest::waitUntil([&] { return statusChanges.count() > 0; }));

        // THEN the burst is one change of the statuses, of the list and of the screen's counts
        // (and of the rest of the screen only when the list changed with it)
        QStringList order;
        for (const LineRow &r : model.rowValues())
            order << r.lineId;
        QStringList expected;
        for (int at : c.order)
            expected << ids[at];
        EXPECT_EQ(order, expected);
        EXPECT_EQ(statusChanges.count(), 1);
        EXPECT_EQ(visibleChanges.count(), 1);
        const bool inPlace = c.sort == LineSort::name && c.filter == LineFilter::all;
        EXPECT_EQ(countChanges.count(), 1);
        EXPECT_EQ(modelChanges.count(), inPlace ? 0 : 1);
        EXPECT_EQ(model.statusChips()[4].toMap().value(QStringLiteral("label")).toString(),
                  QStringLiteral("Con error (1)"));
        if (c.filter == LineFilter::all) {
            ASSERT_TRUE(row(model, ids[1]));
            EXPECT_EQ(row(model, ids[1])->statusText, QStringLiteral("Error: 403"));
            EXPECT_EQ(row(model, ids[3])->statusText, QStringLiteral("Registrada"));
        }
        if (inPlace) {
            // AND in place only the two rows are made again and signalled, nothing moves
            EXPECT_EQ(clockReads, 2);
            ASSERT_EQ(rowChanges.count(), 2);
            QSet<int> changedRows;
            for (const QList<QVariant> &signal : rowChanges)
                changedRows << signal.at(0).toModelIndex().row();
            EXPECT_EQ(changedRows, (QSet<int>{1, 3}));
            EXPECT_EQ(moved.count(), 0);
        }

        // AND a later event of one line is a change of that line alone
        statusChanges.clear();
        engine.emitRegistration(ids[0], RegistrationState::registering());
        ASSERT_TRUE(vtest::waitUntil([&] { return statusChanges.count() > 0; }));
        EXPECT_EQ(statuses->touched(), TouchedKeys::of(ids[0]));
        EXPECT_EQ(statusChanges.count(), 1);

        for (const QString &id : ids)
            ASSERT_TRUE(await(accounts->remove(id)).isSuccess());
        ASSERT_TRUE(vtest::waitUntil([&] { return statuses->state().isEmpty(); }));
    }
}

// Rows whose controls are the same share one list of them: the model's memory grows with the
// lines by their own texts, not by a copy of every action's texts in each row.
TEST_F(LinesScreen, ManyLines_RowsShareTheirControls)
{
    // GIVEN 200 lines, registered and not, and all showing the same controls as their peers
    QStringList ids;
    for (int user = 0; user < 200; ++user)
        ids << addLine(QString::number(1000 + user), QStringLiteral("pbx-1"),
                       QStringLiteral("Línea %1").arg(user));
    for (int at = 0; at < ids.size(); at += 2)
        engine.emitRegistration(ids[at], RegistrationState::registered());
    ASSERT_TRUE(vtest::waitUntil([&] {
        int registered = 0;
        for (const LineStatus &line : statuses->state())
            registered += line.isRegistered() ? 1 : 0;
        return registered == 100;
    }));
    const auto heapInUse = [] {
        const struct mallinfo2 heap = mallinfo2();
        return qint64(heap.uordblks + heap.hblkhd);
    };

    // WHEN the screen's model lists them
    const qint64 before = heapInUse();
    LinesScreenModel model(screenSources());
    const qint64 perRow = (heapInUse() - before) / qint64(ids.size());

    // THEN a row takes a few kilobytes, and rows alike share their controls
    ASSERT_EQ(model.rowValues().size(), ids.size());
    EXPECT_LT(perRow, 4 * 1024) << perRow << " bytes a row";
    const LineRow *registered = row(model, ids[2]);
    const LineRow *alike = row(model, ids[4]);
    ASSERT_TRUE(registered && alike);
    EXPECT_EQ(registered->menu.constData(), alike->menu.constData());
    EXPECT_EQ(registered->narrowMenu.constData(), alike->narrowMenu.constData());
    // AND a row whose controls differ has its own: an unregistered line cannot be called
    const LineRow *unregistered = row(model, ids[3]);
    ASSERT_TRUE(unregistered);
    ASSERT_FALSE(unregistered->buttons.isEmpty());
    EXPECT_TRUE(registered->buttons.first().enabled);
    EXPECT_FALSE(unregistered->buttons.first().enabled);
}

TEST_F(LinesScreen, BulkRegister_OneWithoutPassword_EmptiesSelectionAndCountsSuccesses)
{
    const QString a = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"));
    const QString b = addLine(QStringLiteral("202"), QStringLiteral("pbx-1"), {}, {}, QString());
    const QString c = addLine(QStringLiteral("203"), QStringLiteral("pbx-1"));
    LinesScreenModel model(screenSources());

    // GIVEN two lines selected, one without a password
    model.toggleSelection(a);
    model.toggleSelection(b);
    EXPECT_EQ(model.selectionCount(), 2);
    // WHEN registered
    auto running = model.registerSelected();
    // THEN the selection is empty at once and the toast counts one of two
    EXPECT_EQ(model.selectionCount(), 0);
    const ActionResult toast = await(std::move(running));
    EXPECT_EQ(toast.toast, QStringLiteral("Registradas: 1 de 2"));
    EXPECT_FALSE(toast.ok);
    EXPECT_TRUE(waitRegistered(a));

    // AND two lines with passwords register together
    model.toggleSelection(a);
    model.toggleSelection(c);
    EXPECT_EQ(await(model.registerSelected()).toast, QStringLiteral("Registradas: 2"));

    // "Todas" adds only the visible lines; one hidden before stays selected
    model.toggleSelection(b);
    model.setQuery(QStringLiteral("201"));
    model.selectAllVisible();
    EXPECT_EQ(model.selection(), (QStringList{a, b}));
    // Tagging: a line that already has the tag counts as a success
    ASSERT_TRUE(await(accounts->addTag(a, QStringLiteral("Ventas"))).isSuccess());
    EXPECT_EQ(await(model.tagSelected(QStringLiteral("Ventas"))).toast,
              QStringLiteral("Etiquetadas: 2"));
    EXPECT_EQ(accounts->byId(b)->account().tags(), QStringList{QStringLiteral("Ventas")});
}

TEST_F(LinesScreen, RowActions_ModesCallAndDefault)
{
    const QString a = addLine(QStringLiteral("201"), QStringLiteral("pbx-1"),
                              QStringLiteral("Caja"), {}, QStringLiteral("pw"), true);
    ASSERT_TRUE(waitRegistered(a));
    LinesScreenModel model(screenSources());

    // A mode action switches the mode on, then back to normal
    auto on = await(model.perform(a, QStringLiteral("doNotDisturb")));
    EXPECT_EQ(on.toast, QStringLiteral("Caja: No molestar"));
    EXPECT_EQ(modes->state().value(a), LineMode::doNotDisturb);
    // With the mode's action a button, no mode icon beside the name; in a narrow window there is
    ASSERT_TRUE(row(model, a));
    EXPECT_TRUE(row(model, a)->modeIcon.isEmpty());
    EXPECT_EQ(row(model, a)->narrowModeIcon, QStringLiteral("do_not_disturb_on"));
    auto off = await(model.perform(a, QStringLiteral("doNotDisturb")));
    EXPECT_EQ(off.toast, QStringLiteral("Caja: suena normal"));
    EXPECT_FALSE(modes->state().contains(a));
    // The answering machine without any greeting: nothing changes, the user is told
    auto refused = await(model.perform(a, QStringLiteral("answeringMachine")));
    EXPECT_EQ(refused.next, LinesScreenModel::Next::OpenAutoAnswer);
    EXPECT_EQ(refused.toast, QStringLiteral("Primero grabá o elegí el mensaje del contestador"));
    EXPECT_FALSE(modes->state().contains(a));
    // Call hands the line to the dialer; "Usar por defecto" selects it
    await(model.perform(a, QStringLiteral("call")));
    EXPECT_EQ(calledFrom, QStringList{a});
    await(model.perform(a, QStringLiteral("setDefault")));
    EXPECT_EQ(selected->state(), a);
    EXPECT_EQ(await(model.perform(a, QStringLiteral("edit"))).next,
              LinesScreenModel::Next::OpenEditor);
}

// GIVEN a line of a central shown in a row, one the search hides and an unknown one WHEN the
// screen asks what to open the editor, the answering-machine screen and the audio profile's
// choice with THEN the editor gets the stored account and nothing for an unknown line; the
// other two name the line as its row does (no title without a row) and its central.
TEST_F(LinesScreen, OpenedScreens_PropertiesOfTheLine)
{
    LinesScreenModel model(screenSources());
    const QString shown =
        addLine(QStringLiteral("201"), QStringLiteral("pbx-1"), QStringLiteral("Caja"));
    const QString hidden =
        addLine(QStringLiteral("202"), QStringLiteral("pbx-1"), QStringLiteral("Depósito"));
    ASSERT_TRUE(vtest::waitUntil([&] { return model.rowValues().size() == 2; }));
    model.setQuery(QStringLiteral("Caja"));
    ASSERT_TRUE(vtest::waitUntil([&] { return model.rowValues().size() == 1; }));

    const struct
    {
        QString lineId;
        bool known;
        QString title;
        QString central;
    } cases[] = {
        {shown, true, QStringLiteral("Caja"), QStringLiteral("pbx-1")},
        {hidden, true, QString(), QStringLiteral("pbx-1")},
        {QStringLiteral("gone"), false, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lineId.toStdString());
        const QVariant editor = model.editorProperties(c.lineId);
        EXPECT_EQ(editor.isValid(), c.known);
        if (c.known) {
            const QVariantMap properties = editor.toMap();
            EXPECT_EQ(properties.keys(),
                      (QStringList{QStringLiteral("account"), QStringLiteral("isNew")}));
            EXPECT_FALSE(properties.value(QStringLiteral("isNew")).toBool());
            EXPECT_EQ(properties.value(QStringLiteral("account")).value<SipAccount>(),
                      accounts->byId(c.lineId)->account());
        }
        EXPECT_EQ(model.autoAnswerProperties(c.lineId),
                  (QVariantMap{{QStringLiteral("lineId"), c.lineId},
                               {QStringLiteral("lineTitle"), c.title}}));
        EXPECT_EQ(model.audioProfileChoice(c.lineId),
                  (QVariantMap{{QStringLiteral("lineId"), c.lineId},
                               {QStringLiteral("lineTitle"), c.title},
                               {QStringLiteral("centralId"), c.central}}));
    }
}

TEST_F(LinesScreen, VisibleActions_StoredAndReadBackEvenWhenEmpty)
{
    for (LineAction action : VisibleLineActionsNotifier::initial())
        await(actions->setVisible(action, false));
    EXPECT_TRUE(actions->state().isEmpty());
    EXPECT_EQ(await(MorvaneStorage::getJson(VisibleLineActionsNotifier::storageKey)),
              (MorvaneJson{{"visible", MorvaneJson::array()}}));
    await(actions->setVisible(LineAction::edit, true));
    await(actions->setVisible(LineAction::call, true));

    // After a restart the stored set is read back in its order
    actions.reset();
    restart();
    VisibleLineActionsNotifier again;
    await(again.load());
    EXPECT_EQ(again.state(), (QList<LineAction>{LineAction::edit, LineAction::call}));
}
