#include "features/dialer/data/call_placer.h"
#include "features/dialer/presentation/number_input.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <vtest/await.h>

#include "sip_builders.h"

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

using sip_builders::call;
using sip_builders::stateWith;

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

// GIVEN the lines' registrations, the line last used per number, the configured lines and the
// call account WHEN the dialer, a placement and a row's call button ask for a call's line THEN
// the asked line wins when registered, then the number's last line (by its exact text), then the
// call account's line, else none; with the configured lines given, a registered line that is
// none of them gives none.
TEST(CallPlacement, CallLine_EveryCaller_FirstRegisteredWins)
{
    const SipState state =
        stateWith({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("stray")}, {},
                  {QStringLiteral("gone")});
    const QHash<QString, QString> last{{QStringLiteral("100"), QStringLiteral("b")},
                                       {QStringLiteral("200"), QStringLiteral("gone")}};
    const QList<SipAccountModel> configured{line(QStringLiteral("a"), QStringLiteral("A")),
                                            line(QStringLiteral("b"), QStringLiteral("B")),
                                            line(QStringLiteral("gone"), QStringLiteral("G"))};
    SipAccount::Fields f;
    f.id = QStringLiteral("a");
    const std::optional<SipAccount> callAccount = SipAccount(f);
    const std::optional<QString> none;
    struct Case
    {
        const char *what;
        CallLineChoice choice;
        std::optional<SipAccount> account;
        std::optional<QString> expected;
    };
    const auto row = [&](std::optional<QString> asked, QString number) {
        return CallLineChoice{.asked = std::move(asked),
                              .number = std::move(number),
                              .lastLines = last,
                              .configured = std::nullopt};
    };
    const auto asked = [](std::optional<QString> line) {
        return CallLineChoice{
            .asked = std::move(line), .number = {}, .lastLines = {}, .configured = std::nullopt};
    };
    const auto dialer = [&](std::optional<QString> chosen) {
        return CallLineChoice{
            .asked = std::move(chosen), .number = {}, .lastLines = {}, .configured = configured};
    };
    const QList<Case> cases{
        // A row's call button: its preferred line, then the line last used for its number.
        {"preferred registered", row(QStringLiteral("a"), QStringLiteral("100")), callAccount,
         QStringLiteral("a")},
        {"preferred gone, number's last line registered",
         row(QStringLiteral("gone"), QStringLiteral("100")), callAccount, QStringLiteral("b")},
        {"no preference, number's last line", row(none, QStringLiteral("100")), callAccount,
         QStringLiteral("b")},
        {"empty preference, number's last line", row(QString(), QStringLiteral("100")), callAccount,
         QStringLiteral("b")},
        {"neither registered: call account", row(QStringLiteral("gone"), QStringLiteral("200")),
         callAccount, QStringLiteral("a")},
        {"exact number text: +100 is another number", row(none, QStringLiteral("+100")),
         callAccount, QStringLiteral("a")},
        {"nothing registered to fall back on", row(none, QStringLiteral("200")), std::nullopt,
         std::nullopt},
        // A placement: the line it is given.
        {"placement: given line registered", asked(QStringLiteral("b")), callAccount,
         QStringLiteral("b")},
        {"placement: given line not registered", asked(QStringLiteral("gone")), callAccount,
         QStringLiteral("a")},
        {"placement: given line unknown", asked(QStringLiteral("nowhere")), callAccount,
         QStringLiteral("a")},
        {"placement: no line given", asked(none), callAccount, QStringLiteral("a")},
        {"placement: empty line given", asked(QString()), callAccount, QStringLiteral("a")},
        {"placement: a registered line that is not configured", asked(QStringLiteral("stray")),
         callAccount, QStringLiteral("stray")},
        {"placement: no line and no call account", asked(QStringLiteral("gone")), std::nullopt,
         std::nullopt},
        // The dialer: its chosen line among the configured ones, never the number's last line.
        {"dialer: chosen line registered", dialer(QStringLiteral("b")), callAccount,
         QStringLiteral("b")},
        {"dialer: chosen line registered but not configured", dialer(QStringLiteral("stray")),
         callAccount, std::nullopt},
        {"dialer: chosen line no longer registered", dialer(QStringLiteral("gone")), callAccount,
         QStringLiteral("a")},
        {"dialer: no chosen line", dialer(QString()), callAccount, QStringLiteral("a")},
        {"dialer: no chosen line and no call account", dialer(QString()), std::nullopt,
         std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callLine(c.choice, state, c.account), c.expected) << c.what;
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
              (QStringList{QStringLiteral("POR DEFECTO"), QStringLiteral("· Ventas"),
                           QStringLiteral("SUGERIDA"), QStringLiteral("· administración"),
                           QStringLiteral("ACTIVAS"), QStringLiteral("· Caja"),
                           QStringLiteral("· Soporte")}));
    EXPECT_TRUE(rows[1].isDefault);
    EXPECT_EQ(rows[3].badge, QStringLiteral("usada antes con este número"));
    EXPECT_EQ(rows[5].subtitle, QStringLiteral("l4u@pbx.test · 1 en curso"));
    EXPECT_EQ(rows[6].subtitle, QStringLiteral("l3u@pbx.test · llamando"));
    EXPECT_FALSE(rows[6].enabled) << "a dialing line cannot be chosen";
    EXPECT_TRUE(rows[5].enabled);

    EXPECT_EQ(texts(linePickerRows(lines, state, defaultLine, QStringLiteral("l2"),
                                   QStringLiteral("  VENT "))),
              (QStringList{}))
        << "the default line is not searched";
    EXPECT_EQ(texts(linePickerRows(lines, state, defaultLine, QStringLiteral("l1"),
                                   QStringLiteral("nor"))),
              (QStringList{QStringLiteral("RESULTADOS"), QStringLiteral("· administración")}))
        << "tags match";
    EXPECT_EQ(texts(linePickerRows(lines, stateWith({}), std::nullopt, std::nullopt, QString())),
              (QStringList{QStringLiteral("No hay ninguna línea registrada")}));
}
