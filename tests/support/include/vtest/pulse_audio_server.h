#pragma once

#include "vtest/test_process.h"

#include <QString>
#include <QStringList>

namespace vtest {

/// A headless PulseAudio daemon with its own runtime folder and null devices: sinks
/// "Parlante Uno" and "Parlante Dos", source "mic1". Clients need `serverAddress()` as
/// PULSE_SERVER.
class PulseAudioServer
{
public:
    explicit PulseAudioServer(const QString &folder) : _folder(folder) {}
    /// Starts it and waits until its devices are listed.
    bool start();
    void stop() { _process.stop(); }
    [[nodiscard]] QString serverAddress() const
    {
        return QStringLiteral("unix:") + _folder + QStringLiteral("/native");
    }
    [[nodiscard]] QString log() const
    {
        return fileText(_folder + QStringLiteral("/pulseaudio.log"));
    }
    /// Runs pactl against this server; returns its output.
    QString pactl(const QStringList &args) const;
    /// The index of the first sink whose line in `pactl list short sinks` names `sinkName`.
    [[nodiscard]] QString sinkIndex(const QString &sinkName) const;
    /// True while a playback stream is on the sink with index `sinkIndex`.
    [[nodiscard]] bool hasStreamOn(const QString &sinkIndex) const;
    /// The ids of the playback streams, on any sink.
    [[nodiscard]] QStringList playbackStreams() const;

private:
    QString _folder;
    TestProcess _process;
};

} // namespace vtest
