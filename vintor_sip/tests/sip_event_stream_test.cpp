#include "sip_engine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace vintor;

TEST(SipEventStream_Delivery, EventsArriveLaterInOrderThenClosed)
{
    // GIVEN a stream with a listener
    CallUpdateStream stream;
    QStringList seen;
    QObject::connect(&stream, &CallUpdateStream::callUpdated, &stream,
                     [&](const SipCall &call) { seen << call.id(); });
    QObject::connect(&stream, &SipEventStream::closed, &stream,
                     [&] { seen << QStringLiteral("closed"); });
    // WHEN two events are added and the stream closed
    SipCall::Fields a;
    a.id = QStringLiteral("a");
    SipCall::Fields b;
    b.id = QStringLiteral("b");
    stream.add(SipCall(a));
    stream.add(SipCall(b));
    stream.close();
    stream.add(SipCall(a));
    // THEN nothing has been delivered synchronously
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(stream.isClosed());
    // AND on the next turn the events arrive in order, then the close, and nothing after it
    QCoreApplication::processEvents();
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("closed")}));
}

TEST(SipEventStream_Delivery, RegistrationEventsCarryTheirState)
{
    RegistrationStream stream;
    QSignalSpy spy(&stream, &RegistrationStream::registrationChanged);
    stream.add(AccountRegistration(QStringLiteral("l1"), RegistrationState::registered()));
    ASSERT_TRUE(spy.wait(1000));
    const auto event = spy.at(0).at(0).value<AccountRegistration>();
    EXPECT_EQ(event.id(), QStringLiteral("l1"));
    EXPECT_EQ(event.state(), RegistrationState::registered());
}
