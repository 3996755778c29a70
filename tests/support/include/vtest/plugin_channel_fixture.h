/*
 * Gives plug-in tests an in-process method channel and turns its asynchronous answers into plain
 * return values. A test calls `setUpPlugin` first, since it builds the messenger, registry and
 * channel that `call` and `callAll` rely on. Calls go out through the channel, and a local event
 * loop runs until the answers are in. The printing functions make outcomes readable in failed
 * GoogleTest assertions.
 */
#pragma once

#include <vengine/messenger.h>
#include <vengine/method_channel.h>
#include <vengine/plugin_registry.h>
#include <vtest/test_identity.h>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace vplugins::testing {

/// A messenger and registry of its own with one plug-in registered, and a channel to call it;
/// the application is named as the softphone names itself.
class ChannelFixture : public ::testing::Test
{
protected:
    using Register = void (*)(vengine::PluginRegistrar *);

    void setUpPlugin(const QString &pluginName, Register registerPlugin, const QString &channel)
    {
        // The identity is set before the plug-in registers, so that it is already in place for
        // code that runs during registration.
        vtest::useTestApplicationIdentity();
        _messenger = std::make_unique<vengine::BinaryMessenger>();
        _registry = std::make_unique<vengine::PluginRegistry>(_messenger.get());
        registerPlugin(_registry->registrarForPlugin(pluginName));
        _channel = std::make_unique<vengine::MethodChannel>(channel, _messenger.get());
    }

    void TearDown() override
    {
        // Reverse order of creation: the registry and the channel were both given a raw pointer to
        // the messenger, so it goes last.
        _channel.reset();
        _registry.reset();
        _messenger.reset();
    }

    /// Sends the calls at once, without waiting between them, then waits (through the real
    /// event loop, at most 20 s) for every answer; answers are returned in call order.
    std::vector<vengine::MethodOutcome>
    callAll(const std::vector<std::pair<QString, QVariant>> &calls)
    {
        auto answers =
            std::make_shared<std::vector<std::optional<vengine::MethodOutcome>>>(calls.size());
        auto remaining = std::make_shared<size_t>(calls.size());
        QEventLoop loop;
        for (size_t i = 0; i < calls.size(); ++i) {
            // Each callback keeps its call's index, so an answer lands in its own slot even when
            // answers come out of order.
            _channel->invokeMethod(calls[i].first, calls[i].second,
                                   [answers, remaining, i, &loop](vengine::MethodOutcome o) {
                                       (*answers)[i] = std::move(o);
                                       if (--*remaining == 0)
                                           loop.quit();
                                   });
        }
        QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit);
        // Answers may all have come during `invokeMethod`. A `quit` before `exec` has no effect,
        // so entering the loop then would wait out the full 20 s. An empty list of calls skips it
        // too.
        if (*remaining > 0)
            loop.exec();
        std::vector<vengine::MethodOutcome> result;
        // A slot still empty becomes a `test_timeout` error, so the result has one outcome per
        // call: three calls with two answers still give three outcomes.
        for (auto &answer : *answers) {
            result.push_back(
                answer ? *answer
                       : vengine::MethodOutcome::error(QStringLiteral("test_timeout"),
                                                       QStringLiteral("no answer within 20 s")));
        }
        return result;
    }

    vengine::MethodOutcome call(const QString &method, const QVariant &arguments = {})
    {
        return callAll({{method, arguments}}).front();
    }

    std::unique_ptr<vengine::BinaryMessenger> _messenger;
    std::unique_ptr<vengine::PluginRegistry> _registry;
    std::unique_ptr<vengine::MethodChannel> _channel;
};

// True only for a success without a value; an error or an unimplemented method gives false.
inline bool isNullValue(const vengine::MethodOutcome &outcome)
{
    return outcome.kind == vengine::MethodOutcome::Kind::Success && outcome.value.isNull();
}

} // namespace vplugins::testing

// Stands in the global namespace because GoogleTest finds `PrintTo` by the argument's namespace,
// which is QString's.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vengine {

inline void PrintTo(const MethodOutcome &o, std::ostream *os)
{
    using Kind = MethodOutcome::Kind;
    // The value's type is printed with its text, so the number 5 and the string "5" differ:
    // "Success(int: 5)" and "Success(QString: 5)".
    if (o.kind == Kind::NotImplemented) {
        *os << "NotImplemented";
    } else if (o.kind == Kind::Error) {
        *os << "Error(" << o.code.toStdString() << ", " << o.message.toStdString() << ")";
    } else {
        *os << "Success(" << o.value.typeName() << ": " << o.value.toString().toStdString() << ")";
    }
}

} // namespace vengine
