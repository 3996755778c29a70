#include "vtest/virtual_display.h"

#include "poll_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <bit>

namespace vtest {

bool VirtualDisplay::start(QSize size, int lifetimeSeconds)
{
    // Each display gets a number of its own, spread by the process id, instead of the lowest
    // free one: a display another test has just stopped removes its socket as it goes, which
    // could take away the socket of a new display given the same number. A number another
    // server holds makes Xvfb exit, and the next one is tried.
    static int attempt = 0;
    for (int tries = 0; tries < 20; ++tries, ++attempt) {
        const int number =
            100 + static_cast<int>((QCoreApplication::applicationPid() * 37 + attempt * 101) % 800);
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        // -displayfd 1: the number arrives on standard output, which is the log, once the
        // server takes connections.
        if (!_process.start(QStringLiteral("timeout"),
                            {QString::number(lifetimeSeconds), QStringLiteral("Xvfb"),
                             QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                             QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                             // The program's restart would otherwise meet a server resetting
                             // itself once its last client (the program before) has gone.
                             QStringLiteral("-noreset")},
                            _log()))
            return false;
        static const QRegularExpression ready(QStringLiteral("^(\\d+)$"),
                                              QRegularExpression::MultilineOption);
        pollUntil(
            [&] {
                const auto match = ready.match(log());
                if (match.hasMatch())
                    _display = QStringLiteral(":") + match.captured(1);
                return !_display.isEmpty() || !_process.running();
            },
            5000);
        if (!_display.isEmpty())
            return true;
        _process.stop();
    }
    return false;
}

QStringList VirtualDisplay::environment() const
{
    return {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + _display};
}

QString VirtualDisplay::run(const QString &program, const QStringList &args) const
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _display);
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString VirtualDisplay::xdotool(const QStringList &args) const
{
    return run(QStringLiteral("xdotool"), args);
}

QString VirtualDisplay::windowOf(qint64 pid, const QString &name) const
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

namespace {

quint32 bigEndian32(const uchar *at)
{
    return quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | quint32(at[3]);
}

/// An X window dump (xwd's format: a big-endian header, the window's name, the colour map,
/// then the pixels) of a 24-bit screen as an image.
QImage imageOfWindowDump(const QByteArray &dump)
{
    const auto *data = reinterpret_cast<const uchar *>(dump.constData());
    if (dump.size() < 100)
        return {};
    const auto field = [&](int index) { return bigEndian32(data + 4 * index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5);
    const bool lsbFirst = field(7) == 0;
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12);
    const quint32 redMask = field(14), greenMask = field(15), blueMask = field(16);
    const quint32 colours = field(19);
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    // Three or four bytes a pixel, each line padded up to its length.
    const quint32 bytesPerPixel = bitsPerPixel / 8;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 ||
        bytesPerLine < width * bytesPerPixel ||
        pixels + qint64(bytesPerLine) * height > dump.size())
        return {};
    const auto channel = [](quint32 value, quint32 mask) {
        return mask ? (value & mask) >> std::countr_zero(mask) : 0;
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const uchar *line = data + pixels + qint64(bytesPerLine) * y;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar *p = line + bytesPerPixel * x;
            quint32 value = 0;
            for (quint32 i = 0; i < bytesPerPixel; ++i)
                value |= quint32(p[lsbFirst ? i : bytesPerPixel - 1 - i]) << (8 * i);
            out[x] = qRgb(int(channel(value, redMask)), int(channel(value, greenMask)),
                          int(channel(value, blueMask)));
        }
    }
    return image;
}

} // namespace

QImage VirtualDisplay::grab() const
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _display);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return imageOfWindowDump(process.readAllStandardOutput());
}

bool VirtualDisplay::waitForChange(const QImage &before, int timeoutMs) const
{
    return pollUntil([&] { return grab() != before; }, timeoutMs);
}

bool VirtualDisplay::waitForStill(int stillMs, int timeoutMs) const
{
    QImage last = grab();
    QElapsedTimer unchanged;
    unchanged.start();
    return pollUntil(
        [&] {
            QImage now = grab();
            if (now != last) {
                last = std::move(now);
                unchanged.restart();
            }
            return unchanged.elapsed() >= stillMs;
        },
        timeoutMs);
}

bool VirtualDisplay::screenshot(const QString &pngPath) const
{
    QDir().mkpath(QFileInfo(pngPath).absolutePath());
    const QImage screen = grab();
    return !screen.isNull() && screen.save(pngPath);
}

} // namespace vtest
