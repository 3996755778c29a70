/*
 * Builds a full set of line holders for a test and takes them down again. SetUp makes them from
 * the stores upwards, each over the ones before it, and returns once those that load
 * asynchronously have done so. A test then saves centrals and lines through the helpers, scripts
 * the engine, and gives screenSources() to a screen model. The holders refer to one another by
 * plain pointer or reference, so the order of building and release matters.
 */
#pragma once

// The holders behind the lines, account and central screens, made from real parts: the
// lines' records in SQLite under the shipped configuration, the password vault over memory
// stores, the call controller over the fake engine, and the lines' status, filter and mode
// holders as the composition root wires them.
#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "features/lines/presentation/lines_screen_model.h"
#include "stored_lines.h"
#include <vtest/await.h>

#include <memory>

namespace line_world {

using namespace vintor;

class LineWorld : public accounts_test::ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        keychain = std::make_shared<MemorySecretStore>();
        plainStore = std::make_shared<MemorySecretStore>();
        // The first callback gives false and the second drops its argument, so a value passed to
        // the second never changes what the first answers.
        vault = std::make_shared<PasswordVault>(
            keychain, plainStore, []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        repository = std::make_unique<AccountRepository>(vault);
        // The controller gets the engine's address and does not own it. The first callback answers
        // false for every string, and the second gives a default StartMuting for every call.
        controller = std::make_unique<SipController>(
            &engine, [](const QString &) { return false; },
            [](const QString &, CallDirection) { return SipController::StartMuting(); });
        centrals = std::make_unique<CentralsNotifier>();
        // Awaited before accounts is made, so accounts is built over centrals that have already
        // loaded.
        vtest::await(centrals->loaded());
        accounts =
            std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
        selected = std::make_unique<SelectedCallAccountNotifier>();
        callAccount =
            std::make_unique<CallAccountNotifier>(accounts.get(), controller.get(), selected.get());
        history = std::make_unique<CallHistoryNotifier>(engine);
        statuses =
            std::make_unique<LineStatusesNotifier>(*accounts, *controller, *callAccount, *history);
        // These values are matched by position, so their order must follow the fields of Sources.
        // screenSources() passes on the same filter, tag, query and sort holders, so the list and
        // the screen model share one state.
        visible = std::make_unique<VisibleLinesNotifier>(VisibleLinesNotifier::Sources{
            *statuses, filter, tag, centralFilter, query, sort, *centrals});
        details = std::make_unique<ShowDetailsNotifier>(QStringLiteral("vintor_show_line_details"));
        modes = std::make_unique<LineModesNotifier>();
        autoAnswer = std::make_unique<AutoAnswerNotifier>();
        greetings = std::make_unique<GreetingsNotifier>();
        actions = std::make_unique<VisibleLineActionsNotifier>();
        // If one of these does not load in time, the assertion ends SetUp and GoogleTest skips the
        // test body but still runs TearDown.
        ASSERT_TRUE(vtest::waitUntil([&] {
            return modes->isLoaded() && autoAnswer->isLoaded() && greetings->isLoaded() &&
                   history->isLoaded() && actions->isLoaded() && details->isLoaded();
        }));
    }
    // Releases users before what they use: visible before statuses, statuses before history,
    // accounts before centrals and controller. The base fixture goes last, while none of these
    // holders is left.
    void TearDown() override
    {
        actions.reset();
        greetings.reset();
        autoAnswer.reset();
        modes.reset();
        details.reset();
        visible.reset();
        statuses.reset();
        history.reset();
        callAccount.reset();
        selected.reset();
        accounts.reset();
        centrals.reset();
        controller.reset();
        repository.reset();
        ShippedConfigTest::TearDown();
    }

    // The pointers are borrowed and callFrom captures this, so a model made from them must be gone
    // before TearDown.
    [[nodiscard]] LinesScreenModel::Sources screenSources()
    {
        return LinesScreenModel::Sources{.statuses = statuses.get(),
                                         .visible = visible.get(),
                                         .filter = &filter,
                                         .query = &query,
                                         .tag = &tag,
                                         .sort = &sort,
                                         .details = details.get(),
                                         .centrals = centrals.get(),
                                         .centralFilter = &centralFilter,
                                         .accounts = accounts.get(),
                                         .controller = controller.get(),
                                         .modes = modes.get(),
                                         .autoAnswer = autoAnswer.get(),
                                         .greetings = greetings.get(),
                                         .actions = actions.get(),
                                         .selected = selected.get(),
                                         .callFrom = [this](QString id) { calledFrom << id; },
                                         .now = {}};
    }

    void addCentral(const QString &id, const QString &domain, std::optional<QString> name = {})
    {
        // Returns after the save has finished, so a following addLine can name this central.
        stored_lines::addCentral(*centrals, id, domain, std::move(name));
    }
    /// A saved line; with a password unless `password` is empty; registered when asked.
    QString addLine(const QString &user, const QString &centralId, const QString &label = {},
                    QStringList tags = {}, const QString &password = QStringLiteral("pw"),
                    bool registerLine = false)
    {
        // User "100" gives the id "acc-100" whatever the central, so one user name on two centrals
        // yields the same id. A failed save fails the test only when a password was given.
        return stored_lines::addLine(*accounts, user, centralId, label, std::move(tags), password,
                                     registerLine);
    }
    bool waitRegistered(const QString &id, bool registered = true)
    {
        // A timeout gives false and does not fail the test, so the caller must check the result.
        return stored_lines::waitRegistered(*controller, id, registered);
    }

    // Declared first and so destroyed last, after the controller and history that use it.
    FakeSipEngine engine;
    std::shared_ptr<MemorySecretStore> keychain;
    std::shared_ptr<MemorySecretStore> plainStore;
    std::shared_ptr<PasswordVault> vault;
    std::unique_ptr<AccountRepository> repository;
    std::unique_ptr<SipController> controller;
    std::unique_ptr<CentralsNotifier> centrals;
    std::unique_ptr<AccountsNotifier> accounts;
    std::unique_ptr<SelectedCallAccountNotifier> selected;
    std::unique_ptr<CallAccountNotifier> callAccount;
    std::unique_ptr<CallHistoryNotifier> history;
    std::unique_ptr<LineStatusesNotifier> statuses;
    // These holders are plain members that TearDown leaves alone. They start with no narrowing and
    // sorted by name, and must stay declared before visible, which reads them.
    LineFilterHolder filter{LineFilter::all};
    LineQueryHolder query{QString()};
    LineTagHolder tag{std::nullopt};
    LineSortHolder sort{LineSort::name};
    ValueHolder<std::optional<QString>> centralFilter;
    std::unique_ptr<VisibleLinesNotifier> visible;
    std::unique_ptr<ShowDetailsNotifier> details;
    std::unique_ptr<LineModesNotifier> modes;
    std::unique_ptr<AutoAnswerNotifier> autoAnswer;
    std::unique_ptr<GreetingsNotifier> greetings;
    std::unique_ptr<VisibleLineActionsNotifier> actions;
    // Ids handed to callFrom, in order and with repeats; recording one places no call.
    QStringList calledFrom;
};

} // namespace line_world
