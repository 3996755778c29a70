// The ports the test peers listen on: never one the kernel can hand to a program under test that
// binds a wildcard address to port 0 with SO_REUSEADDR (as the SIP stack does), which would then
// send its requests to itself instead of to the peer.
#include <vtest/test_process.h>

#include <QFile>
#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

/// The kernel's range of ports for a bind to port 0.
std::pair<int, int> portsForPortZero()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly))
        return {32768, 60999};
    const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
    return {bounds.value(0).toInt(), bounds.value(1).toInt()};
}

} // namespace

TEST(FreeUdpPort, NeverAPortTheKernelHandsOutForPortZero_AndFreeOnLoopback)
{
    const auto [low, high] = portsForPortZero();
    ASSERT_GT(low, 1024);
    for (int i = 0; i < 50; ++i) {
        const quint16 port = vtest::freeUdpPort();
        ASSERT_NE(port, 0);
        EXPECT_NE(port, 5060);
        EXPECT_NE(port, 5061);
        EXPECT_GT(port, 1024);
        EXPECT_TRUE(port < low || port > high) << port << " is in " << low << "-" << high;
        // Free for a socket that shares it with nobody.
        QUdpSocket socket;
        EXPECT_TRUE(socket.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress))
            << port;
    }
}
