/*
 * Runs a PulseAudio daemon of its own with two null sinks and a null source, and questions it
 * through the pactl client. start() has to succeed first; the other methods each run pactl against
 * this server's address and pick fields out of its tab-separated short lists. A pactl that does
 * not end in time gives empty text, and so an empty index or list.
 */
#include "vtest/pulse_audio_server.h"

#include "poll_until.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace vtest {

bool PulseAudioServer::start()
{
    QDir().mkpath(_folder + QStringLiteral("/home"));
    QDir().mkpath(_folder + QStringLiteral("/run"));
    // The XDG rules want a runtime folder that only its owner can enter.
    QFile::setPermissions(_folder + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = _folder + QStringLiteral("/native");
    // With -n the default setup is skipped, so the devices are those of the -L modules here. The
    // timeout command ends the daemon after 900 s even when stop is never called.
    if (!_process.start(
            QStringLiteral("timeout"),
            {QStringLiteral("900"), QStringLiteral("pulseaudio"), QStringLiteral("-n"),
             QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=spk1 "
                            "sink_properties=device.description=Parlante_Uno"),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=spk2 "
                            "sink_properties=device.description=Parlante_Dos"),
             QStringLiteral("-L"), QStringLiteral("module-null-source source_name=mic1")},
            _folder + QStringLiteral("/pulseaudio.log"),
            {QStringLiteral("HOME=") + _folder + QStringLiteral("/home"),
             QStringLiteral("XDG_RUNTIME_DIR=") + _folder + QStringLiteral("/run")}))
        return false;
    return pollUntil(
        [&] {
            // The socket is looked for first, which spares a pactl run while there is nothing to
            // connect to. spk2 is loaded after spk1, so seeing it means that both sinks exist.
            return QFile::exists(socket) &&
                   pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                       .contains(QStringLiteral("spk2"));
        },
        10000);
}

QString PulseAudioServer::pactl(const QStringList &args) const
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), args);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PulseAudioServer::sinkIndex(const QString &sinkName) const
{
    // The name is matched anywhere in a line, and the first hit counts: a line of "1", tab, "spk2"
    // gives "1". No hit gives an empty string.
    return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
        .split(QLatin1Char('\n'))
        .filter(sinkName)
        .value(0)
        .section(QLatin1Char('\t'), 0, 0);
}

bool PulseAudioServer::hasStreamOn(const QString &sinkIndex) const
{
    const QString inputs =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    for (const auto &line : inputs.split(QLatin1Char('\n'))) {
        // The second field of a sink input is the index of the sink it plays on, so the caller
        // passes a number from sinkIndex(), not a sink name.
        if (line.section(QLatin1Char('\t'), 1, 1) == sinkIndex)
            return true;
    }
    return false;
}

QStringList PulseAudioServer::playbackStreams() const
{
    QStringList ids;
    const QString inputs =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    // The output ends in a newline, so the split leaves an empty last piece that is no stream.
    for (const QString &line : inputs.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            ids << line.section(QLatin1Char('\t'), 0, 0);
    return ids;
}

} // namespace vtest
