#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

namespace vtest {

/// A caller's media on 127.0.0.1 (the port a sipp caller offers in its SDP): it keeps the PCMU
/// audio the other side sends (decoded) and, once it knows where that comes from, answers with
/// a steady tone of its own, 20 ms per packet.
class CallerMedia : public QObject
{
public:
    CallerMedia(double toneHz, double amplitude);
    /// Binds a free port; false when none can be had.
    bool start();
    [[nodiscard]] quint16 port() const { return _socket.localPort(); }
    /// What the other side sent, as values in [-1, 1] at 8000 Hz.
    [[nodiscard]] const QList<float> &received() const { return _received; }
    [[nodiscard]] int packetsSent() const { return _sequence; }

private:
    void _receive();
    void _send();

    double _toneHz;
    double _amplitude;
    QUdpSocket _socket;
    QTimer _timer;
    QHostAddress _peer;
    quint16 _peerPort = 0;
    QList<float> _received;
    int _sequence = 0;
    qint64 _samplesSent = 0;
};

} // namespace vtest
