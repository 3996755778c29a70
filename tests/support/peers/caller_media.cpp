/*
 * Plays the sound of a call's far end: sends a steady tone as RTP packets of mu-law audio and
 * keeps what arrives as float samples. start() binds the socket and starts the timer, and from
 * then on the event loop drives _receive() and _send(). Nothing goes out until a first accepted
 * packet has told _receive() where the other side is.
 */
#include "vtest/caller_media.h"

#include <QNetworkDatagram>

#include <algorithm>
#include <cmath>

namespace vtest {

namespace {

// G.711 mu-law, as the caller's side speaks it.
qint16 ulawToLinear(quint8 code)
{
    // The bits travel inverted: 0xFF decodes to 0, and 0x80 to 252 << 7 less 132, which is 32124.
    code = ~code;
    int magnitude = ((code & 0x0F) << 3) + 0x84;
    magnitude <<= (code & 0x70) >> 4;
    return qint16((code & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

quint8 linearToUlaw(int sample)
{
    const int sign = sample < 0 ? 0x80 : 0;
    // The clip keeps the biased magnitude within 15 bits, so the search down from 0x4000 meets its
    // top bit. 1000 becomes 1132, exponent 3 and mantissa 1, code 0xCE, which decodes to 988.
    int magnitude = std::min(std::abs(sample), 32635) + 0x84;
    int exponent = 7;
    for (int mask = 0x4000; (magnitude & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

} // namespace

CallerMedia::CallerMedia(double toneHz, double amplitude) : _toneHz(toneHz), _amplitude(amplitude)
{
    QObject::connect(&_socket, &QUdpSocket::readyRead, this, &CallerMedia::_receive);
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(20);
    QObject::connect(&_timer, &QTimer::timeout, this, &CallerMedia::_send);
}

bool CallerMedia::start()
{
    if (!_socket.bind(QHostAddress::LocalHost, 0))
        return false;
    _timer.start();
    return true;
}

void CallerMedia::_receive()
{
    while (_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket.receiveDatagram();
        const QByteArray rtp = datagram.data();
        if (rtp.size() < 12 || (quint8(rtp[0]) >> 6) != 2 || (quint8(rtp[1]) & 0x7F) != 0)
            continue;
        // Both variable parts count 32-bit words: no CSRC and an extension of 2 words put the
        // sound at byte 24. A header longer than the packet leaves no samples to append.
        qsizetype header = 12 + 4 * (quint8(rtp[0]) & 0x0F);
        if ((quint8(rtp[0]) & 0x10) && rtp.size() >= header + 4)
            header += 4 + 4 * ((quint8(rtp[header + 2]) << 8) | quint8(rtp[header + 3]));
        for (qsizetype i = header; i < rtp.size(); ++i)
            _received.append(ulawToLinear(quint8(rtp[i])) / 32768.0f);
        _peer = datagram.senderAddress();
        _peerPort = quint16(datagram.senderPort());
    }
}

void CallerMedia::_send()
{
    if (_peerPort == 0)
        return;
    QByteArray rtp(12, '\0');
    rtp[0] = char(0x80);
    rtp[1] = 0; // PCMU
    const quint16 sequence = quint16(_sequence++);
    // Read before the loop below moves _samplesSent on, so it numbers the packet's first sample.
    // 160 samples are 20 ms at 8000 Hz, the timer's interval.
    const quint32 timestamp = quint32(_samplesSent);
    rtp[2] = char(sequence >> 8);
    rtp[3] = char(sequence);
    for (int i = 0; i < 4; ++i) {
        rtp[4 + i] = char(timestamp >> (24 - 8 * i));
        rtp[8 + i] = char(0x5E17A000u >> (24 - 8 * i));
    }
    for (int i = 0; i < 160; ++i, ++_samplesSent)
        rtp.append(char(linearToUlaw(
            int(_amplitude * 32767 * std::sin(2 * M_PI * _toneHz * _samplesSent / 8000.0)))));
    _socket.writeDatagram(rtp, _peer, _peerPort);
}

} // namespace vtest
