/*
 * A test fixture that wires the calling features together for each test. SetUp takes some holders
 * from the state scope's providers, builds the rest by hand on top of them in order of dependence,
 * installs the QML faces over the result and returns once the stored state has been loaded. A test
 * then drives the fake engine, fills lines and history through the helpers, and looks at the
 * outcome through the accessors. The accessors give out plain pointers that are good only between
 * SetUp and TearDown.
 */
#pragma once

#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/call/presentation/calls_panel_model.h"
#include "features/call/presentation/sip_controller_qml.h"
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/codes/presentation/feature_code_screens.h"
#include "features/codes/presentation/feature_codes_qml.h"
#include "features/contacts/contacts.h"
#include "features/contacts/presentation/contacts_qml.h"
#include "features/dialer/dialer.h"
#include "features/dialer/presentation/dialer_controller.h"
#include "features/dialer/presentation/dialer_qml.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "features/shortcuts/presentation/keyboard_shortcuts_qml.h"
#include "features/shortcuts/shortcuts.h"
#include "memory_vault.h"
#include "qml_face.h"
#include "scope_values.h"
#include "state_scope.h"
#include "stored_lines.h"
#include <vtest/await.h>

#include <QPointer>

#include <memory>

using namespace vintor;

/// The dialer's and the calls panel's holders, made from real parts over the fake engine: the
/// lines in SQLite under the shipped configuration in a private data folder, their passwords in
/// memory stores, the call controller, the history and the line modes, with the faces and
/// views' sources the dialer's and the calls panel's views read, all owned with the world's
/// state scope.
class DialerWorld : public accounts_test::ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        scope = std::make_unique<StateScope>();
        // Built on the scope, so the scope has to exist first; what `keep` takes in stays owned
        // there while the code below passes plain pointers around.
        values = std::make_unique<scope_values::ScopeValues>(*scope);
        engine = values->keep(std::make_unique<FakeSipEngine>());
        auto vault = accounts_test::memoryVault();
        // The override has to be in place before the repository is first read on the next line, so
        // that the one handed out works over the memory vault.
        accountRepositoryProvider.overrideWith(*scope, std::make_unique<AccountRepository>(vault));
        // Every holder is read before what is made from it, so that it outlives it.
        AccountRepository *repository = accountRepositoryProvider.read(*scope);
        CentralsNotifier *centrals = centralsProvider.read(*scope);
        // Held as a QPointer because the controller's callback below captures it: if the set is
        // destroyed first, the pointer turns null and the callback answers false instead of
        // reading freed memory.
        QPointer<CallIdSet> automated = automatedCallsProvider.read(*scope);
        CallIdSet *silent = silentCallsProvider.read(*scope);
        SelectedCallAccountNotifier *selected = selectedCallAccountIdProvider.read(*scope);
        LastLineNotifier *lastLines = lastLineByNumberProvider.read(*scope);
        KeyboardShortcutsNotifier *keys = keyboardShortcutsProvider.read(*scope);
        // Guarded in the same way for `keyTonesOn`, which answers true once this holder is gone.
        QPointer<KeyToneNotifier> tone = keyToneProvider.read(*scope);
        ContactsNotifier *contacts = contactsProvider.read(*scope);
        FeatureCodesNotifier *codes = featureCodesProvider.read(*scope);
        LineModeSources lineModes{*lineModesProvider.read(*scope), *autoAnswerProvider.read(*scope),
                                  *greetingsProvider.read(*scope)};
        AutoAnswerOneAtATimeNotifier *oneAtATime = autoAnswerOneAtATimeProvider.read(*scope);

        // The first callback looks in the set each time it is asked, so ids added after SetUp
        // count too. The second returns a default StartMuting whatever the line or direction.
        _controller = values->keep(std::make_unique<SipController>(
            engine,
            [automated](const QString &callId) { return automated && automated->contains(callId); },
            [](const QString &, CallDirection) { return SipController::StartMuting(); }));
        _accounts =
            values->keep(std::make_unique<AccountsNotifier>(repository, centrals, _controller));
        auto *callAccount =
            values->keep(std::make_unique<CallAccountNotifier>(_accounts, _controller, selected));
        // Its constructor subscribes to the engine's call updates and starts loading the stored
        // calls at once, so the load is already under way while the remaining parts are built.
        _history = values->keep(std::make_unique<CallHistoryNotifier>(*engine));
        // Takes references to the history and the automated set, so both must exist by now. The
        // set is the same object the controller's callback consults, which keeps the two in
        // agreement about a call.
        auto *modes = values->keep(std::make_unique<LineModesService>(
            LineModesService::Sources{.engine = *engine,
                                      .lineModes = lineModes,
                                      .oneAtATime = *oneAtATime,
                                      .history = *_history,
                                      .automatedCalls = *automated,
                                      .silentCalls = *silent,
                                      .controller = _controller}));
        _placer = values->keep(std::make_unique<CallPlacer>(_controller, callAccount, lastLines));
        // One bundle feeds both the dialer's views and the call placement face, so they work on
        // the same number, line and placer.
        const DialerSources dialer{.placer = _placer,
                                   .controller = _controller,
                                   .callAccount = callAccount,
                                   .lastLines = lastLines,
                                   .accounts = _accounts,
                                   .history = _history,
                                   .shortcuts = keys,
                                   .number = dialNumberProvider.read(*scope),
                                   .line = dialLineIdProvider.read(*scope),
                                   .keyTonesOn = [tone] { return !tone || tone->state(); }};
        handToViews(std::make_unique<DialerViews>(dialer));
        handToViews(std::make_unique<CallPlacementQml>(dialer));
        handToViews(std::make_unique<CallsPanelViews>(
            CallsPanelSources{.controller = _controller,
                              .accounts = _accounts,
                              .contacts = contacts,
                              .silent = silent,
                              .autoAnswerStatus = autoAnswerStatusProvider.read(*scope),
                              .lineModes = modes,
                              .panelOpen = callsPanelOpenProvider.read(*scope)}));
        handToViews(std::make_unique<SipControllerQml>(_controller));
        handToViews(std::make_unique<KeyboardShortcutsQml>(keys, _controller));
        handToViews(std::make_unique<ContactsQml>(contacts));
        handToViews(std::make_unique<FeatureCodesQml>(codes));
        handToViews(std::make_unique<FeatureCodeViews>(
            FeatureCodeScreenSources{.codes = codes, .centrals = centrals}));

        vtest::await(centrals->loaded());
        // The history announces its load with a signal that may already have fired, so the flag is
        // polled instead. Without this wait, a load still running could merge stored calls into
        // the list in the middle of a test. A failed assertion leaves SetUp here, skipping the two
        // waits below.
        ASSERT_TRUE(vtest::waitUntil([&] { return _history->isLoaded(); }));
        vtest::await(keys->loaded());
        vtest::await(lastLines->loaded());
    }
    void TearDown() override
    {
        // The scope goes before the values, the opposite of what the members' own destruction
        // would do, since `values` is declared last.
        scope.reset();
        values.reset();
        // The base comes last, mirroring SetUp, so that the holders are released before its own
        // teardown runs.
        ShippedConfigTest::TearDown();
    }

    /// Stores the lines (id, label) and waits until every one is registered.
    void addLines(const QList<std::pair<QString, QString>> &lines)
    {
        stored_lines::importRegistered(*accounts(), *controller(), lines);
    }
    /// A past outgoing call in the history.
    void addOutgoing(const QString &remoteUser, const QString &lineId,
                     std::optional<QString> displayName = std::nullopt)
    {
        // An entry with an empty `remoteUser` is passed over by `lastOutgoingCall`.
        stored_lines::addOutgoing(*history(), remoteUser, lineId, std::move(displayName));
    }

    SipController *controller() { return _controller; }
    AccountsNotifier *accounts() { return _accounts; }
    CallHistoryNotifier *history() { return _history; }
    CallPlacer *placer() { return _placer; }
    // Reads through the scope on each call, so it must not be used once TearDown has reset it.
    KeyboardShortcutsNotifier *shortcuts() { return keyboardShortcutsProvider.read(*scope); }

    std::unique_ptr<StateScope> scope;
    std::unique_ptr<scope_values::ScopeValues> values;
    FakeSipEngine *engine = nullptr;

private:
    /// Hands a face (or the sources of the objects a view makes) to the views, as the
    /// singleton every QML engine gets.
    template <typename Face> void handToViews(std::unique_ptr<Face> face)
    {
        // The face's type, deduced from the argument, selects which QmlInstance receives the
        // pointer; ownership stays with `values`.
        QmlInstance<Face>::install(values->keep(std::move(face)));
    }

    // These four do not own what they point to: null until SetUp fills them, and not cleared by
    // TearDown.
    SipController *_controller = nullptr;
    AccountsNotifier *_accounts = nullptr;
    CallHistoryNotifier *_history = nullptr;
    CallPlacer *_placer = nullptr;
};
