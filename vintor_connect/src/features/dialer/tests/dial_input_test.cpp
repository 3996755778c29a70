#include "features/dialer/presentation/call_placement.h"
#include "features/dialer/presentation/calls_panel.h"
#include "features/dialer/presentation/number_input.h"
#include "features/shortcuts/presentation/shell_key_bindings.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace vintor;

namespace {

SipAccountModel line(const QString &id, const QString &label, QStringList tags = {})
{
    SipAccount::Fields f;
    f.id = id;
    f.label = label;
    f.username = id + QStringLiteral("u");
    f.domain = QStringLiteral("pbx.test");
    f.tags = std::move(tags);
    return SipAccountModel(SipAccount(std::move(f)));
}

SipCall call(const QString &id, const QString &lineId, CallState state, int startedAt,
             CallDirection direction = CallDirection::outgoing)
{
    SipCall::Fields f;
    f.id = id;
    f.accountId = lineId;
    f.state = state;
    f.direction = direction;
    f.remoteUri = QStringLiteral("sip:") + id + QStringLiteral("@pbx.test");
    f.startedAt = QDateTime::fromSecsSinceEpoch(startedAt);
    return SipCall(f);
}

SipState stateWith(const QStringList &registered, const QList<SipCall> &calls = {},
                   const QStringList &failed = {})
{
    SipState::Registrations registrations;
    for (const QString &id : registered)
        registrations.put(id, RegistrationState(RegistrationStatus::registered));
    for (const QString &id : failed)
        registrations.put(id, RegistrationState(RegistrationStatus::failed));
    SipState::Calls live;
    for (const SipCall &c : calls)
        live.put(c.id(), c);
    return SipState(registrations, live, std::nullopt, {});
}

QStringList texts(const QList<LinePickerRow> &rows)
{
    QStringList out;
    for (const LinePickerRow &row : rows)
        out << (row.kind == QStringLiteral("line") ? QStringLiteral("· ") + row.text : row.text);
    return out;
}

} // namespace

// GIVEN each number filter WHEN a typed or pasted text goes through it THEN only the allowed
// characters stay, the cursor stays after what was entered, and a port longer than 5 is refused.
TEST(NumberInput, Validate_PastedAndTypedTexts_StripsOrRefuses)
{
    struct Case
    {
        NumberInput::Filter filter;
        QString input;
        int cursor;
        QValidator::State state;
        QString kept;
        int keptCursor;
    };
    const QList<Case> cases{
        {NumberInput::dial, QStringLiteral("+54 (11) 4555-1234"), 18, QValidator::Acceptable,
         QStringLiteral("+541145551234"), 13},
        {NumberInput::dial, QStringLiteral("*66#ab"), 4, QValidator::Acceptable,
         QStringLiteral("*66#"), 4},
        {NumberInput::dial, QStringLiteral("1x2"), 2, QValidator::Acceptable, QStringLiteral("12"),
         1},
        {NumberInput::digits, QStringLiteral("+12*3"), 5, QValidator::Acceptable,
         QStringLiteral("123"), 3},
        {NumberInput::port, QStringLiteral("5060"), 4, QValidator::Acceptable,
         QStringLiteral("5060"), 4},
        {NumberInput::port, QStringLiteral("50601"), 5, QValidator::Acceptable,
         QStringLiteral("50601"), 5},
        {NumberInput::port, QStringLiteral("506011"), 6, QValidator::Invalid, {}, 0},
        {NumberInput::port, QStringLiteral(" 5 0 6 0 "), 9, QValidator::Acceptable,
         QStringLiteral("5060"), 4},
        {NumberInput::featureCode, QStringLiteral("*21*{numero}#"), 13, QValidator::Acceptable,
         QStringLiteral("*21*{}#"), 7},
    };
    NumberInputValidator validator;
    for (const Case &c : cases) {
        validator.setFilter(c.filter);
        QString text = c.input;
        int pos = c.cursor;
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.input.toStdString();
        if (c.state == QValidator::Acceptable) {
            EXPECT_EQ(text, c.kept) << c.input.toStdString();
            EXPECT_EQ(pos, c.keptCursor) << c.input.toStdString();
        }
    }
}

// GIVEN key presses as Qt reports them WHEN read as dial keys THEN keypad keys, typed dial
// characters (also with Shift) count, and Command/Control or letters never do.
TEST(NumberInput, DialKeyFor_KeyPresses_GivesDialCharacterOrNothing)
{
    struct Case
    {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"main 5", Qt::Key_5, Qt::NoModifier, QStringLiteral("5"), QStringLiteral("5")},
        {"keypad 5", Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"), QStringLiteral("5")},
        {"keypad add", Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"), QStringLiteral("+")},
        {"keypad multiply", Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"),
         QStringLiteral("*")},
        {"Shift with = on a US layout", Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"),
         QStringLiteral("+")},
        {"Shift+3 on a US layout", Qt::Key_NumberSign, Qt::ShiftModifier, QStringLiteral("#"),
         QStringLiteral("#")},
        {"Option with a digit", Qt::Key_7, Qt::AltModifier, QStringLiteral("7"),
         QStringLiteral("7")},
        {"primary modifier with 5", Qt::Key_5, Qt::ControlModifier, QString(), std::nullopt},
        {"Control key with 5 (Meta in Qt on macOS)", Qt::Key_5, Qt::MetaModifier, QString(),
         std::nullopt},
        {"a letter", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), std::nullopt},
        {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"), std::nullopt},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dialKeyFor(c.key, c.modifiers, c.text), c.expected) << c.what;
}

// GIVEN the key flash WHEN "+" is flashed THEN "0" lights; a second flash 100 ms later moves the
// light at once and it goes out 150 ms after the second flash, the first key never lit again.
TEST(NumberInput, FlashKey_TwoFlashes_SecondMovesLightAndRestartsTime)
{
    DialpadKeyFlash flash;
    flash.flashKey(QStringLiteral("+"));
    EXPECT_EQ(flash.flashedKey(), QStringLiteral("0"));

    QStringList seen;
    QObject::connect(&flash, &DialpadKeyFlash::flashedKeyChanged,
                     [&] { seen << flash.flashedKey(); });
    QElapsedTimer clock;
    vtest::runFor(100); // the second flash comes 100 ms later
    flash.flashKey(QStringLiteral("5"));
    clock.start();
    EXPECT_EQ(flash.flashedKey(), QStringLiteral("5"));
    vtest::runFor(100); // it stays lit meanwhile
    EXPECT_EQ(flash.flashedKey(), QStringLiteral("5")) << "still lit 100 ms after the flash";
    ASSERT_TRUE(vtest::waitUntil([&] { return flash.flashedKey().isEmpty(); }, 500));
    EXPECT_GE(clock.elapsed(), 140);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("5"), QString()}));
}

// GIVEN candidates for a call's line WHEN resolved THEN the first registered of the preferred
// line and the line last used for the number wins, else the call account's line, else none.
TEST(CallPlacement, ResolveCallLine_CandidateOrder_FirstRegisteredWins)
{
    const SipState state = stateWith({QStringLiteral("a"), QStringLiteral("b")}, {},
                                     {QStringLiteral("gone")});
    const LastLineNotifier::State last{{QStringLiteral("100"), QStringLiteral("b")},
                                       {QStringLiteral("200"), QStringLiteral("gone")}};
    SipAccount::Fields f;
    f.id = QStringLiteral("a");
    const std::optional<SipAccount> callAccount = SipAccount(f);
    struct Case
    {
        const char *what;
        QString number;
        std::optional<QString> preferred;
        std::optional<SipAccount> account;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"preferred registered", QStringLiteral("100"), QStringLiteral("a"), callAccount,
         QStringLiteral("a")},
        {"preferred gone, number's last line registered", QStringLiteral("100"),
         QStringLiteral("gone"), callAccount, QStringLiteral("b")},
        {"no preference, number's last line", QStringLiteral("100"), std::nullopt, callAccount,
         QStringLiteral("b")},
        {"neither registered: call account", QStringLiteral("200"), QStringLiteral("gone"),
         callAccount, QStringLiteral("a")},
        {"exact number text: +100 is another number", QStringLiteral("+100"), std::nullopt,
         callAccount, QStringLiteral("a")},
        {"nothing registered to fall back on", QStringLiteral("200"), std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveCallLine(state, last, c.account, c.number, c.preferred), c.expected)
            << c.what;
}

// GIVEN registered lines with a default, a suggested and a dialing one WHEN the picker lists them
// THEN sections come in order, the dialing line is disabled, and a query lists only others.
TEST(CallPlacement, LinePickerRows_SectionsAndQuery)
{
    const QList<SipAccountModel> lines{
        line(QStringLiteral("l1"), QStringLiteral("Ventas")),
        line(QStringLiteral("l2"), QStringLiteral("administración"), {QStringLiteral("norte")}),
        line(QStringLiteral("l3"), QStringLiteral("Soporte")),
        line(QStringLiteral("l4"), QStringLiteral("Caja")),
        line(QStringLiteral("l5"), QStringLiteral("Depósito")),
    };
    const SipState state = stateWith(
        {QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3"), QStringLiteral("l4")},
        {call(QStringLiteral("c1"), QStringLiteral("l3"), CallState::calling, 10),
         call(QStringLiteral("c2"), QStringLiteral("l4"), CallState::incoming, 11,
              CallDirection::incoming)});
    const std::optional<SipAccount> defaultLine = lines[0].account();

    const QList<LinePickerRow> rows =
        linePickerRows(lines, state, defaultLine, QStringLiteral("l2"), QString());
    EXPECT_EQ(texts(rows),
              (QStringList{"POR DEFECTO", "· Ventas", "SUGERIDA", "· administración", "ACTIVAS",
                           "· Caja", "· Soporte"}));
    EXPECT_TRUE(rows[1].isDefault);
    EXPECT_EQ(rows[3].badge, QStringLiteral("usada antes con este número"));
    EXPECT_EQ(rows[5].subtitle, QStringLiteral("l4u@pbx.test · 1 en curso"));
    EXPECT_EQ(rows[6].subtitle, QStringLiteral("l3u@pbx.test · llamando"));
    EXPECT_FALSE(rows[6].enabled) << "a dialing line cannot be chosen";
    EXPECT_TRUE(rows[5].enabled);

    EXPECT_EQ(texts(linePickerRows(lines, state, defaultLine, QStringLiteral("l2"),
                                   QStringLiteral("  VENT "))),
              (QStringList{})) << "the default line is not searched";
    EXPECT_EQ(texts(linePickerRows(lines, state, defaultLine, QStringLiteral("l1"),
                                   QStringLiteral("nor"))),
              (QStringList{"RESULTADOS", "· administración"})) << "tags match";
    EXPECT_EQ(texts(linePickerRows(lines, stateWith({}), std::nullopt, std::nullopt, QString())),
              (QStringList{"No hay ninguna línea registrada"}));
}

// GIVEN the switches and the calls WHEN keys reach the shell THEN each binding takes exactly its
// keys and modifiers, and acts on the call the order says.
TEST(ShellKeyBindings, KeyTable_ExactModifiersAndCallOrder)
{
    const Qt::KeyboardModifiers primary = Qt::ControlModifier; // Qt's name for Command on macOS
    const Qt::KeyboardModifiers control(controlKeyModifier());
    const SipState ringingTwo = stateWith(
        {QStringLiteral("l1")},
        {call(QStringLiteral("late"), QStringLiteral("l1"), CallState::incoming, 20,
              CallDirection::incoming),
         call(QStringLiteral("early"), QStringLiteral("l1"), CallState::incoming, 10,
              CallDirection::incoming)});
    const SipState heldThenConnected = stateWith(
        {QStringLiteral("l1")},
        {call(QStringLiteral("held"), QStringLiteral("l1"), CallState::held, 20),
         call(QStringLiteral("talk"), QStringLiteral("l1"), CallState::connected, 10)});
    const SipState none = stateWith({QStringLiteral("l1")});
    const KeyboardShortcutsConfig on;
    KeyboardShortcutsConfig navOff = on;
    navOff.navigationShortcuts = false;
    using A = ShellKeyAction;
    struct Case
    {
        const char *what;
        KeyboardShortcutsConfig config;
        SipState state;
        int key;
        Qt::KeyboardModifiers mods;
        ShellKeyAction expected;
    };
    const QList<Case> cases{
        {"primary+2 goes to the dialer", on, none, Qt::Key_2, primary, {A::goToSection, 1, {}}},
        {"control+5 goes to settings", on, none, Qt::Key_5, control, {A::goToSection, 4, {}}},
        {"keypad flag does not matter", on, none, Qt::Key_1, primary | Qt::KeypadModifier,
         {A::goToSection, 0, {}}},
        {"primary+Option+1 does nothing", on, none, Qt::Key_1, primary | Qt::AltModifier, {}},
        {"primary+Shift+1 does nothing", on, none, Qt::Key_1, primary | Qt::ShiftModifier, {}},
        {"navigation off", navOff, none, Qt::Key_2, primary, {}},
        {"Enter answers the oldest ringing call", on, ringingTwo, Qt::Key_Return, {},
         {A::answer, -1, QStringLiteral("early")}},
        {"keypad Enter answers", on, ringingTwo, Qt::Key_Enter, Qt::KeypadModifier,
         {A::answer, -1, QStringLiteral("early")}},
        {"Space answers", on, ringingTwo, Qt::Key_Space, {}, {A::answer, -1, QStringLiteral("early")}},
        {"Enter unbound without a ringing call", on, heldThenConnected, Qt::Key_Return, {}, {}},
        {"Escape declines the first live call", on, ringingTwo, Qt::Key_Escape, {},
         {A::hangup, -1, QStringLiteral("late")}},
        {"Escape hangs up the held call seen first", on, heldThenConnected, Qt::Key_Escape, {},
         {A::hangup, -1, QStringLiteral("held")}},
        {"primary+Shift+H hangs up", on, heldThenConnected, Qt::Key_H, primary | Qt::ShiftModifier,
         {A::hangup, -1, QStringLiteral("held")}},
        {"control+H hangs up", on, heldThenConnected, Qt::Key_H, control,
         {A::hangup, -1, QStringLiteral("held")}},
        {"Escape without a live call", on, none, Qt::Key_Escape, {}, {}},
        {"primary+Shift+M mutes the first connected call", on, heldThenConnected, Qt::Key_M,
         primary | Qt::ShiftModifier, {A::toggleMute, -1, QStringLiteral("talk")}},
        {"no connected call: mute unbound", on, ringingTwo, Qt::Key_M,
         primary | Qt::ShiftModifier, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shellKeyAction(c.config, c.state, c.key, c.mods), c.expected) << c.what;
}

// GIVEN live calls of every kind WHEN the panel groups them THEN the groups come in order with
// their counts, silent calls apart from the incoming ones, and the bar counts them.
TEST(CallsPanel, Groups_HeadersCountsAndBarText)
{
    const SipState state = stateWith(
        {QStringLiteral("l1")},
        {call(QStringLiteral("out2"), QStringLiteral("l1"), CallState::connected, 30),
         call(QStringLiteral("ring"), QStringLiteral("l1"), CallState::incoming, 40,
              CallDirection::incoming),
         call(QStringLiteral("out1"), QStringLiteral("l1"), CallState::calling, 20),
         call(QStringLiteral("silent"), QStringLiteral("l1"), CallState::connected, 10,
              CallDirection::incoming),
         call(QStringLiteral("in"), QStringLiteral("l1"), CallState::connected, 15,
              CallDirection::incoming),
         call(QStringLiteral("held"), QStringLiteral("l1"), CallState::held, 5)});
    QStringList shown;
    for (const CallsPanelRow &row : callsPanelRows(state, {QStringLiteral("silent")}))
        shown << (row.kind == QStringLiteral("header") ? row.text : row.kind + ":" + row.callId);
    EXPECT_EQ(shown, (QStringList{"SONANDO (1)", "incoming:ring", "gap:", "EN SILENCIO (1)",
                                  "silent:silent", "gap:", "SALIENTES (2)", "active:out1",
                                  "active:out2", "gap:", "ENTRANTES (1)", "active:in", "gap:",
                                  "EN ESPERA (1)", "held:held"}));
    EXPECT_TRUE(callsPanelRows(stateWith({QStringLiteral("l1")}), {}).isEmpty());

    struct Case
    {
        QList<SipCall> calls;
        QString text;
    };
    const QList<Case> cases{
        {{}, QString()},
        {{call("r", "l1", CallState::incoming, 1, CallDirection::incoming),
          call("o", "l1", CallState::connected, 2)},
         QStringLiteral("1 sonando · 1 saliente")},
        {{call("o1", "l1", CallState::connected, 1), call("o2", "l1", CallState::remoteRinging, 2)},
         QStringLiteral("2 salientes")},
        {{call("h", "l1", CallState::held, 1), call("i", "l1", CallState::connected, 2,
                                                       CallDirection::incoming)},
         QStringLiteral("2 en curso")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callsBarText(stateWith({QStringLiteral("l1")}, c.calls)), c.text);
}

// GIVEN calls in every state WHEN their state text is asked THEN it reads as the card shows it.
TEST(CallsPanel, CallStateLabel_EveryState)
{
    EXPECT_EQ(callStateLabel(call("a", "l1", CallState::incoming, 1)), QStringLiteral("Sonando"));
    EXPECT_EQ(callStateLabel(call("a", "l1", CallState::calling, 1)), QStringLiteral("Llamando…"));
    EXPECT_EQ(callStateLabel(call("a", "l1", CallState::remoteRinging, 1)),
              QStringLiteral("Sonando del otro lado…"));
    EXPECT_EQ(callStateLabel(call("a", "l1", CallState::held, 1)),
              QStringLiteral("En espera · 00:00"));
    EXPECT_EQ(callStateLabel(call("a", "l1", CallState::connected, 1)), QStringLiteral("00:00"));
    EXPECT_EQ(callStateLabel(call("a", "l1", CallState::ended, 1)), QStringLiteral("Finalizada"));
}
