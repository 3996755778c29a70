// The library's file-dialog client against the host's real file-dialog plug-in, whose desktop
// dialog is replaced by a scripted user.
#include "platform/file_dialog_client.h"

#include <vengine/messenger.h>
#include <vengine/plugin_registry.h>
#include <vplugins/file_dialogs_plugin.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace vintor;
using vplugins::FileDialogAnswer;
using vplugins::FileDialogRequest;

namespace {

/// The user at the dialog: answers after a while, and remembers what the dialog showed.
class ScriptedUser : public vplugins::FileDialogPresenter
{
public:
    // The request is taken by value, so the coroutine keeps its own copy across the suspension
    // below.
    QCoro::Task<FileDialogAnswer> show(FileDialogRequest request) override
    {
        // Recorded before the wait, so a request leaves its trace even when the answer is a
        // cancellation or a failure.
        requests.append(request);
        QTimer thinking;
        thinking.setSingleShot(true);
        // The wait can only end through a running event loop, so no answer is ready at the moment
        // the dialog is asked for.
        thinking.start(std::chrono::milliseconds(80));
        auto waiting = qCoro(thinking).waitForTimeout();
        co_await waiting;
        // Read after the wait: what counts is the value the test has set by then, not the one at
        // the time of the request.
        co_return answer;
    }

    QList<FileDialogRequest> requests;
    // A test that sets nothing gets a user who cancels.
    FileDialogAnswer answer = FileDialogAnswer::cancelled();
};

/// The code of the call's failure; "none" when it did not fail.
QCoro::Task<QString> failureCode(QCoro::Task<std::optional<QString>> call)
{
    // The await has to be inside the try, since a task's exception is rethrown where it is
    // awaited. A chosen path and a cancellation both end in "none"; an exception of another type
    // passes through to the caller.
    try {
        co_await call;
    } catch (const FileDialogError &e) {
        co_return e.code();
    }
    co_return QStringLiteral("none");
}

// Joins client and plug-in through one in-process messenger. GoogleTest builds a new fixture for
// each test, so the list of requests starts empty and the tests can count on exactly one entry.
class FileDialogClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        user = std::make_shared<ScriptedUser>();
        registry = std::make_unique<vengine::PluginRegistry>(&messenger);
        vplugins::registerFileDialogsPlugin(
            registry->registrarForPlugin(QStringLiteral("FileDialogsPlugin")), user);
    }

    // Declared before the registry, which holds on to its address: members are destroyed in
    // reverse order, so the messenger outlives the registry.
    vengine::BinaryMessenger messenger;
    std::unique_ptr<vengine::PluginRegistry> registry;
    std::shared_ptr<ScriptedUser> user;
};

TEST_F(FileDialogClientTest, OpenFile_ChosenOrCancelled_PathOrNone)
{
    const FileDialogClient client(&messenger);

    // GIVEN a user who picks a file WHEN a WAV file is asked for THEN its path is the answer,
    // and the dialog offered the WAV type in both letter cases
    user->answer = FileDialogAnswer::chosen(QStringLiteral("/home/op/Timbre.WAV"));
    // waitFor spins an event loop until the task ends, which lets the scripted user's timer fire.
    const auto chosen =
        QCoro::waitFor(client.openFile(QStringLiteral("Elegí un WAV"), {wavFileType()}));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringLiteral("/home/op/Timbre.WAV"));
    ASSERT_EQ(user->requests.size(), 1);
    EXPECT_EQ(user->requests[0].kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(user->requests[0].title, QStringLiteral("Elegí un WAV"));
    ASSERT_EQ(user->requests[0].typeGroups.size(), 1);
    EXPECT_EQ(user->requests[0].typeGroups[0].label, QStringLiteral("Audio WAV"));
    EXPECT_EQ(user->requests[0].typeGroups[0].extensions,
              (QStringList{QStringLiteral("wav"), QStringLiteral("WAV")}));

    // WHEN the user cancels THEN the answer is none, without an error
    user->answer = FileDialogAnswer::cancelled();
    // An empty optional converts to false. A failure would be thrown out of waitFor and fail the
    // test, so this also tells cancelling from an error.
    EXPECT_FALSE(QCoro::waitFor(client.openFile(QStringLiteral("x"), {wavFileType()})));
}

TEST_F(FileDialogClientTest, SaveFile_SuggestedNameReachesTheDialog)
{
    const FileDialogClient client(&messenger);
    user->answer = FileDialogAnswer::chosen(QStringLiteral("/home/op/informe.txt"));
    const auto path = QCoro::waitFor(client.saveFile(
        QStringLiteral("Guardar"), QStringLiteral("informe.txt"),
        {{QStringLiteral("Texto"), {QStringLiteral("txt")}, {}}}, QStringLiteral("/home/op")));
    EXPECT_EQ(path.value_or(QString()), QStringLiteral("/home/op/informe.txt"));
    ASSERT_EQ(user->requests.size(), 1);
    EXPECT_EQ(user->requests[0].kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(user->requests[0].suggestedName, QStringLiteral("informe.txt"));
    EXPECT_EQ(user->requests[0].initialDirectory, QStringLiteral("/home/op"));
}

TEST_F(FileDialogClientTest, Failures_CarryThePluginsCode)
{
    struct Case
    {
        const char *what;
        // A function rather than a task, so that each call starts only when its turn comes in the
        // loop.
        std::function<QCoro::Task<std::optional<QString>>()> ask;
        QString code;
    };
    const FileDialogClient client(&messenger);
    // A messenger of its own, on which no plug-in is registered.
    vengine::BinaryMessenger empty;
    const FileDialogClient withoutPlugin(&empty);
    const FileDialogClient withoutEngine;
    // Set for all the cases, yet only the first expects this failure's code; the relative folder
    // must yield bad_args instead.
    user->answer = FileDialogAnswer::failed(QStringLiteral("no portal"));
    const QList<Case> cases{
        {"the dialog could not be shown",
         [&] { return client.openFile(QStringLiteral("x"), {wavFileType()}); },
         QStringLiteral("dialog_failed")},
        {"a relative initial folder",
         [&] { return client.openFile(QStringLiteral("x"), {}, QStringLiteral("rel/dir")); },
         QStringLiteral("bad_args")},
        {"no plug-in on the channel",
         [&] { return withoutPlugin.openFile(QStringLiteral("x"), {}); },
         QStringLiteral("dialogs_unavailable")},
        {"no engine in the process",
         [&] { return withoutEngine.openFile(QStringLiteral("x"), {}); },
         QStringLiteral("dialogs_unavailable")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QCoro::waitFor(failureCode(c.ask())), c.code) << c.what;
}

TEST_F(FileDialogClientTest, WhileTheUserChooses_TheEventLoopRuns)
{
    // GIVEN a timer ticking every 10 ms
    const FileDialogClient client(&messenger);
    user->answer = FileDialogAnswer::chosen(QStringLiteral("/tmp/a.wav"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // WHEN the dialog is awaited from a coroutine THEN the timer keeps ticking meanwhile
    std::optional<QString> answer;
    // Kept apart from the answer, because an empty answer could also mean that the user cancelled.
    bool done = false;
    // Starts the call and returns at once; the callback runs later from the event loop, with the
    // ticker as its context object.
    QCoro::connect(client.openFile(QStringLiteral("x"), {wavFileType()}), &ticker,
                   [&](std::optional<QString> path) {
                       answer = path;
                       done = true;
                   });
    EXPECT_FALSE(done) << "the call returned before the user answered";
    // Polls in 5 ms steps until the callback has run. The lambda's captures stay valid because the
    // temporary closure lives until the end of this whole statement, and waitFor returns before
    // that.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        while (!done) {
            QTimer step;
            step.setSingleShot(true);
            step.start(5);
            co_await qCoro(step).waitForTimeout();
        }
    }());
    EXPECT_EQ(answer.value_or(QString()), QStringLiteral("/tmp/a.wav"));
    // The user takes 80 ms and the ticker fires every 10 ms, so about eight ticks are expected;
    // asking for three leaves room for a slow machine.
    EXPECT_GE(ticks, 3);
}

} // namespace
