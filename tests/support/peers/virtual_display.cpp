#include "vtest/virtual_display.h"

#include "poll_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace vtest {

bool VirtualDisplay::start(QSize size)
{
    // -displayfd 1: the chosen number arrives on standard output, which is the log.
    if (!_process.start(QStringLiteral("timeout"),
                        {QStringLiteral("300"), QStringLiteral("Xvfb"),
                         QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                        _log()))
        return false;
    static const QRegularExpression number(QStringLiteral("^(\\d+)$"),
                                           QRegularExpression::MultilineOption);
    pollUntil(
        [&] {
            const auto match = number.match(log());
            if (match.hasMatch())
                _display = QStringLiteral(":") + match.captured(1);
            return !_display.isEmpty() || !_process.running();
        },
        5000);
    return !_display.isEmpty();
}

QStringList VirtualDisplay::environment() const
{
    return {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + _display};
}

QString VirtualDisplay::_run(const QString &program, const QStringList &args) const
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
    return _run(QStringLiteral("xdotool"), args);
}

QString VirtualDisplay::windowOf(qint64 pid, const QString &name) const
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

QByteArray VirtualDisplay::frame() const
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
    return process.readAllStandardOutput();
}

bool VirtualDisplay::waitForChange(const QByteArray &before, int timeoutMs) const
{
    return pollUntil([&] { return frame() != before; }, timeoutMs);
}

bool VirtualDisplay::waitForStill(int stillMs, int timeoutMs) const
{
    QByteArray last = frame();
    QElapsedTimer unchanged;
    unchanged.start();
    return pollUntil(
        [&] {
            QByteArray now = frame();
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
    const QString dump = pngPath + QStringLiteral(".xwd");
    QFile file(dump);
    if (!file.open(QIODevice::WriteOnly) || file.write(frame()) <= 0)
        return false;
    file.close();
    QFile::remove(pngPath);
    _run(QStringLiteral("convert"), {QStringLiteral("xwd:") + dump, pngPath});
    QFile::remove(dump);
    return QFileInfo(pngPath).size() > 0;
}

} // namespace vtest
