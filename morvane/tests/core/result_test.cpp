/*
 * Checks Failure, Result and runGuarded, which together turn an operation that may throw into a
 * value holding either a success or a typed error. The first tests fix the text forms, kinds,
 * equality and hashing that the later ones lean on when they compare outcomes. The runGuarded
 * tests hand it plain callables and coroutines, drive the task to its end with await and then look
 * into the Result, or, where the mapper itself throws, at the exception that comes out.
 * sleepBriefly makes a coroutine really suspend, so throws and values are tried both before and
 * after a suspension.
 */
#include "core/result.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>
#include <vtest/await.h>

#include <stdexcept>

using namespace morvane;

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

using namespace std::chrono_literals;

namespace {

using vtest::await;

QCoro::Task<void> sleepBriefly()
{
    // The timer lives in the coroutine frame, so it outlasts the suspension, and the code after
    // co_await resumes from the event loop.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5ms);
    co_await timer;
}

} // namespace

TEST(Failure, TextForm_EachKind_NamesMostSpecificKindAndNullCode)
{
    struct Case
    {
        Failure failure;
        const char *text;
    };
    const Case cases[] = {
        {UnknownFailure(QStringLiteral("boom")), "UnknownFailure(message: boom, code: null)"},
        {StorageFailure(QStringLiteral("No se pudo guardar la cuenta")),
         "StorageFailure(message: No se pudo guardar la cuenta, code: null)"},
        {KeychainFailure(QStringLiteral("Llavero"), QStringLiteral("7")),
         "KeychainFailure(message: Llavero, code: 7)"},
        {NetworkFailure(QStringLiteral("Sin contraseña"), QStringLiteral("401")),
         "NetworkFailure(message: Sin contraseña, code: 401)"},
    };
    for (const Case &c : cases) {
        // The expected texts are UTF-8 bytes with letters such as ñ, hence fromUtf8 and not a
        // Latin-1 conversion.
        EXPECT_EQ(c.failure.toString(), QString::fromUtf8(c.text));
        QString logged;
        // The unnamed QDebug ends with this statement, so its text is complete in logged on the
        // next line. It may leave a separating space at the end, which trimmed() takes off.
        QDebug(&logged) << c.failure;
        EXPECT_EQ(logged.trimmed(), QString::fromUtf8(c.text));
    }
}

TEST(Failure, Kinds_KeychainIsStorage_ButNotEqualToStorage)
{
    // GIVEN a keychain failure and a storage failure with the same fields
    const KeychainFailure keychain(QStringLiteral("x"));
    const StorageFailure storage(QStringLiteral("x"));
    // THEN the keychain failure is a storage failure, yet the two differ
    EXPECT_TRUE(keychain.isStorageFailure());
    EXPECT_TRUE(keychain.isKeychainFailure());
    EXPECT_FALSE(storage.isKeychainFailure());
    // Both are turned into plain Failure objects first. Message and missing code are the same, so
    // only the kind can set them apart.
    EXPECT_FALSE(Failure(keychain) == Failure(storage));
    // AND copying into a plain Failure keeps the kind
    const Failure copy = keychain;
    // Copying into a Failure slices off the derived part, so the kind has to be held as data in
    // the base; a virtual override in KeychainFailure would be lost here.
    EXPECT_EQ(copy.kind(), Failure::Kind::Keychain);
}

TEST(Failure, Equality_ComparesCauseByThrownObject)
{
    // Two exceptions with the same text are still two objects, and exception_ptr compares by
    // object, so causeA and causeB differ.
    const auto causeA = std::make_exception_ptr(std::runtime_error("a"));
    const auto causeB = std::make_exception_ptr(std::runtime_error("a"));
    const UnknownFailure withA(QStringLiteral("m"), std::nullopt, causeA);
    // WHEN the causes differ THEN the failures differ
    EXPECT_FALSE(withA == UnknownFailure(QStringLiteral("m"), std::nullopt, causeB));
    // WHEN everything matches THEN equal and hashed alike
    const UnknownFailure again(QStringLiteral("m"), std::nullopt, causeA);
    EXPECT_TRUE(withA == again);
    // Equal failures must have equal hashes, or a QHash or QSet lookup could miss one that is
    // there.
    EXPECT_EQ(qHash(withA), qHash(again));
    EXPECT_FALSE(withA == UnknownFailure(QStringLiteral("m"), QStringLiteral("1"), causeA));
}

TEST(Result, TextForms_SuccessAndError)
{
    EXPECT_EQ(Result<void>::ok().toString(), QStringLiteral("Result.ok(null)"));
    EXPECT_EQ(Result<int>::ok(42).toString(), QStringLiteral("Result.ok(42)"));
    EXPECT_EQ(Result<QString>::ok(QStringLiteral("hola")).toString(),
              QStringLiteral("Result.ok(hola)"));
    // A success holding an empty optional prints the same as a void success, so the text form
    // cannot tell the two apart.
    EXPECT_EQ(Result<std::optional<int>>::ok(std::nullopt).toString(),
              QStringLiteral("Result.ok(null)"));
    EXPECT_EQ(Result<int>::err(StorageFailure(QStringLiteral("x"))).toString(),
              QStringLiteral("Result.err(StorageFailure(message: x, code: null))"));
}

TEST(Result, ValueOrNull_ErrorAndNullValue_GiveNothing)
{
    EXPECT_EQ(Result<int>::ok(3).valueOrNull(), std::optional<int>(3));
    EXPECT_EQ(Result<int>::err(UnknownFailure(QStringLiteral("x"))).valueOrNull(), std::nullopt);
    // A success whose value is itself null also gives nothing, not an engaged empty value.
    const auto nullValue = Result<std::optional<int>>::ok(std::nullopt).valueOrNull();
    // The two levels of optional are flattened into one: optional<int>, not
    // optional<optional<int>>. The const comes from the const auto declaration, which decltype
    // keeps.
    static_assert(std::is_same_v<decltype(nullValue), const std::optional<int>>);
    EXPECT_EQ(nullValue, std::nullopt);
}

TEST(Result, When_RunsExactlyTheMatchingHandler)
{
    int successCalls = 0;
    const auto error = Result<int>::err(NetworkFailure(QStringLiteral("n")));
    const QString out = error.when(
        [&](int) {
            ++successCalls;
            return QStringLiteral("ok");
        },
        [](const Failure &f) { return f.message(); });
    EXPECT_EQ(successCalls, 0);
    EXPECT_EQ(out, QStringLiteral("n"));
    // The success value 2 goes to the first handler and gives 2 * 10 = 20; the error handler would
    // have given -1.
    EXPECT_EQ(
        Result<int>::ok(2).when([](int v) { return v * 10; }, [](const Failure &) { return -1; }),
        20);
    EXPECT_TRUE(
        Result<void>::ok().when([] { return true; }, [](const Failure &) { return false; }));
}

TEST(Result, Equality_SuccessNeverEqualsError)
{
    EXPECT_TRUE(Result<int>::ok(1) == Result<int>::ok(1));
    EXPECT_FALSE(Result<int>::ok(1) == Result<int>::ok(2));
    // The message "1" looks like the value 1, yet the success and the error must still compare
    // unequal.
    const auto failure = UnknownFailure(QStringLiteral("1"));
    EXPECT_FALSE(Result<int>::ok(1) == Result<int>::err(failure));
    EXPECT_TRUE(Result<int>::err(failure) == Result<int>::err(failure));
    EXPECT_EQ(qHash(Result<int>::err(failure)), qHash(failure));
    EXPECT_TRUE(Result<void>::ok() == Result<void>::ok());
}

TEST(RunGuarded, Success_BeforeAndAfterSuspension_YieldsValue)
{
    auto result = await(runGuarded([]() -> QCoro::Task<int> {
        auto sleepBrieflyTask = sleepBriefly();
        co_await sleepBrieflyTask;
        co_return 7;
    }));
    EXPECT_EQ(result, Result<int>::ok(7));
    // The operation need not be a coroutine: what a plain callable returns becomes the value of
    // the Result.
    auto plain = await(runGuarded([] { return QStringLiteral("sync"); }));
    EXPECT_EQ(plain.value(), QStringLiteral("sync"));
    auto nothing = await(runGuarded([]() -> QCoro::Task<void> { co_return; }));
    EXPECT_EQ(nothing.toString(), QStringLiteral("Result.ok(null)"));
}

namespace {
// Counts live instances, so a value destroyed twice (or leaked) shows as a non-zero balance.
struct Counted
{
    // Each constructor adds one and the destructor takes one off. A moved-from object counts until
    // it is destroyed, and assignment leaves the count alone because it creates no object.
    static inline int live = 0;
    QString text;
    explicit Counted(QString t) : text(std::move(t)) { ++live; }
    Counted(const Counted &o) : text(o.text) { ++live; }
    Counted(Counted &&o) noexcept : text(std::move(o.text)) { ++live; }
    Counted &operator=(const Counted &) = default;
    Counted &operator=(Counted &&) = default;
    ~Counted() { --live; }
    bool operator==(const Counted &o) const { return text == o.text; }
};
} // namespace

TEST(RunGuarded, NonTrivialValueAfterSuspension_IsDestroyedExactlyOnce)
{
    // GIVEN an operation that suspends and then yields a value owning heap data
    {
        // The result lives in this inner block so that it is destroyed before the last check;
        // otherwise live would still be 1 there.
        auto result = await(runGuarded([]() -> QCoro::Task<Counted> {
            auto sleepBrieflyTask = sleepBriefly();
            co_await sleepBrieflyTask;
            co_return Counted(QStringLiteral("una cadena larga que vive en el heap"));
        }));
        // THEN exactly one instance is alive while the result holds it
        ASSERT_TRUE(result.isSuccess());
        EXPECT_EQ(result.value().text, QStringLiteral("una cadena larga que vive en el heap"));
        EXPECT_EQ(Counted::live, 1);
    }
    // AND none once the result is gone
    EXPECT_EQ(Counted::live, 0);
}

TEST(RunGuarded, Throws_AnyWhereAnyType_YieldsUnknownFailureWithCause)
{
    // GIVEN operations that throw at once, after suspending, from a plain callable, and
    // values that are not exceptions at all
    auto atOnce = await(runGuarded([]() -> QCoro::Task<int> {
        // The co_return below is not reached, but it makes the lambda a coroutine, so the
        // exception is kept in the task and does not leave the call itself.
        throw std::runtime_error("at once");
        co_return 1;
    }));
    auto later = await(runGuarded([]() -> QCoro::Task<int> {
        auto sleepBrieflyTask = sleepBriefly();
        co_await sleepBrieflyTask;
        throw std::logic_error("later");
        co_return 1;
    }));
    // With no co_return or co_await this lambda is an ordinary function despite its return type:
    // it throws while being called, before a Task exists.
    auto beforeTask =
        await(runGuarded([]() -> QCoro::Task<int> { throw std::runtime_error("before task"); }));
    auto text = await(runGuarded([]() -> QCoro::Task<void> {
        throw QStringLiteral("plain text");
        co_return;
    }));
    auto number = await(runGuarded([]() -> int { throw 42; }));

    // THEN each is an error whose message is the thrown object's text form
    const std::pair<Failure, const char *> cases[] = {
        {atOnce.failure(), "at once"},
        {later.failure(), "later"},
        {beforeTask.failure(), "before task"},
        {text.failure(), "plain text"},
        {number.failure(), "42"},
    };
    for (const auto &[failure, message] : cases) {
        EXPECT_EQ(failure.kind(), Failure::Kind::Unknown);
        EXPECT_EQ(failure.message(), QString::fromUtf8(message));
        EXPECT_FALSE(failure.code().has_value());
        EXPECT_TRUE(static_cast<bool>(failure.cause()));
    }
    // AND the cause is the very thrown object
    try {
        // The rethrown cause must still be an int. An object of another type would pass the
        // handler by and fail the test.
        std::rethrow_exception(number.failure().cause());
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
}

TEST(RunGuarded, Mapper_PassesKeychainThroughAndMapsOthers)
{
    // A keychain failure goes through unchanged, while other throws become a StorageFailure that
    // keeps the original as its cause. The runtime_error "disk" below therefore ends up with the
    // Spanish message and not with "disk".
    auto mapper = [](const std::exception_ptr &thrown) -> Failure {
        if (auto failure = thrownFailure(thrown); failure && failure->isKeychainFailure())
            return *failure;
        return StorageFailure(QStringLiteral("No se pudo guardar la cuenta"), std::nullopt, thrown);
    };
    auto keychain = await(runGuarded(
        []() -> QCoro::Task<int> {
            auto sleepBrieflyTask = sleepBriefly();
            co_await sleepBrieflyTask;
            throw KeychainFailure(QStringLiteral("El llavero no respondió"));
            co_return 0;
        },
        mapper));
    EXPECT_TRUE(keychain.failure().toString().startsWith(QStringLiteral("KeychainFailure")));
    EXPECT_TRUE(keychain.failure().toString().endsWith(QStringLiteral("code: null)")));

    auto other = await(runGuarded([]() -> int { throw std::runtime_error("disk"); }, mapper));
    EXPECT_EQ(other.failure().toString(),
              QStringLiteral("StorageFailure(message: No se pudo guardar la cuenta, code: null)"));
}

TEST(RunGuarded, MapperThrows_TaskFailsWithThatThrow)
{
    auto task = runGuarded(
        []() -> int { throw 1; },
        [](const std::exception_ptr &) -> Failure { throw std::runtime_error("mapper broke"); });
    // An exception from the mapper is not wrapped in a Result. It leaves through the task and
    // replaces the int 1 that was thrown first.
    EXPECT_THROW(await(std::move(task)), std::runtime_error);
}
