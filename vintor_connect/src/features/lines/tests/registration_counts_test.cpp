// The counts the holders keep as lines register, fail, unregister and go: the registered lines
// of the controller's state, the lines' counts by filter, the dialer's registered lines, the
// call line and the registrations' rows, each against the same figure counted afresh.
#include "line_world.h"

#include "features/call/presentation/sip_controller_qml.h"
#include "features/dialer/dialer.h"

#include <functional>
#include <iterator>
#include <memory>

using namespace vintor;

namespace {

// One move of the test and the figure expected after it. The moves run in order on the same world,
// so each figure counts what the earlier ones left registered.
struct Step
{
    const char *what;
    std::function<void()> act;
    /// The configured lines registered once the step is taken in.
    int registered;
};

// The reason goes through UTF-8 because some of the texts below carry accents.
RegistrationState failed(const char *why)
{
    return RegistrationState(RegistrationStatus::failed, QString::fromUtf8(why));
}

// Sets up five lines on one central and compares each kept figure with one counted afresh from the
// same state.
class RegistrationCounts : public line_world::LineWorld
{
protected:
    void SetUp() override
    {
        LineWorld::SetUp();
        addCentral(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"));
        for (const char *user : {"201", "202", "203", "204", "205"})
            lines << addLine(QString::fromUtf8(user), QStringLiteral("pbx-1"));
        // The test indexes lines[0] to lines[4], so it stops here if the saved accounts and the
        // collected ids differ in number.
        ASSERT_EQ(accounts->state().size(), lines.size());
        // Built from the controller's raw pointer, hence after the base set-up and released before
        // the base teardown.
        registrationRows = std::make_unique<SipControllerQml>(controller.get());
    }
    void TearDown() override
    {
        registrationRows.reset();
        LineWorld::TearDown();
    }

    /// Every holder has taken in what the engine reported of every line (its events reach
    /// the controller on a later turn, and the controller's the lines' statuses).
    [[nodiscard]] bool settled()
    {
        // Equal sizes rule out an entry that only the controller has, and the loop then checks
        // each reported one, so together they show both sides hold the same registrations.
        const auto reported = engine.registrations();
        const SipState &state = controller->state();
        if (state.registrations().size() != reported.size())
            return false;
        for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
            if (!(state.registrationOf(it.key()) == it.value()))
                return false;
        }
        // The statuses follow the controller one stage later, so they are compared with the
        // controller's state and not with the engine. Without this the counts by filter could be
        // read while still old.
        for (const LineStatus &line : statuses->state()) {
            const QString &id = line.account.id();
            if (!(line.registration == state.registrationOf(id)) || line.calls != state.callsOf(id))
                return false;
        }
        return true;
    }

    // The tally comes by reference and is the same one at each step, so what it keeps from one
    // step is put to the test by the next.
    void expectKeptCountsRight(const Step &step, RegisteredLineTally &everyStep)
    {
        SCOPED_TRACE(step.what);
        const SipState &state = controller->state();
        // Counts every registration in the state, configured or not, so it can exceed
        // step.registered. Once acc-999 registers beside the third line this gives 2, while the
        // step expects 1.
        int registeredInState = 0;
        for (const auto &[id, registration] : state.registrations())
            registeredInState += registration.status() == RegistrationStatus::registered ? 1 : 0;
        EXPECT_EQ(state.registeredCount(), registeredInState);
        EXPECT_EQ(state.anyRegistered(), registeredInState > 0);

        EXPECT_EQ(registeredLineCount(accounts->state(), state), step.registered);
        EXPECT_EQ(everyStep.count(accounts->state(), *controller), step.registered);
        // Only configured lines are walked here, so acc-999 adds to none of the three figures.
        // After the step with several changes in one turn they are 0 registering, 4 registered and
        // 1 failed.
        LineRegistrationCounts counted;
        for (const SipAccountModel &line : accounts->state()) {
            switch (state.registrationOf(line.id()).status()) {
            case RegistrationStatus::registering:
                ++counted.registering;
                break;
            case RegistrationStatus::registered:
                ++counted.registered;
                break;
            case RegistrationStatus::failed:
                ++counted.failed;
                break;
            case RegistrationStatus::unregistered:
                break;
            }
        }
        // Asked of the same tally right after count(), so both answers have to agree on one state.
        const LineRegistrationCounts &kept = everyStep.counts(accounts->state(), *controller);
        EXPECT_EQ(kept, counted);
        // The health worked out from the three kept figures must match the one found by looking up
        // each line.
        EXPECT_EQ(linesHealthOfCounts(kept.registering, kept.registered, kept.failed),
                  linesHealthOf(accounts->state(),
                                [&](const QString &id) { return state.registrationOf(id); }));

        EXPECT_EQ(statuses->counts(), countLines(statuses->state()));
        EXPECT_EQ(statuses->counts().value(LineFilter::registered), step.registered);

        // The call line depends on the accounts, the registrations and the selection, so it is
        // resolved again from all three after each step.
        EXPECT_EQ(callAccount->state(),
                  resolveCallAccount(accounts->state(), state, selected->state()));

        // The lists are compared in order, so a row out of place fails as well as a missing one.
        // Lines that are not configured have their row too.
        QStringList rows;
        for (const SnapshotListModel::Row &row : registrationRows->registrations()->rows())
            rows << row.key;
        EXPECT_EQ(rows, state.registrations().keys());
        for (const auto &[id, registration] : state.registrations())
            EXPECT_EQ(registrationRows->registrations()->get(id).value<AccountRegistration>(),
                      AccountRegistration(id, registration));
    }

    std::unique_ptr<SipControllerQml> registrationRows;
    QStringList lines;
};

TEST_F(RegistrationCounts, KeptCountsFollowEveryKindOfChange)
{
    // With the equal sizes checked in the set-up, this ties the ids used below to the saved
    // accounts.
    for (const SipAccountModel &line : accounts->state())
        ASSERT_TRUE(lines.contains(line.id())) << line.id().toStdString();
    // Filled in when the ringing step runs and read by the step that answers, so it is captured by
    // reference and those two steps must keep their order.
    QString ringing;
    const QString l1 = lines[0], l2 = lines[1], l3 = lines[2], l4 = lines[3], l5 = lines[4];
    // The id and the state are captured by value because the returned function runs after this
    // call has ended.
    const auto put = [this](const QString &id, RegistrationState state) {
        return [this, id, state] { engine.emitRegistration(id, state); };
    };
    const Step steps[] = {
        {"lines saved, none registering", [] {}, 0},
        {"a line on its way", put(l1, RegistrationState::registering()), 0},
        {"it registers", put(l1, RegistrationState::registered()), 1},
        {"registered again, no change", put(l1, RegistrationState::registered()), 1},
        {"another line fails at once", put(l2, failed("403 Forbidden")), 1},
        {"the failed line registers", put(l2, RegistrationState::registered()), 2},
        {"several in one turn",
         [&] {
             // All four events are sent before the test waits again. The third and fourth lines
             // join the first two, which makes 4, and the fifth fails without adding to it.
             engine.emitRegistration(l3, RegistrationState::registering());
             engine.emitRegistration(l4, RegistrationState::registered());
             engine.emitRegistration(l3, RegistrationState::registered());
             engine.emitRegistration(l5, failed("Sin respuesta de la central"));
         },
         4},
        {"the chosen call line is one registered later", [&] { selected->select(l4); }, 4},
        {"the first line loses its registration", put(l1, failed("Se perdió el registro")), 3},
        {"a line in the middle unregisters", put(l2, RegistrationState::unregistered()), 2},
        {"the chosen line unregisters", put(l4, RegistrationState::unregistered()), 1},
        {"a ringing call on a registered line",
         [&] { ringing = engine.ringIncoming(l3, QStringLiteral("sip:300@pbx.example")).id(); }, 1},
        {"the call is answered", [&] { engine.setCallState(ringing, CallState::connected); }, 1},
        {"a line registered that is not configured",
         put(QStringLiteral("acc-999"), RegistrationState::registered()), 1},
        {"the failed line registers, the first one too",
         [&] {
             // These two join the third line, the only configured one still registered, which
             // makes 3. The registered acc-999 stays out of the figure.
             engine.emitRegistration(l5, RegistrationState::registered());
             engine.emitRegistration(l1, RegistrationState::registered());
         },
         3},
        {"a registered line is removed",
         [&] { ASSERT_TRUE(vtest::await(accounts->remove(l5)).isSuccess()); }, 2},
        {"the line in a call unregisters", put(l3, RegistrationState::unregistered()), 1},
        {"the line not configured unregisters",
         put(QStringLiteral("acc-999"), RegistrationState::unregistered()), 1},
        {"a new line is saved and registers",
         [&] {
             // The line is saved before its registration is sent, and both happen before the wait.
             // It joins the first line, which makes 2.
             const QString id = addLine(QStringLiteral("206"), QStringLiteral("pbx-1"));
             engine.emitRegistration(id, RegistrationState::registered());
         },
         2},
    };
    // One tally looks after every step, one only at the end of it all (the changes between
    // two of its looks are many).
    RegisteredLineTally everyStep;
    // Counted once now to give it a starting point, then left alone until the end, so that its
    // second count has to bridge all the steps at once.
    RegisteredLineTally atTheEnd;
    (void)atTheEnd.count(accounts->state(), *controller);
    for (const Step &step : steps) {
        // Acting, waiting and comparing must keep this order, since the events arrive on later
        // turns. A step that does not settle ends the test, as the following figures build on it.
        step.act();
        ASSERT_TRUE(vtest::waitUntil([&] { return settled(); })) << step.what;
        expectKeptCountsRight(step, everyStep);
    }
    // Expects 2, the last step's figure, from a tally that saw none of the steps between.
    EXPECT_EQ(atTheEnd.count(accounts->state(), *controller),
              steps[std::size(steps) - 1].registered);
}

} // namespace
