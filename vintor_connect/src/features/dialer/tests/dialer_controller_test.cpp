#include "dialer_world.h"
#include "features/call/presentation/calls_panel_model.h"
#include "features/contacts/contacts.h"
#include "features/dialer/presentation/dialer_controller.h"
#include "storage/morvane_storage.h"

#include <QSignalSpy>
#include <QTest>

using vtest::await;
using vtest::waitUntil;

namespace {

class Dialer : public DialerWorld
{
protected:
    void SetUp() override
    {
        DialerWorld::SetUp();
        dialer = std::make_unique<DialerController>();
        dialer->setSources(QmlInstance<DialerViews>::instance());
    }
    void TearDown() override
    {
        dialer.reset();
        DialerWorld::TearDown();
    }
    QStringList calls() const { return engine->operationsNamed(QStringLiteral("call")); }
    QStringList tones() const { return engine->operationsNamed(QStringLiteral("playKeyTone")); }

    std::unique_ptr<DialerController> dialer;
};

} // namespace

// GIVEN no registered line WHEN the dialer is shown and call is pressed THEN it says so, cannot
// call, and a direct placement reports "No hay ninguna cuenta registrada".
TEST_F(Dialer, NoRegisteredLine_DisabledAndReported)
{
    EXPECT_FALSE(dialer->hasLine());
    EXPECT_EQ(dialer->chipText(), QStringLiteral("No hay ninguna línea registrada"));
    EXPECT_FALSE(dialer->canCall());
    EXPECT_FALSE(dialer->canRedial());
    const PlaceOutcome outcome = await(placer()->place(QStringLiteral("100"), std::nullopt));
    EXPECT_FALSE(outcome.placed);
    EXPECT_EQ(outcome.errorMessage, QStringLiteral("No hay ninguna cuenta registrada"));
    EXPECT_TRUE(calls().isEmpty());
}

// GIVEN two lines WHEN a number is called twice in a row (a double press) THEN only one call
// leaves, the second is refused with the controller's message, the field is cleared after the
// success, and the line is remembered for exactly that number.
TEST_F(Dialer, DoublePress_OneCallAndRefusal_SuccessClearsField)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    EXPECT_EQ(dialer->chipText(), QStringLiteral("Llamar con Ventas (por defecto)"));
    EXPECT_TRUE(dialer->canChooseLine());
    dialer->setNumber(QStringLiteral("+100"));
    QSignalSpy failed(dialer.get(), &DialerController::failed);
    QSignalSpy finished(dialer.get(), &DialerController::placementFinished);
    // The engine has not answered the first dial when the second press comes.
    engine->setCallsGated(true);
    dialer->call();
    dialer->call();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(dialer->number(), QStringLiteral("+100")) << "a refusal keeps the number";
    engine->releaseCalls();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("call +100 l1")}));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("No se pudo llamar: ") + SipController::alreadyDialingMessage);
    EXPECT_EQ(dialer->number(), QString());
    EXPECT_EQ(lastLineByNumberProvider.read(*scope)->state(),
              (LastLineNotifier::State{{QStringLiteral("+100"), QStringLiteral("l1")}}));
    EXPECT_FALSE(dialer->canCall()) << "the line dials";
    EXPECT_EQ(dialer->chipText(), QStringLiteral("Llamar con Ventas (por defecto) · llamando"));
    ASSERT_TRUE(waitUntil([&] {
        const auto stored =
            await(MorvaneStorage::getJson(QString::fromLatin1(LastLineNotifier::storageKey)));
        return stored && stored->dump() == R"({"+100":"l1"})";
    }));
}

// GIVEN a failing engine WHEN a number is called THEN the toast text carries the failure and the
// number stays.
TEST_F(Dialer, FailedCall_KeepsNumber)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    engine->failNext(QStringLiteral("call"), SipException(QStringLiteral("Destino inválido"), 400));
    dialer->setNumber(QStringLiteral("555"));
    QSignalSpy failed(dialer.get(), &DialerController::failed);
    dialer->call();
    ASSERT_TRUE(waitUntil([&] { return failed.size() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("No se pudo llamar: Destino inválido"));
    EXPECT_EQ(dialer->number(), QStringLiteral("555"));
    EXPECT_TRUE(lastLineByNumberProvider.read(*scope)->state().isEmpty());
}

// GIVEN a last outgoing call on the second line WHEN call is pressed on an empty field THEN the
// number and its line come back without calling; pressed again it calls on that line. Redial
// calls at once and leaves the field alone.
TEST_F(Dialer, EmptyField_RecallsLastNumberThenCalls_RedialLeavesField)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    addOutgoing(QStringLiteral("4321"), QStringLiteral("l2"), QStringLiteral("Ana"));
    EXPECT_EQ(dialer->redialTooltip(), QStringLiteral("Volver a llamar a Ana"));
    dialer->call();
    EXPECT_EQ(dialer->number(), QStringLiteral("4321"));
    EXPECT_EQ(dialer->lineId(), QStringLiteral("l2"));
    EXPECT_EQ(dialer->chipText(), QStringLiteral("Llamar con Soporte"));
    EXPECT_TRUE(calls().isEmpty());
    QSignalSpy finished(dialer.get(), &DialerController::placementFinished);
    dialer->call();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("call 4321 l2")}));
    ASSERT_TRUE(waitUntil([&] { return !controller()->state().calls().isEmpty(); }));
    engine->setCallState(controller()->state().calls().keys().first(), CallState::ended);
    ASSERT_TRUE(waitUntil([&] { return dialer->canCall(); }));

    dialer->setNumber(QStringLiteral("77"));
    dialer->redial();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(calls().last(), QStringLiteral("call 4321 l2"));
    EXPECT_EQ(dialer->number(), QStringLiteral("77"));
}

// GIVEN texts entering the field in different ways WHEN the text grows by one character THEN
// that character flashes and sounds ("+" flashes "0" silently); bigger changes do neither.
TEST_F(Dialer, NumberChanges_FlashAndToneOnlyForOneCharacter)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    struct Step
    {
        const char *what;
        QString text;
        QString flashed;
        QStringList tones;
    };
    const QList<Step> steps{
        {"a typed digit",
         QStringLiteral("5"),
         QStringLiteral("5"),
         {QStringLiteral("playKeyTone 5")}},
        {"a digit inserted at the front",
         QStringLiteral("*5"),
         QStringLiteral("*"),
         {QStringLiteral("playKeyTone *")}},
        {"a plus", QStringLiteral("*5+"), QStringLiteral("0"), {}},
        {"a paste", QStringLiteral("*5+1234"), QString(), {}},
        {"the voicemail chip over two typed characters", QStringLiteral("*6"), QString(), {}},
    };
    // The tone of a change is asked for at once; what follows it is delivered.
    const auto toneAskedFor = [&](const QStringList &expected) {
        vtest::deliverQueued();
        waitUntil([&] { return tones() == expected; }, 2000);
    };
    for (const Step &step : steps) {
        engine->clearOperations();
        waitUntil([&] { return dialer->flashedKey().isEmpty(); }, 2000); // the previous flash
        dialer->setNumber(step.text);
        EXPECT_EQ(dialer->flashedKey(), step.flashed) << step.what;
        toneAskedFor(step.tones);
        EXPECT_EQ(tones(), step.tones) << step.what;
    }
    // "*6" to "*66": the chip adds one character.
    engine->clearOperations();
    dialer->setNumber(QStringLiteral("*66"));
    EXPECT_EQ(dialer->flashedKey(), QStringLiteral("6"));
    toneAskedFor({QStringLiteral("playKeyTone 6")});
    EXPECT_EQ(tones(), (QStringList{QStringLiteral("playKeyTone 6")}));

    // A number handed over by another screen fills the field at once, silently.
    engine->clearOperations();
    dialNumberProvider.read(*scope)->set(QStringLiteral("1155550000"));
    EXPECT_EQ(dialer->number(), QStringLiteral("1155550000"));
    toneAskedFor({});
    EXPECT_TRUE(tones().isEmpty());
}

// GIVEN direct typing WHEN keys reach the screen THEN dial keys append and move the focus to the
// field, Escape clears a number or passes on an empty one, Enter calls; with direct typing off
// nothing is taken.
TEST_F(Dialer, HandleKey_DirectTypingRules)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    using K = DialerController::KeyOutcome;
    EXPECT_EQ(dialer->handleKey(Qt::Key_7, 0, QStringLiteral("7"), false), K::HandledFocusField);
    EXPECT_EQ(dialer->handleKey(Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"), false),
              K::HandledFocusField);
    EXPECT_EQ(dialer->number(), QStringLiteral("7+"));
    EXPECT_EQ(dialer->flashedKey(), QStringLiteral("0"));
    EXPECT_EQ(dialer->handleKey(Qt::Key_2, Qt::ControlModifier, QString(), false), K::NotHandled);
    EXPECT_EQ(dialer->handleKey(Qt::Key_Backspace, 0, QString(), false), K::Handled);
    EXPECT_EQ(dialer->number(), QStringLiteral("7"));
    EXPECT_EQ(dialer->handleKey(Qt::Key_5, 0, QStringLiteral("5"), true), K::NotHandled)
        << "the focused field takes its own typing";
    EXPECT_EQ(dialer->handleKey(Qt::Key_Escape, 0, QString(), true), K::Handled);
    EXPECT_EQ(dialer->number(), QString());
    EXPECT_EQ(dialer->handleKey(Qt::Key_Escape, 0, QString(), false), K::NotHandled)
        << "an empty number leaves Escape to the shell";

    dialer->setNumber(QStringLiteral("42"));
    QSignalSpy finished(dialer.get(), &DialerController::placementFinished);
    EXPECT_EQ(dialer->handleKey(Qt::Key_Enter, Qt::KeypadModifier, QString(), false), K::Handled);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("call 42 l1")}));

    shortcuts()->setDialerDirectTyping(false);
    dialer->setNumber(QStringLiteral("9"));
    EXPECT_EQ(dialer->handleKey(Qt::Key_3, 0, QStringLiteral("3"), false), K::NotHandled);
    EXPECT_EQ(dialer->handleKey(Qt::Key_Escape, 0, QString(), false), K::NotHandled);
    EXPECT_EQ(dialer->number(), QStringLiteral("9"));
}

namespace {

/// Return (or the keypad's Enter) reaching the dialer, and what it is to do.
struct ReturnCase
{
    const char *name;
    QString number = {};
    bool fieldFocused = true;
    bool ringing = false;
    bool answerWithEnter = true;
    bool directTyping = true;
    bool autoRepeat = false;
    Qt::Key key = Qt::Key_Return;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    DialerController::KeyOutcome outcome = DialerController::Handled;
    /// The number is called on the line.
    bool calls = false;
    /// The field's text once the key is dealt with.
    QString numberAfter = {};
};

void PrintTo(const ReturnCase &c, std::ostream *out)
{
    *out << c.name;
}

class DialerReturn : public Dialer, public ::testing::WithParamInterface<ReturnCase>
{
};

} // namespace

// GIVEN a line, a last outgoing call to 4321, the keyboard switches and maybe a ringing call
// WHEN Return reaches the dialer THEN the dialer alone decides: the focused field calls its
// number (or, empty, recalls the last one) unless the shell's Enter answers a ringing call; typed
// elsewhere in the dialer it calls with direct typing on and is left alone with it off; a held
// Return acts once, as it goes down: its repeats in the field do nothing (no second call, no
// ringing call answered), typed elsewhere they are left to the shell.
TEST_P(DialerReturn, DecidedByTheDialer)
{
    const ReturnCase &c = GetParam();
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    addOutgoing(QStringLiteral("4321"), QStringLiteral("l1"));
    shortcuts()->setAnswerWithEnter(c.answerWithEnter);
    shortcuts()->setDialerDirectTyping(c.directTyping);
    if (c.ringing) {
        engine->ringIncoming(QStringLiteral("l1"), QStringLiteral("sip:1155@pbx.test"),
                             QStringLiteral("Ana"));
        ASSERT_TRUE(waitUntil([&] { return !controller()->state().ringingCalls().isEmpty(); }));
    }
    dialer->setNumber(c.number);
    QSignalSpy finished(dialer.get(), &DialerController::placementFinished);

    EXPECT_EQ(dialer->handleKey(c.key, int(c.modifiers), QString(), c.fieldFocused, c.autoRepeat),
              c.outcome);

    if (c.calls) {
        ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
        EXPECT_EQ(calls(),
                  (QStringList{QStringLiteral("call ") + c.number + QStringLiteral(" l1")}));
    } else {
        // (a placement reaches the engine before the key is dealt with)
        EXPECT_TRUE(calls().isEmpty());
        EXPECT_TRUE(finished.isEmpty());
    }
    EXPECT_EQ(dialer->number(), c.numberAfter);
    EXPECT_TRUE(engine->operationsNamed(QStringLiteral("answer")).isEmpty())
        << "the dialer answers nothing: the shell's binding does";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialerReturn,
    ::testing::Values(
        ReturnCase{
            .name = "NumberInTheField_Called", .number = QStringLiteral("42"), .calls = true},
        ReturnCase{.name = "KeypadEnterInTheField_Called",
                   .number = QStringLiteral("42"),
                   .key = Qt::Key_Enter,
                   .modifiers = Qt::KeypadModifier,
                   .calls = true},
        ReturnCase{.name = "EmptyField_LastNumberBack", .numberAfter = QStringLiteral("4321")},
        ReturnCase{.name = "HeldInTheField_ItsRepeatsCallNothing",
                   .number = QStringLiteral("42"),
                   .autoRepeat = true,
                   .numberAfter = QStringLiteral("42")},
        ReturnCase{.name = "HeldOnAnEmptyField_NoNumberComesBack", .autoRepeat = true},
        ReturnCase{.name = "HeldWhileACallRings_ItsRepeatsAnswerNothing",
                   .number = QStringLiteral("42"),
                   .ringing = true,
                   .autoRepeat = true,
                   .numberAfter = QStringLiteral("42")},
        ReturnCase{.name = "CallRings_LeftToTheShellToAnswer",
                   .number = QStringLiteral("42"),
                   .ringing = true,
                   .outcome = DialerController::NotHandled,
                   .numberAfter = QStringLiteral("42")},
        ReturnCase{.name = "CallRingsAnswerWithEnterOff_Called",
                   .number = QStringLiteral("42"),
                   .ringing = true,
                   .answerWithEnter = false,
                   .calls = true},
        ReturnCase{.name = "CallRingsShiftReturn_NotTheShellsKey_Called",
                   .number = QStringLiteral("42"),
                   .ringing = true,
                   .modifiers = Qt::ShiftModifier,
                   .calls = true},
        ReturnCase{.name = "DirectTypingOffInTheField_Called",
                   .number = QStringLiteral("42"),
                   .directTyping = false,
                   .calls = true},
        ReturnCase{.name = "Elsewhere_Called",
                   .number = QStringLiteral("42"),
                   .fieldFocused = false,
                   .calls = true},
        ReturnCase{.name = "ElsewhereEmpty_LastNumberBack",
                   .fieldFocused = false,
                   .numberAfter = QStringLiteral("4321")},
        ReturnCase{.name = "ElsewhereCallRings_TheDialersKey_Called",
                   .number = QStringLiteral("42"),
                   .fieldFocused = false,
                   .ringing = true,
                   .calls = true},
        ReturnCase{.name = "ElsewhereDirectTypingOff_LeftAlone",
                   .number = QStringLiteral("42"),
                   .fieldFocused = false,
                   .directTyping = false,
                   .outcome = DialerController::NotHandled,
                   .numberAfter = QStringLiteral("42")},
        ReturnCase{.name = "ElsewhereHeld_LeftToTheShell",
                   .number = QStringLiteral("42"),
                   .fieldFocused = false,
                   .autoRepeat = true,
                   .outcome = DialerController::NotHandled,
                   .numberAfter = QStringLiteral("42")}),
    [](const ::testing::TestParamInfo<ReturnCase> &info) { return std::string(info.param.name); });

// GIVEN a ringing call in the calls panel WHEN the caller is saved as a contact and the speaker
// is muted THEN its row carries the new title, detail and speaker state, as a change of that
// row only (no row comes or goes, nothing is reset).
TEST_F(Dialer, CallsPanel_RowsCarryWhatTheCardShows_ChangesAsRowChanges)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")},
              {QStringLiteral("l2"), QStringLiteral("Soporte")}});
    const SipCall ring = engine->ringIncoming(
        QStringLiteral("l2"), QStringLiteral("sip:1155@pbx.test"), QStringLiteral("Ana"));
    CallsPanelModel panel;
    panel.setSources(QmlInstance<CallsPanelViews>::instance());
    const QString key = QStringLiteral("incoming:") + ring.id();
    ASSERT_TRUE(waitUntil([&] { return panel.rows()->indexOf(key) >= 0; }));
    const auto row = [&] { return panel.rows()->get(key).value<CallsPanelRow>(); };
    EXPECT_EQ(row().title, QStringLiteral("1155"));
    EXPECT_EQ(row().detail, QStringLiteral("Ana · a Soporte"));
    EXPECT_FALSE(row().speakerMuted);

    QSignalSpy changed(panel.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(panel.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(panel.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(panel.rows(), &QAbstractItemModel::modelReset);
    Contact::Fields contact;
    contact.id = QStringLiteral("k1");
    contact.name = QStringLiteral("Ana López");
    contact.number = QStringLiteral("1155");
    ASSERT_TRUE(waitUntil([&] { return contactsProvider.read(*scope)->isLoaded(); }));
    ASSERT_TRUE(await(contactsProvider.read(*scope)->save(Contact(contact))).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return row().title == QStringLiteral("Ana López"); }));
    EXPECT_EQ(row().detail, QStringLiteral("1155 · Ana · a Soporte"));
    ASSERT_TRUE(await(controller()->toggleSpeaker(ring.id())).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return row().speakerMuted; }));

    EXPECT_GE(changed.count(), 2);
    for (const QList<QVariant> &signal : changed)
        EXPECT_EQ(signal.at(0).toModelIndex().row(), panel.rows()->indexOf(key));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
}

// GIVEN the dialer and the calls panel as views make them, over a registered line and a call
// placed from the dialer WHEN the application's scope ends while they live on THEN they read
// none of the holders that went with it: no line, nothing to call or redial, no call shown.
TEST_F(Dialer, ScopeEnded_DialerAndCallsPanelReadNoHolder)
{
    addLines({{QStringLiteral("l1"), QStringLiteral("Ventas")}});
    CallsPanelModel panel;
    panel.setSources(QmlInstance<CallsPanelViews>::instance());
    dialer->setNumber(QStringLiteral("42"));
    QSignalSpy finished(dialer.get(), &DialerController::placementFinished);
    dialer->call();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !panel.empty(); }));
    ASSERT_TRUE(dialer->hasLine());

    scope.reset();

    EXPECT_FALSE(dialer->hasLine());
    EXPECT_FALSE(dialer->canCall());
    EXPECT_FALSE(dialer->canRedial());
    EXPECT_EQ(dialer->centralId(), QString());
    EXPECT_EQ(dialer->chipText(), QStringLiteral("No hay ninguna línea registrada"));
    dialer->call();
    dialer->redial();
    dialer->chooseLine(QStringLiteral("l1"));
    dialer->setNumber(QStringLiteral("7"));
    EXPECT_EQ(panel.lineTitle(QStringLiteral("l1")), QStringLiteral("l1"));
    EXPECT_FALSE(panel.ringing());
    EXPECT_FALSE(panel.overlayOpen());
    EXPECT_EQ(panel.callerTitle(QStringLiteral("any")), QString());
    EXPECT_EQ(panel.barText(), QString());
}
