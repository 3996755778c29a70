// The lines screen's model as a view makes it, handed the views' sources the composition
// root installs: its call action reaches the dialer and the shell, and the sources read
// nothing once the scope has ended.
#include "line_world.h"

#include "app/composition.h"
#include "features/account/presentation/account_list_model.h"
#include "features/dialer/dialer.h"
#include "features/dialer/presentation/dialer_controller.h"
#include "features/shell/presentation/shell_controller.h"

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
};

} // namespace

TEST_F(LinesScreen, CompositionRoot_CallHandsTheLineToTheDialerSection)
{
    // GIVEN the application's scope over the fake engine, with the views' faces made
    StateScope scope;
    sipEngineProvider.overrideWith(scope, std::make_unique<FakeSipEngine>());
    readQmlFaces(scope);
    // (the model as a view makes it, handed the views' sources the composition installed)
    LinesScreenModel model;
    model.setSources(QmlInstance<LinesViews>::instance());
    // WHEN a line is added and its call action performed
    AccountsNotifier *lines = accountsProvider.read(scope);
    await(centralsProvider.read(scope)->save(Central({QStringLiteral("pbx-9"),
                                                      std::nullopt,
                                                      QStringLiteral("pbx.example"),
                                                      5060,
                                                      SipTransport::udp,
                                                      {}})));
    SipAccount::Fields f;
    f.id = QStringLiteral("acc-9");
    f.username = QStringLiteral("209");
    // (no password: nothing reaches the system keychain)
    ASSERT_TRUE(await(lines->save(SipAccount(f), QStringLiteral("pbx-9"), std::nullopt, false))
                    .isSuccess());
    ASSERT_TRUE(vtest::waitUntil([&] { return model.rowValues().size() == 1; }));
    await(model.perform(QStringLiteral("acc-9"), QStringLiteral("call")));
    // THEN the dialer has the line and the shell has switched to the dialer (taking the
    // request back to none)
    EXPECT_EQ(dialLineIdProvider.read(scope)->state(), QStringLiteral("acc-9"));
    EXPECT_EQ(shellControllerProvider.read(scope)->currentIndex(), int(AppSection::dialer));
    EXPECT_EQ(sectionRequestProvider.read(scope)->state(), std::nullopt);
}

TEST_F(LinesScreen, CompositionRoot_ViewsMadeAfterTheScopeEnded_ReadNoHolder)
{
    // GIVEN the application's scope with the views' faces made, a line and a dialled number
    {
        StateScope scope;
        sipEngineProvider.overrideWith(scope, std::make_unique<FakeSipEngine>());
        readQmlFaces(scope);
        await(centralsProvider.read(scope)->save(Central({QStringLiteral("pbx-9"),
                                                          std::nullopt,
                                                          QStringLiteral("pbx.example"),
                                                          5060,
                                                          SipTransport::udp,
                                                          {}})));
        SipAccount::Fields f;
        f.id = QStringLiteral("acc-9");
        f.username = QStringLiteral("209");
        ASSERT_TRUE(await(accountsProvider.read(scope)->save(SipAccount(f), QStringLiteral("pbx-9"),
                                                             std::nullopt, false))
                        .isSuccess());
        dialNumberProvider.read(scope)->set(QStringLiteral("123"));
        LinesScreenModel lines;
        lines.setSources(QmlInstance<LinesViews>::instance());
        AccountListModel list;
        list.setSources(QmlInstance<AccountListViews>::instance());
        DialerController dialer;
        dialer.setSources(QmlInstance<DialerViews>::instance());
        ASSERT_TRUE(vtest::waitUntil([&] { return lines.rowValues().size() == 1; }));
        EXPECT_FALSE(list.entries().isEmpty());
        EXPECT_EQ(dialer.number(), QStringLiteral("123"));
        // WHEN the scope ends
    }
    // THEN the screens a view makes afterwards show nothing, and read none of the holders that
    // went with the scope
    LinesScreenModel lines;
    lines.setSources(QmlInstance<LinesViews>::instance());
    AccountListModel list;
    list.setSources(QmlInstance<AccountListViews>::instance());
    DialerController dialer;
    dialer.setSources(QmlInstance<DialerViews>::instance());
    EXPECT_TRUE(lines.rowValues().isEmpty());
    EXPECT_FALSE(lines.hasLines());
    EXPECT_TRUE(list.entries().isEmpty());
    EXPECT_EQ(dialer.number(), QString());
    dialer.call();
}
